/*
 * Turns per-column search settings into one SELECT and keeps them in a profile between uses.
 * SetColumns starts the records at their defaults and LoadDesign lays the stored values over them,
 * so LoadDesign has to run second and with the table name already set. The ordering methods work
 * on one rule: the ordered columns hold the positions 0 to count - 1 without gaps. BuildSql relies
 * on it when it looks columns up by position, and SaveDesign writes the records in the form
 * LoadDesign splits.
 */
#include "explorers/searchcondition.h"

#include "explorers/profiletext.h"
#include "util/dbkinds.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    // With a start position of 0, rfind can match only at the very beginning, so the rest of the
    // text is not searched.
    return text.rfind(prefix, 0) == 0;
}

// The pieces of a stored value between line feeds, empty pieces skipped.
std::vector<std::string> Pieces(const std::string& value)
{
    // "T\n\n1" gives "T" and "1": a skipped empty piece moves the later ones forward. The stored
    // design therefore keeps the condition, which may be empty, in last place.
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t end = value.find('\n', pos);
        if (end == std::string::npos)
            end = value.size();
        if (end > pos)
            pieces.push_back(value.substr(pos, end - pos));
        // Without a further line feed, end is the size, so pos becomes size + 1 and the loop
        // stops.
        pos = end + 1;
    }
    return pieces;
}

// Direction and position are left out of the test because they mean nothing while the column is
// not ordered.
bool IsDefault(const SearchColumn& c) { return c.output && c.condition.empty() && !c.order; }

} // namespace

CSearchCondition::ConditionKind CSearchCondition::ClassifyCondition(const std::string& condition)
{
    // The upper-case copy serves the tests only; BuildSql puts the condition into the statement as
    // typed. The prefix tests come before the search for "%", so "like 'A%'" is an operator text
    // while "A%" is a pattern. Leading blanks are not skipped: " >5" is a value.
    std::string upper = condition;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (!upper.empty() && (upper[0] == '!' || upper[0] == '=' || upper[0] == '>' || upper[0] == '<'))
        return ConditionKind::Operator;
    // A plain prefix test, as the design has it: "INDIA" begins with "IN".
    for (const char* word : {"IS", "IN", "NOT", "LIKE", "BETWEEN"})
        if (StartsWith(upper, word))
            return ConditionKind::Operator;
    return upper.find('%') != std::string::npos ? ConditionKind::Pattern : ConditionKind::Value;
}

bool CSearchCondition::IsDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CSearchCondition::HasLimit(int dbKind) { return dbKind == DBKIND_POSTGRESQL || dbKind == DBKIND_MYSQL; }

void CSearchCondition::SetColumns(const std::vector<std::string>& names)
{
    // Earlier records are dropped, which also ends the validity of pointers into them.
    m_columns.clear();
    for (const std::string& name : names) {
        SearchColumn column;
        column.name = name;
        m_columns.push_back(column);
    }
}

int CSearchCondition::OrderedCount() const
{
    return static_cast<int>(std::count_if(m_columns.begin(), m_columns.end(), [](const SearchColumn& c) { return c.order; }));
}

void CSearchCondition::SetOrder(int col, bool on)
{
    if (col < 0 || col >= ColumnCount())
        return;
    SearchColumn& column = m_columns[static_cast<size_t>(col)];
    // The old position and state are read before the resets below, since closing the gap needs
    // both.
    const int removed = column.sequence;
    const bool was = column.order;
    column.order = on;
    column.descending = 0;
    column.sequence = 0;
    if (on) {
        // The count already includes this column, as its order flag was set above; with two others
        // ordered it gets position 2. When a column leaves instead, those behind it close the gap:
        // A0 B1 C2 without A becomes B0 C1.
        column.sequence = OrderedCount() - 1;
    } else if (was) {
        for (SearchColumn& c : m_columns)
            if (c.order && c.sequence > removed)
                --c.sequence;
    }
}

void CSearchCondition::MoveSequence(int col, int position)
{
    if (col < 0 || col >= ColumnCount())
        return;
    SearchColumn& column = m_columns[static_cast<size_t>(col)];
    const int old = column.sequence;
    // Moving D to 1 in A0 B1 C2 D3 raises B and C and gives A0 D1 B2 C3. Neither range contains
    // the old position, so the moved column stays untouched until it is set after the loop. The
    // position itself is not checked; it must lie within 0 to ordered count - 1.
    for (SearchColumn& c : m_columns) {
        if (position < old && c.sequence >= position && c.sequence <= old - 1)
            ++c.sequence;
        else if (position > old && c.sequence >= old + 1 && c.sequence <= position)
            --c.sequence;
    }
    column.sequence = position;
}

void CSearchCondition::AssignSequence()
{
    // The ordered columns by stored position (column order among equals) get 0, 1, ...:
    // so two columns stored at one position still get two positions.
    std::vector<SearchColumn*> ordered;
    for (SearchColumn& c : m_columns)
        if (c.order)
            ordered.push_back(&c);
    // Stored positions 5, 2, 2 become 2, 0, 1. Without this, a gap would make BuildSql's search by
    // position miss a column.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SearchColumn* a, const SearchColumn* b) { return a->sequence < b->sequence; });
    for (size_t n = 0; n < ordered.size(); ++n)
        ordered[n]->sequence = static_cast<int>(n);
}

void CSearchCondition::SetAllOutput(bool on)
{
    for (SearchColumn& c : m_columns)
        c.output = on;
}

void CSearchCondition::ClearConditions()
{
    for (SearchColumn& c : m_columns)
        c.condition.clear();
}

void CSearchCondition::OrderAll()
{
    // Every column takes its own index as position, so the previous order and directions are lost.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i].order = true;
        m_columns[i].descending = 0;
        m_columns[i].sequence = static_cast<int>(i);
    }
}

void CSearchCondition::OrderNone()
{
    for (SearchColumn& c : m_columns) {
        c.order = false;
        c.descending = 0;
        c.sequence = 0;
    }
}

void CSearchCondition::ClearAll()
{
    SetAllOutput(true);
    ClearConditions();
    OrderNone();
    m_limit.clear();
    m_offset.clear();
}

bool CSearchCondition::HasOutput() const
{
    // Outside output mode the output flags are ignored and all columns are listed, so there is
    // always something to select.
    return !m_output_mode || std::any_of(m_columns.begin(), m_columns.end(), [](const SearchColumn& c) { return c.output; });
}

std::string CSearchCondition::BuildSql(int dbKind, const Quote& quote, const Literal& literal, bool* allColumns) const
{
    std::string list;
    int listed = 0;
    for (const SearchColumn& c : m_columns) {
        if (m_output_mode && !c.output)
            continue;
        if (listed++ > 0)
            list += ",";
        list += quote(c.name);
    }
    // The comparison is by count, so it is also true in output mode when every column is checked.
    if (allColumns)
        *allColumns = listed == ColumnCount();
    std::string sql = "SELECT " + list + " FROM " + m_table;

    std::string where;
    // The index counts all columns, including those not listed in the SELECT; it is the column
    // number that the literal callback receives.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const SearchColumn& c = m_columns[i];
        if (c.condition.empty())
            continue;
        if (!where.empty())
            where += " AND ";
        where += quote(c.name);
        // The condition goes as typed: it is the user's own SQL (a quote in a value
        // is typed doubled, as in SQL text).
        switch (ClassifyCondition(c.condition)) {
        case ConditionKind::Operator: where += " " + c.condition; break;
        case ConditionKind::Pattern: where += " LIKE " + literal(static_cast<int>(i), c.condition); break;
        case ConditionKind::Value: where += "=" + literal(static_cast<int>(i), c.condition); break;
        }
    }
    if (!where.empty())
        sql += " WHERE " + where;

    const int ordered = OrderedCount();
    if (m_order_mode && ordered > 0) {
        std::string by;
        auto add = [&](const SearchColumn& c, bool direction) {
            if (!by.empty())
                by += ",";
            by += quote(c.name);
            if (direction && c.descending)
                by += " DESC";
        };
        // Detail mode follows the chosen positions and directions. Without it the ordered columns
        // go in table order and ascending, whatever positions and directions they hold.
        if (m_detail_mode) {
            for (int n = 0; n < ordered; ++n) {
                auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                       [n](const SearchColumn& c) { return c.order && c.sequence == n; });
                if (it != m_columns.end())
                    add(*it, true);
            }
        } else {
            for (const SearchColumn& c : m_columns)
                if (c.order)
                    add(c, false);
        }
        sql += " ORDER BY " + by;
    }

    // An empty offset passes IsDigits and simply leaves the offset out; an offset without a limit
    // is not written.
    if (!m_limit.empty() && IsDigits(m_limit) && IsDigits(m_offset)) {
        if (dbKind == DBKIND_POSTGRESQL) {
            sql += " LIMIT " + m_limit;
            if (!m_offset.empty())
                sql += " OFFSET " + m_offset;
        } else if (dbKind == DBKIND_MYSQL) {
            // MySQL takes the offset first: limit 10 with offset 20 gives "LIMIT 20,10", where
            // PostgreSQL gets "LIMIT 10 OFFSET 20".
            sql += " LIMIT " + (m_offset.empty() ? std::string() : m_offset + ",") + m_limit;
        }
    }
    return sql;
}

void CSearchCondition::LoadDesign(const platform::CProfileStore& profile, int dbKind)
{
    bool otherTable = false;
    for (SearchColumn& c : m_columns) {
        // A column without an entry keeps what it has. The value "T\nT\n1\n0\nusers\n>5" reads as
        // listed, ordered, descending, position 0, table users, condition ">5".
        const std::string value = profiletext::Read(profile, kFieldsSection, c.name, "");
        if (value.empty())
            continue;
        const std::vector<std::string> pieces = Pieces(value);
        const size_t n = pieces.size();
        if (n > 0)
            c.output = pieces[0] == "T";
        if (n > 1)
            c.order = pieces[1] == "T";
        if (n > 2)
            c.descending = std::atoi(pieces[2].c_str()) != 0 ? 1 : 0;
        if (n > 3)
            c.sequence = std::max(0, std::atoi(pieces[3].c_str()));
        // An entry too short to name its table counts as another table's.
        if (n <= 4 || pieces[4] != m_table)
            otherTable = true;
        if (n > 5)
            c.condition = pieces[5];
    }
    // One foreign entry is enough to reset all columns, since its position would not fit in with
    // the others.
    if (otherTable) {
        for (SearchColumn& c : m_columns) {
            c.output = true;
            c.order = false;
            c.descending = 0;
            c.sequence = 0;
        }
    }
    // Has to follow the reset, so that only the columns still ordered are numbered.
    AssignSequence();

    m_limit.clear();
    m_offset.clear();
    if (HasLimit(dbKind)) {
        const std::vector<std::string> pieces = Pieces(profiletext::Read(profile, kLimitSection, m_table, ""));
        // Only digits go into the statement; anything else stored is ignored.
        if (!pieces.empty() && IsDigits(pieces[0]))
            m_limit = pieces[0];
        if (pieces.size() > 1 && IsDigits(pieces[1]) && !m_limit.empty())
            m_offset = pieces[1];
    }
}

void CSearchCondition::SaveDesign(platform::CProfileStore& profile, int dbKind) const
{
    for (const SearchColumn& c : m_columns) {
        // Deleting the key also removes what an earlier save left there; otherwise the next load
        // would bring the old settings back.
        if (IsDefault(c)) {
            profile.DeleteKey(kFieldsSection, c.name);
            continue;
        }
        // The key is the column name alone, so tables with a column of the same name share one
        // entry and the last save wins. The table name inside lets LoadDesign notice this.
        const std::string value = std::string(c.output ? "T" : "F") + "\n" + (c.order ? "T" : "F") + "\n" +
                                  std::to_string(c.descending) + "\n" + std::to_string(c.sequence) + "\n" + m_table +
                                  "\n" + c.condition;
        profiletext::Write(profile, kFieldsSection, c.name, value);
    }
    if (HasLimit(dbKind)) {
        if (m_limit.empty())
            profile.DeleteKey(kLimitSection, m_table);
        else
            profiletext::Write(profile, kLimitSection, m_table, m_limit + "\n" + m_offset);
    }
}

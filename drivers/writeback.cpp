/*
 * Turns one edited result row into the text of an UPDATE, DELETE or INSERT and, once that
 * statement has run, stores the new values in the row cache. SetTarget unmarks all keys, so keys
 * are marked after it, while column values may be set before or after. KeyWhere and BuildUpdate
 * read the row's cached values, so both must run before CacheUpdated overwrites them. Nothing here
 * talks to a server.
 */
#include "drivers/writeback.h"

void CWriteBack::Reset()
{
    m_table.clear();
    m_columns.clear();
    m_keys.clear();
    m_values.clear();
}

void CWriteBack::SetTarget(std::string table, std::vector<std::string> columns)
{
    m_table = std::move(table);
    m_columns = std::move(columns);
    // Marks belong to the old columns. m_keys keeps the length of m_columns, which lets KeyWhere
    // index it unchecked.
    m_keys.assign(m_columns.size(), false);
    // Values set before the target was known stay: a driver finds its target at the
    // first write, after the caller (an import's first record) has set the values.
    m_values.resize(m_columns.size());
}

void CWriteBack::ClearKeys()
{
    m_keys.assign(m_columns.size(), false);
}

void CWriteBack::SetKey(int col, bool key)
{
    if (col >= 0 && col < ColumnCount())
        m_keys[col] = key;
}

bool CWriteBack::SetKeys(const std::vector<std::string>& keyNames,
                         const std::function<int(const std::string&)>& findColumn)
{
    ClearKeys();
    for (const std::string& name : keyNames) {
        const int col = findColumn(name);
        if (col < 0 || col >= ColumnCount()) {
            // Part of a key could match several rows, so the marks set so far are dropped.
            ClearKeys();
            return false;
        }
        m_keys[col] = true;
    }
    return !keyNames.empty();
}

bool CWriteBack::IsKey(int col) const
{
    return col >= 0 && col < ColumnCount() && m_keys[col];
}

bool CWriteBack::HasKeyColumns() const
{
    for (bool k : m_keys)
        if (k)
            return true;
    return false;
}

void CWriteBack::SetText(int col, std::string_view text)
{
    SetValue(col, text, text.empty(), !text.empty());
}

void CWriteBack::SetValue(int col, std::string_view text, bool null, bool given)
{
    if (col < 0)
        return;
    // Grows on demand: column 3 on an empty list makes four values, the first three NULL and not
    // given.
    if (col >= static_cast<int>(m_values.size()))
        m_values.resize(static_cast<size_t>(col) + 1);
    Value& v = m_values[col];
    v.text.assign(text);
    v.null = null;
    v.given = given;
}

const CWriteBack::Value& CWriteBack::GetValue(int col) const
{
    // The returned reference needs an object that outlives the call. Its defaults make an unset
    // column NULL and not given.
    static const Value kNull;
    return col >= 0 && col < static_cast<int>(m_values.size()) ? m_values[col] : kNull;
}

// Compares text only, not the null flag. A column never set has empty text and counts as changed
// when the cache shows some, so set every column before BuildUpdate, or it writes NULL there.
bool CWriteBack::IsChanged(const CRowCache& cache, int row, int col) const
{
    // What the grid showed for the cached value: NULL as empty text.
    return GetValue(col).text != cache.View(row, col);
}

// Uses cached values because the table still holds the old key when a key column itself was
// edited.
std::string CWriteBack::KeyWhere(const CRowCache& cache, int row, const Quote& quote) const
{
    std::string where;
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!m_keys[c])
            continue;
        where += where.empty() ? " WHERE " : " AND ";
        where += m_columns[c];
        // In SQL "= NULL" matches no row.
        if (cache.IsNull(row, c))
            where += " IS NULL";
        else
            where += " = " + quote(c, cache.View(row, c));
    }
    return where;
}

// With columns a, b cached as 1, x and set to 1, y, only b differs: "UPDATE t SET b = " plus the
// quoted y, then where, which brings its own leading space.
std::string CWriteBack::BuildUpdate(const CRowCache& cache, int row, const std::string& where,
                                    const Quote& quote) const
{
    std::string set;
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!IsChanged(cache, row, c))
            continue;
        const Value& v = GetValue(c);
        set += set.empty() ? "" : ", ";
        set += m_columns[c] + " = " + (v.null ? std::string("NULL") : quote(c, v.text));
    }
    if (set.empty())
        return std::string();
    return "UPDATE " + m_table + " SET " + set + where;
}

// An empty where leaves a statement for all rows of the table, so check HasKeyColumns before
// passing KeyWhere's result.
std::string CWriteBack::BuildDelete(const std::string& where) const
{
    return "DELETE FROM " + m_table + where;
}

std::string CWriteBack::BuildInsert(const Quote& quote, const std::string& returning) const
{
    std::string names, values;
    for (int c = 0; c < ColumnCount(); ++c) {
        const Value& v = GetValue(c);
        if (!v.given)
            continue;
        names += names.empty() ? "" : ",";
        names += m_columns[c];
        values += values.empty() ? "" : ",";
        values += v.null ? std::string("NULL") : quote(c, v.text);
    }
    if (names.empty())
        return "INSERT INTO " + m_table + m_default_row + returning;
    return "INSERT INTO " + m_table + "(" + names + ") VALUES(" + values + ")" + returning;
}

std::string CWriteBack::ColumnList() const
{
    std::string list;
    for (const std::string& name : m_columns)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

// Accepts "-1.5e3" and "5."; rejects "", ".", "1e" and " 1". In "1.2.3" the second point ends the
// scan early, so the final length test fails.
bool CWriteBack::IsFiniteNumber(std::string_view t)
{
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            ++digits;
        else if (t[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == start)
            return false;
    }
    return i == t.size();
}

void CWriteBack::CacheUpdated(CRowCache& cache, int row) const
{
    // texts owns copies, so the pointers given to StoreRow do not depend on the cache's own
    // storage. It is sized once, as growing it could move the strings. Entries of values start
    // null, which keeps an unchanged NULL.
    std::vector<std::string> texts(m_columns.size());
    std::vector<const char*> values(m_columns.size());
    for (int c = 0; c < ColumnCount(); ++c) {
        if (IsChanged(cache, row, c)) {
            const Value& v = GetValue(c);
            texts[c] = v.text;
            values[c] = v.null ? nullptr : texts[c].c_str();
        } else if (!cache.IsNull(row, c)) {
            texts[c] = cache.View(row, c);
            values[c] = texts[c].c_str();
        }
    }
    cache.StoreRow(row, values);
}

void CWriteBack::CacheInserted(CRowCache& cache, int row,
                               const std::vector<std::optional<std::string>>* returned) const
{
    std::vector<const char*> values(m_columns.size());
    for (int c = 0; c < ColumnCount(); ++c) {
        // Returned values are matched by position; columns past their end fall back to the given
        // values.
        if (returned && c < static_cast<int>(returned->size())) {
            values[c] = (*returned)[c] ? (*returned)[c]->c_str() : nullptr;
        } else {
            const Value& v = GetValue(c);
            values[c] = (v.given && !v.null) ? v.text.c_str() : nullptr;
        }
    }
    cache.StoreRow(row, values);
}

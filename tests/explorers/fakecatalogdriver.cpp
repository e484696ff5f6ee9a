/*
 * Answers a driver's catalogue calls from data held in memory, so explorer code can run with no
 * database. A select call picks the current kind, object or sub-list and rewinds its positions;
 * each Next call then hands out one entry and moves on, until DBRES_END_OF_LIST. Scripted delays,
 * failures and cancels are checked before the data is read. Counters, recorded selections and
 * statements, and an overlap flag keep what the callers did.
 */
#include "fakecatalogdriver.h"

#include <chrono>
#include <thread>

// Held for the length of a driver call to detect two calls running at once. A guarded method must
// not call another guarded one: the count would reach 2 on a single thread and set m_overlap too.
class CFakeCatalogDriver::CCall {
public:
    explicit CCall(CFakeCatalogDriver& d) : m_d(d)
    {
        if (m_d.m_in_call.fetch_add(1) > 0)
            m_d.m_overlap = true;
    }
    ~CCall() { m_d.m_in_call.fetch_sub(1); }

private:
    CFakeCatalogDriver& m_d;
};

// Waits in 1 ms steps and returns false if cancelled. Reading the flag with exchange also clears
// it, so one cancel ends one wait.
bool CFakeCatalogDriver::Sleep(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_cancel.exchange(false))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Catches a cancel that came during the last step, or before a wait of 0 ms.
    return !m_cancel.exchange(false);
}

// Returns a copy made under the lock, as SelectObject may be appending on another thread.
std::vector<std::string> CFakeCatalogDriver::SelectedObjects() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_selected;
}

// Does no waiting itself: a running Sleep sees the flag at its next step. With none running, the
// flag stays up for the next Sleep unless SelectObjectKind lowers it first.
bool CFakeCatalogDriver::CancelQuery()
{
    ++m_cancel_calls;
    m_cancel = true;
    return true;
}

void CFakeCatalogDriver::GetErrorMessage(std::string& out) { out = m_last_error; }

void CFakeCatalogDriver::RewindObjectKinds() { m_kind_pos = 0; }

int CFakeCatalogDriver::NextObjectKind(int& kind)
{
    if (m_kind_pos >= m_kinds.size())
        return DBRES_END_OF_LIST;
    kind = m_kinds[m_kind_pos++];
    return DBRES_OK;
}

void CFakeCatalogDriver::SelectObjectKind(int kind)
{
    CCall call(*this);
    ++m_select_kind_calls;
    m_kind = kind;
    m_name_pos = 0;
    // A cancel left over from earlier work would otherwise end the first delayed fetch of this
    // kind.
    m_cancel = false;
}

void CFakeCatalogDriver::SelectSubList(int index)
{
    m_sublist = index;
    m_sub_row = 0;
}

int CFakeCatalogDriver::NextObjectName(std::string& name)
{
    CCall call(*this);
    // Counted before the delay, so cancelled calls and those at the end of the list count too.
    // With m_fail_names_at at 3 the third call fails without using up a name, and the fourth
    // returns the one it withheld.
    const int n = ++m_name_calls;
    if (m_name_delay_ms > 0 && !Sleep(m_name_delay_ms))
        return DBRES_CANCELLED;
    if (m_fail_names_at > 0 && n == m_fail_names_at) {
        m_last_error = m_error;
        return DBRES_ERROR;
    }
    const auto& names = m_names[m_kind];
    if (m_name_pos >= names.size())
        return DBRES_END_OF_LIST;
    name = names[m_name_pos++];
    return DBRES_OK;
}

void CFakeCatalogDriver::SelectObject(const char* name)
{
    CCall call(*this);
    std::lock_guard<std::mutex> lock(m_lock);
    m_object = name ? name : "";
    m_selected.push_back(m_object);
    // The chosen sub-list index stays; its rows start again for the new object.
    m_column_pos = m_index_pos = m_sub_row = 0;
}

// Null for a name with no scripted object, which the callers treat as an object with nothing to
// list.
const CFakeObject* CFakeCatalogDriver::Current() const
{
    auto it = m_objects.find(m_object);
    return it == m_objects.end() ? nullptr : &it->second;
}

static void FillList(const std::vector<std::pair<std::string, std::string>>& rows, CDbPropertyList& list)
{
    list.Clear();
    for (const auto& [label, value] : rows)
        list.Add(label, value);
}

int CFakeCatalogDriver::GetObjectProperties(CDbPropertyList& list)
{
    CCall call(*this);
    const CFakeObject* object = Current();
    // Cleared before any early return, so an unknown object, a cancel or a failure leaves no rows
    // of the previous object.
    list.Clear();
    if (!object)
        return DBRES_OK;
    if (object->properties_delay_ms > 0 && !Sleep(object->properties_delay_ms))
        return DBRES_CANCELLED;
    if (object->fail_properties) {
        m_last_error = m_error;
        return DBRES_ERROR;
    }
    FillList(object->properties, list);
    list.m_source = object->source;
    list.m_detail = object->detail;
    return DBRES_OK;
}

int CFakeCatalogDriver::GetObjectStatistics(CDbPropertyList& list)
{
    CCall call(*this);
    const CFakeObject* object = Current();
    list.Clear();
    if (object)
        FillList(object->statistics, list);
    return DBRES_OK;
}

int CFakeCatalogDriver::NextColumnDefinition(CDbColumnDef& col)
{
    CCall call(*this);
    const CFakeObject* object = Current();
    if (object && object->fail_columns) {
        m_last_error = m_error;
        return DBRES_ERROR;
    }
    if (!object || m_column_pos >= object->columns.size())
        return DBRES_END_OF_LIST;
    col = object->columns[m_column_pos++];
    return DBRES_OK;
}

void CFakeCatalogDriver::GetObjectKindName(int kind, std::string& out) { out = "kind" + std::to_string(kind); }

int CFakeCatalogDriver::NextIndexDefinition(CDbIndexDef& index)
{
    CCall call(*this);
    const CFakeObject* object = Current();
    if (!object || m_index_pos >= object->indexes.size())
        return DBRES_END_OF_LIST;
    index = object->indexes[m_index_pos++];
    return DBRES_OK;
}

int CFakeCatalogDriver::NextSubListRow(std::vector<std::string>& cells)
{
    CCall call(*this);
    const CFakeObject* object = Current();
    // Tested ahead of the range check, so a sub-list can fail even if it has no scripted rows.
    if (object && object->fail_sublist == m_sublist) {
        m_last_error = m_error;
        return DBRES_ERROR;
    }
    if (object && object->cancel_sublist == m_sublist)
        return DBRES_CANCELLED;
    if (!object || m_sublist >= static_cast<int>(object->sublists.size()))
        return DBRES_END_OF_LIST;
    const auto& rows = object->sublists[static_cast<size_t>(m_sublist)];
    if (m_sub_row >= rows.size())
        return DBRES_END_OF_LIST;
    cells = rows[m_sub_row++];
    return DBRES_OK;
}

void CFakeCatalogDriver::SetSQL(const char* sql)
{
    m_statements.push_back(sql ? sql : "");
    // The shared log places statements in order among the entries others write to it.
    if (m_log)
        m_log->push_back("sql " + m_statements.back());
}

int CFakeCatalogDriver::Execute()
{
    if (m_execute_result == DBRES_ERROR)
        m_last_error = m_error;
    return m_execute_result;
}

// The quoting of the kind the driver plays: backticks for MySQL, else the standard's.
void CFakeCatalogDriver::QuoteName(const char* name, std::string& out)
{
    if (m_db_kind != DBKIND_MYSQL)
        return CDbDriver::QuoteName(name, out);
    out = "`";
    // Doubles a backtick inside the name: a`b becomes `a``b`.
    for (const char* p = name; *p; ++p)
        out += *p == '`' ? std::string("``") : std::string(1, *p);
    out += "`";
}

void CFakeCatalogDriver::GetColumnName(int col, std::string& out)
{
    // A column outside the scripted names gets a made-up one: with two names, column 2 is "c2".
    out = col >= 0 && col < static_cast<int>(m_result_columns.size()) ? m_result_columns[static_cast<size_t>(col)]
                                                                      : "c" + std::to_string(col);
}

void CFakeCatalogDriver::FormatLiteral(int col, const char* value, std::string& out)
{
    // The suffix shows which column the caller asked for: x in column 3 gives 'x'@3. Null reads
    // the same as an empty text.
    out = "'" + std::string(value ? value : "") + "'@" + std::to_string(col);
}

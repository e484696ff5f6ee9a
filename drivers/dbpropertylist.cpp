/*
 * Fills and empties a fixed table of label/value rows, with m_count as the next free slot.
 */
#include "drivers/dbpropertylist.h"

void CDbPropertyList::Clear()
{
    for (int i = 0; i < MAX_ROWS; ++i) {
        m_label[i].clear();
        m_value[i].clear();
    }
    m_count = 0;
    m_source.clear();
    m_detail.clear();
}

bool CDbPropertyList::Add(const std::string& label, const std::string& value)
{
    // m_count is a public field, so both bounds are checked before it serves as an index.
    if (m_count < 0 || m_count >= MAX_ROWS)
        return false;
    m_label[m_count] = label;
    m_value[m_count] = value;
    ++m_count;
    return true;
}

/*
 * Gathers the bytes in one buffer and cuts records out of it by two offsets, m_start and m_scan.
 * The caller repeats Append and Next until the input ends, drains Next, then calls Last once.
 */
#include "app/csvrecordreader.h"

void CCsvRecordReader::Append(std::string_view bytes)
{
    // Drop the records already handed out before the buffer grows.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        // Both offsets count from the buffer's front, so m_scan has to move back by the bytes
        // removed. Waiting until half the buffer is used keeps the bytes moved no more than the
        // bytes dropped.
        m_buffer.erase(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_buffer.append(bytes);
}

bool CCsvRecordReader::Next(std::string& record)
{
    for (; m_scan < m_buffer.size(); ++m_scan) {
        const char c = m_buffer[m_scan];
        if (c == '"') {
            m_quoted = !m_quoted;
        } else if (c == '\n' && !m_quoted) {
            size_t end = m_scan;
            if (end > m_start && m_buffer[end - 1] == '\r')
                --end;
            record.assign(m_buffer, m_start, end - m_start);
            m_start = ++m_scan;
            return true;
        }
    }
    return false;
}

bool CCsvRecordReader::Last(std::string& record)
{
    size_t end = m_buffer.size();
    if (end > m_start && m_buffer[end - 1] == '\r')
        --end;
    record.assign(m_buffer, m_start, end - m_start);
    m_start = m_scan = m_buffer.size();
    m_quoted = false;
    return !record.empty();
}

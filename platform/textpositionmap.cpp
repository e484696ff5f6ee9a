#include "platform/textpositionmap.h"

#include "platform/sjistext.h"

#include <algorithm>

namespace platform {

CTextPositionMap::CTextPositionMap(std::string_view sjis)
    : m_bytes(sjis.size())
{
    for (size_t i = 0; i < sjis.size();) {
        const bool crlf = sjis[i] == '\r' && i + 1 < sjis.size() && sjis[i + 1] == '\n';
        // A pair is one editor position only when it is one character (as ToQt decodes it).
        const bool pair = !crlf && DecodedCharLength(sjis, i) == 2;
        const size_t len = crlf || pair ? 2 : 1;
        if (len == 2)
            m_pairs.push_back(static_cast<uint32_t>(i));
        i += len;
    }
    m_positions = static_cast<int>(m_bytes - m_pairs.size());
}

int CTextPositionMap::PositionFromOffset(size_t offset) const
{
    if (offset >= m_bytes)
        return m_positions;
    auto it = std::upper_bound(m_pairs.begin(), m_pairs.end(), offset);
    const size_t k = it - m_pairs.begin(); // pairs starting at or before offset
    if (k > 0 && offset < size_t(m_pairs[k - 1]) + 2)
        return static_cast<int>(m_pairs[k - 1] - (k - 1));
    return static_cast<int>(offset - k);
}

size_t CTextPositionMap::OffsetFromPosition(int pos) const
{
    if (pos <= 0)
        return 0;
    if (pos >= m_positions)
        return m_bytes;
    // Last pair whose position is <= pos; positions m_pairs[k] - k rise with k.
    size_t lo = 0, hi = m_pairs.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (int64_t(m_pairs[mid]) - int64_t(mid) <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return static_cast<size_t>(pos);
    const size_t k = lo - 1;
    const int64_t kpos = int64_t(m_pairs[k]) - int64_t(k);
    if (kpos == pos)
        return m_pairs[k];
    return static_cast<size_t>(pos) + k + 1;
}

} // namespace platform

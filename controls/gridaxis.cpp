/*
 * Start positions sit in a table one entry longer than the sizes; changes lower the mark up to
 * which it is valid, and reads refill it from there. Sizes must not be negative, since the binary
 * searches need ascending sums.
 */
#include "controls/gridaxis.h"

#include <algorithm>

void CGridAxis::Invalidate(int from)
{
    // Start(from) sums only the sizes before it, so it stays valid: a change at entry 2 leaves
    // Start(0) to Start(2) usable, so m_valid is at most 3.
    m_valid = std::min(m_valid, from + 1);
    m_start.resize(m_sizes.size() + 1);
}

void CGridAxis::Update(int upto) const
{
    for (int i = m_valid; i <= upto; ++i)
        m_start[i] = m_start[i - 1] + m_sizes[i - 1];
    m_valid = std::max(m_valid, upto + 1);
}

void CGridAxis::SetSize(int i, int size)
{
    if (m_sizes[i] == size)
        return;
    m_sizes[i] = size;
    Invalidate(i);
}

void CGridAxis::SetAll(int size)
{
    std::fill(m_sizes.begin(), m_sizes.end(), size);
    Invalidate(0);
}

void CGridAxis::Resize(int count, int size)
{
    const int old = Count();
    m_sizes.resize(static_cast<size_t>(count), size);
    Invalidate(std::min(old, count));
}

void CGridAxis::Insert(int before, int size)
{
    m_sizes.insert(m_sizes.begin() + before, size);
    Invalidate(before);
}

void CGridAxis::Erase(int i)
{
    m_sizes.erase(m_sizes.begin() + i);
    Invalidate(i);
}

void CGridAxis::Clear()
{
    m_sizes.clear();
    // Start(0) = 0 stays in the table, so Total() works on an empty axis.
    m_start.assign(1, 0);
    m_valid = 1;
}

std::int64_t CGridAxis::Start(int i) const
{
    if (i >= m_valid)
        Update(i);
    return m_start[i];
}

int CGridAxis::FirstStartingAtOrAfter(std::int64_t pos, int from) const
{
    Update(Count());
    auto first = m_start.begin() + from;
    return static_cast<int>(std::lower_bound(first, m_start.end(), pos) - m_start.begin());
}

int CGridAxis::FirstEndingAfter(std::int64_t pos, int from) const
{
    if (from >= Count())
        return Count();
    Update(Count());
    // Ends are m_start[i + 1]; the first end above pos.
    auto first = m_start.begin() + from + 1;
    // With sizes 10, 0, 5 the ends are 10, 10, 15: pos 10 finds entry 2, past the empty one, and
    // pos 15 gives Count(), here 3.
    return static_cast<int>(std::upper_bound(first, m_start.end(), pos) - m_start.begin()) - 1;
}

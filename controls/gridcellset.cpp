/*
 * Stores cell keys in one flat table and resolves collisions by stepping to the next slot. Insert
 * makes room before it searches, Find walks from a key's home slot to the key or to the first
 * empty slot, and Erase closes the hole it leaves, so such a walk never stops too early.
 */
#include "controls/gridcellset.h"

size_t CGridCellSet::Hash(std::uint64_t key)
{
    // A full 64-bit mix, so that neighbouring rows spread over the table.
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBull;
    key ^= key >> 31;
    return static_cast<size_t>(key);
}

// Needs a table with at least one empty slot, or the walk would not end; callers test for an empty
// table or call Reserve first.
size_t CGridCellSet::Find(std::uint64_t key) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = Hash(key) & mask;
    while (m_slots[i] != kEmpty && m_slots[i] != key)
        i = (i + 1) & mask;
    return i;
}

void CGridCellSet::Rehash(size_t capacity)
{
    std::vector<std::uint64_t> old;
    old.swap(m_slots);
    m_slots.assign(capacity, kEmpty);
    for (std::uint64_t k : old)
        if (k != kEmpty)
            m_slots[Find(k)] = k;
}

void CGridCellSet::Reserve(size_t count)
{
    // At most 70 % full.
    size_t capacity = m_slots.empty() ? 16 : m_slots.size();
    // With 16 slots, a count of 10 fits (112 against 110), while 11 (112 against 120) doubles the
    // table to 32.
    while (capacity * 7 < (count + 1) * 10)
        capacity *= 2;
    if (capacity != m_slots.size())
        Rehash(capacity);
}

bool CGridCellSet::Insert(int row, int col)
{
    Reserve(m_size + 1);
    const std::uint64_t key = Key(row, col);
    const size_t i = Find(key);
    if (m_slots[i] == key)
        return false;
    m_slots[i] = key;
    ++m_size;
    return true;
}

bool CGridCellSet::Contains(int row, int col) const
{
    if (m_slots.empty())
        return false;
    const std::uint64_t key = Key(row, col);
    return m_slots[Find(key)] == key;
}

bool CGridCellSet::Erase(int row, int col)
{
    if (m_slots.empty())
        return false;
    const std::uint64_t key = Key(row, col);
    size_t i = Find(key);
    if (m_slots[i] != key)
        return false;
    // Close the gap: later keys of the same run move back where a search finds them.
    const size_t mask = m_slots.size() - 1;
    for (size_t j = (i + 1) & mask; m_slots[j] != kEmpty; j = (j + 1) & mask) {
        const size_t home = Hash(m_slots[j]) & mask;
        // A key may fill the hole at i unless its home lies after i and up to j, going round the
        // end. With i = 3 and j = 5, home 4 stays and home 2 moves back.
        const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = kEmpty;
    if (--m_size == 0 && m_slots.size() > 1024)
        Clear();  // a large selection gone: give its memory back
    return true;
}

void CGridCellSet::Clear()
{
    std::vector<std::uint64_t>().swap(m_slots);
    m_size = 0;
}

std::vector<CGridCellPos> CGridCellSet::Cells() const
{
    std::vector<CGridCellPos> cells;
    cells.reserve(m_size);
    ForEach([&cells](const CGridCellPos& p) { cells.push_back(p); });
    return cells;
}

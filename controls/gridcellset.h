// The set of selected cells of a grid: an open-addressing hash table of 64-bit
// cell keys (column in the high half, row in the low half), so cells of rows
// 65,536 apart never share a key, and a selection of millions of cells takes
// 8 bytes a slot rather than a heap node per cell. Owned by CGridCtrl; UI
// thread only.
#pragma once

#include "controls/gridcellpos.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CGridCellSet {
public:
    static std::uint64_t Key(int row, int col)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) | static_cast<std::uint32_t>(row);
    }
    static CGridCellPos PosOf(std::uint64_t key)
    {
        return CGridCellPos(static_cast<int>(static_cast<std::uint32_t>(key)), static_cast<int>(key >> 32));
    }

    bool Insert(int row, int col);  // false when it was there
    bool Erase(int row, int col);   // false when it was not there
    bool Contains(int row, int col) const;
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    void Clear();
    // Room for count cells without growing.
    void Reserve(size_t count);
    // The cells, in no particular order: a copy, so the set may change meanwhile.
    std::vector<CGridCellPos> Cells() const;

    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::uint64_t k : m_slots)
            if (k != kEmpty)
                f(PosOf(k));
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);  // (-1,-1): never a cell
    static size_t Hash(std::uint64_t key);
    size_t Find(std::uint64_t key) const;  // its slot, or the empty slot where it would go
    void Rehash(size_t capacity);

    std::vector<std::uint64_t> m_slots;  // a power of two in size, or empty
    size_t m_size = 0;
};

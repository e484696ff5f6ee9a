// The sizes of a grid's rows (or columns) with their running sums, so that the
// position of any row and the row at any position are found without summing from
// row 0. The sums are brought up to date lazily from the first changed entry.
// Owned by CGridCtrl; UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGridAxis {
public:
    int Count() const { return static_cast<int>(m_sizes.size()); }
    int Size(int i) const { return m_sizes[static_cast<size_t>(i)]; }
    void SetSize(int i, int size);
    void SetAll(int size);

    // Grows (new entries of size) or shrinks at the end.
    void Resize(int count, int size);
    void Insert(int before, int size);
    void Erase(int i);
    void Clear();
    void Reserve(int count) { m_sizes.reserve(static_cast<size_t>(count)); }

    // The sum of the sizes before i (0 <= i <= Count()).
    std::int64_t Start(int i) const;
    std::int64_t Total() const { return Start(Count()); }
    // The sum of the sizes of [from, to).
    std::int64_t Sum(int from, int to) const { return Start(to) - Start(from); }
    // The smallest i in [from, Count()] with Start(i) >= pos (0 <= from <= Count());
    // Count() + 1 when pos lies past Total(). Of a run of zero-size entries at pos,
    // the first.
    int FirstStartingAtOrAfter(std::int64_t pos, int from) const;
    // The smallest i in [from, Count()) whose end (Start(i + 1)) exceeds pos, or
    // Count() when there is none (pos at or past Total(), or from >= Count()). A
    // zero-size entry is never the one found.
    int FirstEndingAfter(std::int64_t pos, int from) const;

private:
    void Invalidate(int from);
    void Update(int upto) const;

    std::vector<int> m_sizes;
    mutable std::vector<std::int64_t> m_start{0};  // m_start[i] = Start(i) for i < m_valid
    mutable int m_valid = 1;
};

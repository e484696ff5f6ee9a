// One large block of memory that holds many grid rows of the same width back to
// back (see CGridRowBuilder), so that a large result costs a few allocations in
// place of one per row. The block counts the rows in it (and the builder that is
// still filling it) and gives its memory back when the last of them goes.
//
// The block sits at an address that is a multiple of kBytes, with this header at
// its start: a row finds its block by rounding its own address down, and needs
// no pointer to it.
//
// The meta words of the rows (state bits and format index of each cell) are kept
// here as a few shared sets of one word per column; a row holds the index of its
// set. Set 0 is the block's base set, all zero until SetBaseMetas.
//
// Threads: one thread at a time. A worker builds the rows; once it hands them
// over (through a lock or a queued call) only the receiving thread touches the
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGridRowBlock {
public:
    static constexpr std::size_t kBytes = std::size_t(1) << 20;

    // A new block for rows of `cols` cells, counted once (for its builder); null
    // when the memory cannot be had.
    static CGridRowBlock* Create(int cols);
    // The block that holds the row at p.
    static CGridRowBlock* Of(const void* p)
    {
        return reinterpret_cast<CGridRowBlock*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBytes - 1));
    }

    void AddRef() { ++m_refs; }
    // The last release frees the block.
    void Release();

    int Cols() const { return static_cast<int>(m_cols); }
    // `bytes` (a multiple of 4) from the free end of the block, or null when they
    // do not fit.
    char* Allocate(std::size_t bytes);
    bool Fits(std::size_t bytes) const { return m_used + bytes <= kBytes; }
    // The largest row a new block takes.
    static std::size_t Capacity();
    // Blocks in use in the process (any thread), for tests and benchmarks.
    static long Live();

    // The meta words of set `index` (Cols() of them); valid until the next Intern.
    const std::uint32_t* Metas(std::uint32_t index) const { return m_metas.data() + std::size_t(index) * m_cols; }
    // The index of the set equal to `metas`, added when there is none.
    std::uint32_t Intern(const std::uint32_t* metas);
    // Overwrites set 0, the set of every row built without metas.
    void SetBaseMetas(const std::uint32_t* metas);

private:
    explicit CGridRowBlock(int cols);
    ~CGridRowBlock() = default;
    static std::size_t HeaderBytes();

    std::uint32_t m_refs = 1;
    std::uint32_t m_cols;
    std::size_t m_used;
    std::vector<std::uint32_t> m_metas;  // the sets back to back
};

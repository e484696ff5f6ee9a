// The cells of one grid row, kept compactly. The row object is one tagged
// pointer, to one of two forms:
//  - a row of its own: one heap block holding the column count, the column-0
//    data, the other columns' data (sparse), then per cell the end offset of its
//    text and a meta word (state bits and the index of its shared format),
//    followed by all texts back to back;
//  - a row in a CGridRowBlock, as CGridRowBuilder lays out large results: the
//    index of the block's meta word set, the column-0 data, the text end offsets
//    (16-bit when the texts are short), the texts. A change that does not fit
//    there (a longer text, data on another column, another width) moves the row
//    into a block of its own.
// Owned by CGridCtrl; one thread at a time, like the blocks.
#pragma once

#include "controls/gridrowblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

class CGridRow {
public:
    CGridRow() = default;
    // cols empty cells, each with the given meta word.
    CGridRow(int cols, const std::uint32_t* metas);
    // A row of texts (count cells) with the given meta words.
    CGridRow(const std::string_view* texts, const std::uint32_t* metas, int count);
    ~CGridRow() { Free(); }

    CGridRow(CGridRow&& other) noexcept : m_p(std::exchange(other.m_p, 0)) {}
    CGridRow& operator=(CGridRow&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_p = std::exchange(other.m_p, 0);
        }
        return *this;
    }
    CGridRow(const CGridRow&) = delete;
    CGridRow& operator=(const CGridRow&) = delete;

    int Columns() const;

    std::string_view Text(int col) const;
    void SetText(int col, std::string_view text);

    std::uint32_t State(int col) const { return Meta(col) & kStateMask; }
    void SetState(int col, std::uint32_t state);
    std::uint32_t FormatIndex(int col) const { return Meta(col) >> kFormatShift; }
    void SetFormatIndex(int col, std::uint32_t index);
    // Every cell's meta word at once (cols of them).
    void SetMetas(const std::uint32_t* metas);

    std::intptr_t Data(int col) const;
    void SetData(int col, std::intptr_t data);

    // Cells from cols on are dropped, new cells at the end get the meta words.
    void Resize(int cols, const std::uint32_t* new_metas);

    // The block the row lies in; null for a row of its own.
    CGridRowBlock* Block() const;

    static constexpr std::uint32_t kStateMask = 0xFF;
    static constexpr int kFormatShift = 8;
    static std::uint32_t MakeMeta(std::uint32_t state, std::uint32_t format_index)
    {
        return (state & kStateMask) | (format_index << kFormatShift);
    }

    // The bytes a row of `count` cells with text_bytes of text takes in a block.
    static std::size_t BlockBytes(std::size_t text_bytes, int count);
    // Lays the row out in `block` (which counts it) with meta word set `meta_set`;
    // an empty row when it does not fit.
    static CGridRow InBlock(CGridRowBlock* block, const std::string_view* texts, std::intptr_t data0,
                            std::uint32_t meta_set);

private:
    using SparseData = std::vector<std::pair<int, std::intptr_t>>;

    // A row of its own: this header, then cols end offsets, cols meta words, the texts.
    struct Own {
        std::uint32_t cols;
        std::intptr_t data0;
        SparseData* data;  // other columns' data; null when there is none

        std::uint32_t* Ends() { return reinterpret_cast<std::uint32_t*>(this + 1); }
        std::uint32_t* Metas() { return Ends() + cols; }
        char* Texts() { return reinterpret_cast<char*>(Metas() + cols); }
    };

    // A row in a block: a word with the meta set index (and kWide), the column-0
    // data, the end offsets (16-bit unless kWide), the texts; 4-byte aligned.
    static constexpr std::size_t kHeadBytes = 4 + sizeof(std::intptr_t);
    static constexpr std::uint32_t kWide = 0x80000000u;

    template <typename T>
    static T Read(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <typename T>
    static void Write(char* p, T v)
    {
        std::memcpy(p, &v, sizeof v);
    }

    // Where a row's end offsets and texts are, taken once per call.
    struct Cells {
        char* ends;
        char* texts;
        bool wide;
        int cols;

        std::uint32_t End(int c) const
        {
            return wide ? Read<std::uint32_t>(ends + 4 * size_t(c)) : Read<std::uint16_t>(ends + 2 * size_t(c));
        }
        std::uint32_t Begin(int c) const { return c == 0 ? 0 : End(c - 1); }
        std::size_t Total() const { return cols == 0 ? 0 : End(cols - 1); }
        // The ends from `from` on move `by` bytes to the left.
        void Shorten(int from, std::uint32_t by) const;
    };

    bool IsInBlock() const { return (m_p & 1) != 0; }
    char* Bytes() const { return reinterpret_cast<char*>(m_p & ~std::uintptr_t(1)); }
    Own* OwnRow() const { return reinterpret_cast<Own*>(m_p); }
    std::uint32_t Meta(int col) const;
    void SetMeta(int col, std::uint32_t meta);
    Cells View() const;
    // Replaces the row by a row of its own: `count` texts and meta words, with the
    // column-0 data and the sparse data given.
    void BecomeOwn(const std::string_view* texts, const std::uint32_t* metas, int count, std::intptr_t data0,
                   SparseData* data);
    // The row's texts and metas, for a rebuild.
    void Snapshot(std::vector<std::string_view>& texts, std::vector<std::uint32_t>& metas) const;
    void Free();

    std::uintptr_t m_p = 0;  // bit 0 set: a row in a block; 0: no cells
};

// The readers, inline: painting, sizing, sorting and copying call them per cell.

inline CGridRowBlock* CGridRow::Block() const { return IsInBlock() ? CGridRowBlock::Of(Bytes()) : nullptr; }

inline int CGridRow::Columns() const
{
    if (!m_p)
        return 0;
    return IsInBlock() ? Block()->Cols() : static_cast<int>(OwnRow()->cols);
}

inline CGridRow::Cells CGridRow::View() const
{
    if (!IsInBlock()) {
        Own* own = OwnRow();
        return {reinterpret_cast<char*>(own->Ends()), own->Texts(), true, static_cast<int>(own->cols)};
    }
    char* p = Bytes();
    const std::uint32_t word = Read<std::uint32_t>(p);
    const int cols = CGridRowBlock::Of(p)->Cols();
    const std::size_t end_bytes = (word & kWide) ? 4 : 2;
    return {p + kHeadBytes, p + kHeadBytes + size_t(cols) * end_bytes, (word & kWide) != 0, cols};
}

inline std::string_view CGridRow::Text(int col) const
{
    const Cells cells = View();
    const std::uint32_t begin = cells.Begin(col);
    return std::string_view(cells.texts + begin, cells.End(col) - begin);
}

inline std::uint32_t CGridRow::Meta(int col) const
{
    if (!IsInBlock())
        return OwnRow()->Metas()[col];
    return Block()->Metas(Read<std::uint32_t>(Bytes()) & ~kWide)[col];
}

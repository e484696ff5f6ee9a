/*
 * Builds, edits and frees rows in both of their forms. View hides whether the ends and texts lie
 * in the row's own allocation or in a shared block, so a text that does not grow is written in
 * place the same way for both. Changes that do not fit take a Snapshot and pass it to BecomeOwn,
 * which copies everything into a new allocation before it lets the old form go. Column arguments
 * are not range checked, and a row without cells must not be asked for texts or meta words.
 */
#include "controls/gridrow.h"

#include "controls/gridrowblock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The last end offset equals the total text length, so a total of exactly 0xFFFF still fits 16-bit
// offsets.
constexpr std::size_t kNarrowLimit = 0xFFFF;

} // namespace

// Ends are cumulative, so a cut in one cell lowers its own end and those after it equally: ends 3,
// 7, 9 shortened from cell 1 by 2 become 3, 5, 7.
void CGridRow::Cells::Shorten(int from, std::uint32_t by) const
{
    for (int c = from; c < cols; ++c) {
        if (wide)
            Write(ends + 4 * size_t(c), End(c) - by);
        else
            Write(ends + 2 * size_t(c), static_cast<std::uint16_t>(End(c) - by));
    }
}

CGridRow::CGridRow(int cols, const std::uint32_t* metas)
{
    std::vector<std::string_view> empty(static_cast<size_t>(std::max(cols, 0)));
    BecomeOwn(empty.data(), metas, cols, 0, nullptr);
}

CGridRow::CGridRow(const std::string_view* texts, const std::uint32_t* metas, int count)
{
    BecomeOwn(texts, metas, count, 0, nullptr);
}

// Takes ownership of data, which may be the list the row already holds. With no cells the row ends
// up as a null pointer and data is deleted, since nothing is left to own it.
void CGridRow::BecomeOwn(const std::string_view* texts, const std::uint32_t* metas, int count, std::intptr_t data0,
                         SparseData* data)
{
    Own* made = nullptr;
    if (count > 0) {
        size_t bytes = 0;
        for (int c = 0; c < count; ++c)
            bytes += texts[c].size();
        void* memory = ::operator new(sizeof(Own) + 2 * sizeof(std::uint32_t) * size_t(count) + bytes);
        made = new (memory) Own{static_cast<std::uint32_t>(count), data0, data};
        std::uint32_t end = 0;
        for (int c = 0; c < count; ++c) {
            if (!texts[c].empty())
                std::memcpy(made->Texts() + end, texts[c].data(), texts[c].size());
            // Texts "ab", "" and "xyz" give ends 2, 2, 5; an empty cell repeats the end before it.
            end += static_cast<std::uint32_t>(texts[c].size());
            made->Ends()[c] = end;
            made->Metas()[c] = metas ? metas[c] : 0;
        }
    } else {
        delete data;
    }
    // The texts may have been views into the old form: it goes only now.
    if (m_p && !IsInBlock() && OwnRow()->data == data)
        OwnRow()->data = nullptr;
    // Free deletes the sparse list of an own row, so a list carried over had to be detached first
    // or the new row would point to freed memory.
    Free();
    m_p = reinterpret_cast<std::uintptr_t>(made);
}

void CGridRow::Free()
{
    if (!m_p)
        return;
    if (IsInBlock()) {
        // Only the count drops here; the row's bytes are not reused while the block lives.
        Block()->Release();
    } else {
        Own* own = OwnRow();
        delete own->data;
        own->~Own();
        ::operator delete(own);
    }
    m_p = 0;
}

std::size_t CGridRow::BlockBytes(std::size_t text_bytes, int count)
{
    const std::size_t ends = size_t(std::max(count, 0)) * (text_bytes > kNarrowLimit ? 4 : 2);
    // The sum is rounded up to a multiple of 4 to keep the next row aligned. With 8-byte data the
    // head is 12 bytes, so 3 cells with 11 bytes of text take 12 + 6 + 11 = 29, rounded to 32.
    return (kHeadBytes + ends + text_bytes + 3) & ~std::size_t(3);
}

CGridRow CGridRow::InBlock(CGridRowBlock* block, const std::string_view* texts, std::intptr_t data0,
                           std::uint32_t meta_set)
{
    CGridRow row;
    const int count = block->Cols();
    size_t text_bytes = 0;
    for (int c = 0; c < count; ++c)
        text_bytes += texts[c].size();
    char* p = block->Allocate(BlockBytes(text_bytes, count));
    if (!p)
        return row;
    // The top bit records the offset width, which leaves the lower 31 bits for the set index.
    const std::uint32_t word = meta_set | (text_bytes > kNarrowLimit ? kWide : 0);
    Write(p, word);
    Write(p + 4, data0);
    char* ends = p + kHeadBytes;
    char* out = ends + size_t(count) * (word & kWide ? 4 : 2);
    std::uint32_t end = 0;
    for (int c = 0; c < count; ++c) {
        if (!texts[c].empty())
            std::memcpy(out + end, texts[c].data(), texts[c].size());
        end += static_cast<std::uint32_t>(texts[c].size());
        if (word & kWide)
            Write(ends + 4 * size_t(c), end);
        else
            Write(ends + 2 * size_t(c), static_cast<std::uint16_t>(end));
    }
    // Counted only once the allocation has succeeded; Free gives this count back.
    block->AddRef();
    // Rows start at multiples of 4, so bit 0 of the address is free to mark the block form.
    row.m_p = reinterpret_cast<std::uintptr_t>(p) | 1;
    return row;
}

void CGridRow::SetText(int col, std::string_view text)
{
    const Cells cells = View();
    const std::uint32_t begin = cells.Begin(col);
    const std::uint32_t old_end = cells.End(col);
    const std::string_view old(cells.texts + begin, old_end - begin);
    if (old == text)
        return;
    if (text.size() > old.size()) {
        // Rebuilt as a row of its own: rows are short, and a cell is changed far
        // less often than read.
        std::vector<std::string_view> texts;
        std::vector<std::uint32_t> metas;
        Snapshot(texts, metas);
        texts[col] = text;
        // A block row has no sparse list; an own row hands its list on to the rebuilt one.
        SparseData* data = IsInBlock() ? nullptr : OwnRow()->data;
        BecomeOwn(texts.data(), metas.data(), cells.cols, Data(0), data);
        return;
    }
    // Shorter (clearing a cell, mostly): in place, the later texts move left.
    const std::uint32_t shrink = static_cast<std::uint32_t>(old.size() - text.size());
    if (!text.empty())
        std::memmove(cells.texts + begin, text.data(), text.size());
    // The ends still hold their old values here because Total needs them. Changing "abcd", "ef" to
    // "x", "ef" moves 2 bytes from offset 4 to 1, and the ends 4, 6 then become 1, 3.
    std::memmove(cells.texts + old_end - shrink, cells.texts + old_end, cells.Total() - old_end);
    cells.Shorten(col, shrink);
}

void CGridRow::SetMeta(int col, std::uint32_t meta)
{
    if (!IsInBlock()) {
        OwnRow()->Metas()[col] = meta;
        return;
    }
    // Rows of a block share their sets of meta words: the row takes the set that
    // differs from its own in this cell.
    CGridRowBlock* block = Block();
    char* p = Bytes();
    const std::uint32_t word = Read<std::uint32_t>(p);
    const std::uint32_t* current = block->Metas(word & ~kWide);
    // A copy is needed: other rows may use the same set, and Intern may reallocate the storage
    // that current points into.
    std::vector<std::uint32_t> metas(current, current + block->Cols());
    metas[col] = meta;
    Write(p, block->Intern(metas.data()) | (word & kWide));
}

void CGridRow::SetState(int col, std::uint32_t state)
{
    const std::uint32_t meta = Meta(col);
    if ((meta & kStateMask) != (state & kStateMask))
        SetMeta(col, (meta & ~kStateMask) | (state & kStateMask));
}

void CGridRow::SetFormatIndex(int col, std::uint32_t index)
{
    const std::uint32_t meta = Meta(col);
    // The index shares the word with 8 state bits, so it must stay below 2^24 to survive the
    // shift.
    if ((meta >> kFormatShift) != index)
        SetMeta(col, (meta & kStateMask) | (index << kFormatShift));
}

void CGridRow::SetMetas(const std::uint32_t* metas)
{
    if (!m_p)
        return;
    if (!IsInBlock()) {
        std::copy(metas, metas + OwnRow()->cols, OwnRow()->Metas());
        return;
    }
    char* p = Bytes();
    Write(p, Block()->Intern(metas) | (Read<std::uint32_t>(p) & kWide));
}

std::intptr_t CGridRow::Data(int col) const
{
    if (!m_p)
        return 0;
    if (IsInBlock())
        return col == 0 ? Read<std::intptr_t>(Bytes() + 4) : 0;
    const Own* own = OwnRow();
    if (col == 0)
        return own->data0;
    if (!own->data)
        return 0;
    for (const auto& [c, v] : *own->data)
        if (c == col)
            return v;
    return 0;
}

void CGridRow::SetData(int col, std::intptr_t data)
{
    if (!m_p)
        return;
    if (IsInBlock()) {
        if (col == 0) {
            Write(Bytes() + 4, data);
            return;
        }
        // Zero reads the same as no entry, so the row can stay in its block.
        if (data == 0)
            return;
        std::vector<std::string_view> texts;
        std::vector<std::uint32_t> metas;
        Snapshot(texts, metas);
        // The row now has its own form, and the new value is stored by the code below.
        BecomeOwn(texts.data(), metas.data(), Columns(), Data(0), nullptr);
    }
    Own* own = OwnRow();
    if (col == 0) {
        own->data0 = data;
        return;
    }
    if (!own->data) {
        if (data == 0)
            return;
        own->data = new SparseData();
    }
    SparseData& sparse = *own->data;
    auto it = std::find_if(sparse.begin(), sparse.end(), [col](const auto& p) { return p.first == col; });
    if (it != sparse.end()) {
        if (data == 0)
            sparse.erase(it);
        else
            it->second = data;
    } else if (data != 0) {
        sparse.emplace_back(col, data);
    }
    if (sparse.empty()) {
        delete own->data;
        own->data = nullptr;
    }
}

// The texts are views into the row and last only until it is changed or freed; the meta words are
// copies.
void CGridRow::Snapshot(std::vector<std::string_view>& texts, std::vector<std::uint32_t>& metas) const
{
    const int cols = Columns();
    texts.resize(size_t(cols));
    metas.resize(size_t(cols));
    for (int c = 0; c < cols; ++c) {
        texts[c] = Text(c);
        metas[c] = Meta(c);
    }
}

void CGridRow::Resize(int cols, const std::uint32_t* new_metas)
{
    cols = std::max(cols, 0);
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> metas;
    Snapshot(texts, metas);
    const int kept = std::min<int>(cols, static_cast<int>(texts.size()));
    texts.resize(size_t(cols));
    metas.resize(size_t(cols));
    // new_metas covers the added cells alone: growing from 3 to 5 columns, cell 3 takes
    // new_metas[0].
    for (int c = kept; c < cols; ++c)
        metas[c] = new_metas ? new_metas[c - kept] : 0;
    SparseData* data = (m_p && !IsInBlock()) ? OwnRow()->data : nullptr;
    if (data) {
        std::erase_if(*data, [cols](const auto& p) { return p.first >= cols; });
        if (data->empty()) {
            // Cleared before the delete, or Free inside BecomeOwn would delete the list a second
            // time.
            OwnRow()->data = nullptr;
            delete data;
            data = nullptr;
        }
    }
    BecomeOwn(texts.data(), metas.data(), cols, cols == 0 ? 0 : Data(0), data);
}

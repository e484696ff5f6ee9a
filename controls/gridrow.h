// The cells of one grid row, kept compactly: one heap block holds, per cell, the
// end offset of its text and a meta word (state bits and the index of its shared
// format), followed by all texts back to back. The data of column 0 (the row
// marker of the result grid) is kept inline; other columns' data sparsely.
// Owned by CGridCtrl; UI thread only, like the grid.
#pragma once

#include <cstdint>
#include <memory>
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

    CGridRow(CGridRow&&) noexcept = default;
    CGridRow& operator=(CGridRow&&) noexcept = default;

    int Columns() const { return static_cast<int>(m_cols); }

    std::string_view Text(int col) const;
    void SetText(int col, std::string_view text);

    std::uint32_t State(int col) const { return Metas()[col] & kStateMask; }
    void SetState(int col, std::uint32_t state);
    std::uint32_t FormatIndex(int col) const { return Metas()[col] >> kFormatShift; }
    void SetFormatIndex(int col, std::uint32_t index);

    std::intptr_t Data(int col) const;
    void SetData(int col, std::intptr_t data);

    // Cells from cols on are dropped, new cells at the end get the meta words.
    void Resize(int cols, const std::uint32_t* new_metas);

    static constexpr std::uint32_t kStateMask = 0xFF;
    static constexpr int kFormatShift = 8;
    static std::uint32_t MakeMeta(std::uint32_t state, std::uint32_t format_index)
    {
        return (state & kStateMask) | (format_index << kFormatShift);
    }

private:
    std::uint32_t* Ends() const { return m_block.get(); }
    std::uint32_t* Metas() const { return m_block.get() + m_cols; }
    char* Texts() const { return reinterpret_cast<char*>(m_block.get() + 2 * m_cols); }
    std::uint32_t Begin(int col) const { return col == 0 ? 0 : Ends()[col - 1]; }
    void Build(const std::string_view* texts, const std::uint32_t* metas, int count);

    std::unique_ptr<std::uint32_t[]> m_block;
    std::uint32_t m_cols = 0;
    std::uint32_t m_text_bytes = 0;
    std::intptr_t m_data0 = 0;
    std::unique_ptr<std::vector<std::pair<int, std::intptr_t>>> m_data;  // other columns, sparse
};

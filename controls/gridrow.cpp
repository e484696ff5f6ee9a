#include "controls/gridrow.h"

#include <algorithm>
#include <cstring>
#include <string>

CGridRow::CGridRow(int cols, const std::uint32_t* metas)
{
    std::vector<std::string_view> empty(static_cast<size_t>(std::max(cols, 0)));
    Build(empty.data(), metas, cols);
}

CGridRow::CGridRow(const std::string_view* texts, const std::uint32_t* metas, int count)
{
    Build(texts, metas, count);
}

void CGridRow::Build(const std::string_view* texts, const std::uint32_t* metas, int count)
{
    m_cols = static_cast<std::uint32_t>(std::max(count, 0));
    size_t bytes = 0;
    for (std::uint32_t c = 0; c < m_cols; ++c)
        bytes += texts[c].size();
    m_text_bytes = static_cast<std::uint32_t>(bytes);
    if (m_cols == 0) {
        m_block.reset();
        return;
    }
    const size_t words = 2 * size_t(m_cols) + (bytes + 3) / 4;
    m_block.reset(new std::uint32_t[words]);
    char* out = Texts();
    std::uint32_t end = 0;
    for (std::uint32_t c = 0; c < m_cols; ++c) {
        if (!texts[c].empty())
            std::memcpy(out + end, texts[c].data(), texts[c].size());
        end += static_cast<std::uint32_t>(texts[c].size());
        Ends()[c] = end;
        Metas()[c] = metas[c];
    }
}

std::string_view CGridRow::Text(int col) const
{
    const std::uint32_t begin = Begin(col);
    return std::string_view(Texts() + begin, Ends()[col] - begin);
}

void CGridRow::SetText(int col, std::string_view text)
{
    const std::string_view old = Text(col);
    if (old == text)
        return;
    if (text.size() <= old.size()) {
        // Shorter (clearing a cell, mostly): in place, the later texts move left.
        char* base = Texts();
        const std::uint32_t begin = Begin(col);
        const std::uint32_t shrink = static_cast<std::uint32_t>(old.size() - text.size());
        if (!text.empty())
            std::memmove(base + begin, text.data(), text.size());
        const std::uint32_t old_end = Ends()[col];
        std::memmove(base + old_end - shrink, base + old_end, m_text_bytes - old_end);
        for (std::uint32_t c = static_cast<std::uint32_t>(col); c < m_cols; ++c)
            Ends()[c] -= shrink;
        m_text_bytes -= shrink;
        return;
    }
    // Rebuild the block: rows are short, and a cell is changed far less often than read.
    std::vector<std::string> copies(m_cols);
    std::vector<std::string_view> views(m_cols);
    std::vector<std::uint32_t> metas(Metas(), Metas() + m_cols);
    for (std::uint32_t c = 0; c < m_cols; ++c) {
        copies[c] = (static_cast<int>(c) == col) ? std::string(text) : std::string(Text(c));
        views[c] = copies[c];
    }
    Build(views.data(), metas.data(), static_cast<int>(m_cols));
}

void CGridRow::SetState(int col, std::uint32_t state)
{
    std::uint32_t& meta = Metas()[col];
    meta = (meta & ~kStateMask) | (state & kStateMask);
}

void CGridRow::SetFormatIndex(int col, std::uint32_t index)
{
    std::uint32_t& meta = Metas()[col];
    meta = (meta & kStateMask) | (index << kFormatShift);
}

std::intptr_t CGridRow::Data(int col) const
{
    if (col == 0)
        return m_data0;
    if (!m_data)
        return 0;
    for (const auto& [c, v] : *m_data)
        if (c == col)
            return v;
    return 0;
}

void CGridRow::SetData(int col, std::intptr_t data)
{
    if (col == 0) {
        m_data0 = data;
        return;
    }
    if (!m_data) {
        if (data == 0)
            return;
        m_data = std::make_unique<std::vector<std::pair<int, std::intptr_t>>>();
    }
    auto it = std::find_if(m_data->begin(), m_data->end(), [col](const auto& p) { return p.first == col; });
    if (it != m_data->end()) {
        if (data == 0)
            m_data->erase(it);
        else
            it->second = data;
    } else if (data != 0) {
        m_data->emplace_back(col, data);
    }
    if (m_data->empty())
        m_data.reset();
}

void CGridRow::Resize(int cols, const std::uint32_t* new_metas)
{
    cols = std::max(cols, 0);
    std::vector<std::string> copies(static_cast<size_t>(cols));
    std::vector<std::string_view> views(static_cast<size_t>(cols));
    std::vector<std::uint32_t> metas(static_cast<size_t>(cols));
    const int kept = std::min<int>(cols, static_cast<int>(m_cols));
    for (int c = 0; c < cols; ++c) {
        if (c < kept) {
            copies[c] = std::string(Text(c));
            metas[c] = Metas()[c];
        } else {
            metas[c] = new_metas ? new_metas[c - kept] : 0;
        }
        views[c] = copies[c];
    }
    if (m_data) {
        std::erase_if(*m_data, [cols](const auto& p) { return p.first >= cols; });
        if (m_data->empty())
            m_data.reset();
    }
    if (cols == 0)
        m_data0 = 0;
    Build(views.data(), metas.data(), cols);
}

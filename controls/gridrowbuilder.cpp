/*
 * Packs rows into one open block, which Build creates on demand and replaces when the row width
 * changes or the space runs out.
 */
#include "controls/gridrowbuilder.h"

#include "controls/gridrowblock.h"

#include <algorithm>
#include <cstring>

bool CGridRowBuilder::Fits(std::size_t text_bytes, int count) const
{
    return m_block && m_block->Cols() == count && m_block->Fits(CGridRow::BlockBytes(text_bytes, count));
}

void CGridRowBuilder::Close()
{
    if (m_block)
        m_block->Release();
    m_block = nullptr;
    // The remembered set index is only valid in the block just released, so it is forgotten too.
    m_metas.clear();
}

CGridRow CGridRowBuilder::Build(const std::string_view* texts, int count, std::intptr_t data0,
                                const std::uint32_t* metas)
{
    size_t text_bytes = 0;
    for (int c = 0; c < count; ++c)
        text_bytes += texts[c].size();
    const size_t bytes = CGridRow::BlockBytes(text_bytes, count);
    // A row too large for even a fresh block leaves the open one in place for later rows.
    if (count > 0 && bytes <= CGridRowBlock::Capacity() && !Fits(text_bytes, count)) {
        Close();
        m_block = CGridRowBlock::Create(count);
    }
    if (count <= 0 || !Fits(text_bytes, count)) {
        // Too large for a block (or no memory for one): a row of its own.
        CGridRow row(texts, metas, count);
        row.SetData(0, data0);
        return row;
    }
    std::uint32_t set = 0;
    if (metas) {
        // A row with the same meta words as the last one given skips the search in Intern.
        if (m_metas.empty() || !std::equal(m_metas.begin(), m_metas.end(), metas)) {
            m_metas.assign(metas, metas + count);
            m_meta_set = m_block->Intern(metas);
        }
        set = m_meta_set;
    }
    return CGridRow::InBlock(m_block, texts, data0, set);
}

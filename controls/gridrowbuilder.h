// Lays grid rows out in large blocks (CGridRowBlock) instead of one allocation
// per row: a fetch's worker builds the rows of a result here and hands them to
// the grid whole (CGridCtrl::AppendRows), and the grid's own bulk fill uses one
// too. Rows go into the open block until the next one does not fit; a row larger
// than a whole block becomes a row of its own.
//
// Threads: one thread at a time. A builder keeps its open block counted until
// Close (or its end), so rows handed to another thread must come from blocks the
// builder has closed.
#pragma once

#include "controls/gridrow.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CGridRowBuilder {
public:
    CGridRowBuilder() = default;
    ~CGridRowBuilder() { Close(); }
    CGridRowBuilder(const CGridRowBuilder&) = delete;
    CGridRowBuilder& operator=(const CGridRowBuilder&) = delete;

    // A row of `count` texts with its column-0 data. metas: the meta word of each
    // cell; null leaves them all zero, to be set for the whole block by
    // CGridRowBlock::SetBaseMetas.
    CGridRow Build(const std::string_view* texts, int count, std::intptr_t data0,
                   const std::uint32_t* metas = nullptr);
    // Whether a row of `count` cells with text_bytes of text goes into the open block.
    bool Fits(std::size_t text_bytes, int count) const;
    bool HasOpenBlock() const { return m_block != nullptr; }
    // Later rows go into a new block.
    void Close();

private:
    CGridRowBlock* m_block = nullptr;
    // The meta words last interned into the open block, and their set.
    std::vector<std::uint32_t> m_metas;
    std::uint32_t m_meta_set = 0;
};

// The adaptive Huffman code of -lh1-: every symbol starts with a count of one, each
// coded symbol adds one to its count and the tree is reshaped at once so that the
// decoder, doing the same, always holds the same code. When the counts reach 0x8000
// in all they are halved and the tree rebuilt, exactly as the decoder does.
//
// The tree keeps its nodes ordered by count (the sibling property): node positions
// 0..2n-2, the root last; the two children of a node sit side by side, the one on
// the odd position taking the bit 1. One thread at a time.
#pragma once

#include "explorers/lhabitwriter.h"

#include <cstdint>
#include <vector>

class CLhaDynamicHuffman {
public:
    explicit CLhaDynamicHuffman(int symbols);

    // Writes the code of the symbol, root first, and counts it.
    void Encode(int symbol, CLhaBitWriter& out);

private:
    static constexpr uint32_t kMaxFreq = 0x8000;

    void Update(int symbol);
    void Rebuild();

    const int m_symbols;
    const int m_nodes; // 2 * symbols - 1
    const int m_root;
    std::vector<uint32_t> m_freq;  // by position; one sentinel above the root
    std::vector<int> m_parent;     // by position, then by symbol + m_nodes for the leaves
    std::vector<int> m_child;      // by position: the left child's position, or symbol + m_nodes
};

#include "explorers/lhadynamichuffman.h"

#include <algorithm>

CLhaDynamicHuffman::CLhaDynamicHuffman(int symbols)
    : m_symbols(symbols),
      m_nodes(2 * symbols - 1),
      m_root(2 * symbols - 2),
      m_freq(static_cast<size_t>(m_nodes) + 1, 0),
      m_parent(static_cast<size_t>(m_nodes + symbols), 0),
      m_child(static_cast<size_t>(m_nodes), 0)
{
    for (int i = 0; i < m_symbols; ++i) {
        m_freq[i] = 1;
        m_child[i] = i + m_nodes;
        m_parent[i + m_nodes] = i;
    }
    // Inner nodes pair the positions from the bottom up.
    for (int i = 0, j = m_symbols; j <= m_root; i += 2, ++j) {
        m_freq[j] = m_freq[i] + m_freq[i + 1];
        m_child[j] = i;
        m_parent[i] = m_parent[i + 1] = j;
    }
    m_freq[m_nodes] = 0xFFFF; // above every count: the search for a larger one stops here
    m_parent[m_root] = 0;
}

void CLhaDynamicHuffman::Encode(int symbol, CLhaBitWriter& out)
{
    // The path from the leaf up, its first bit lowest; counts stay below 0x8000, so
    // the tree is never deeper than 24 and the path fits with room to spare.
    uint64_t code = 0;
    int length = 0;
    for (int k = m_parent[symbol + m_nodes]; k != m_root; k = m_parent[k]) {
        code |= uint64_t{static_cast<unsigned>(k & 1)} << length;
        ++length;
    }
    if (length > 32) {
        out.PutBits(length - 32, static_cast<uint32_t>(code >> 32));
        length = 32;
    }
    out.PutBits(length, static_cast<uint32_t>(code));
    Update(symbol);
}

void CLhaDynamicHuffman::Update(int symbol)
{
    if (m_freq[m_root] == kMaxFreq)
        Rebuild();
    int c = m_parent[symbol + m_nodes];
    do {
        const uint32_t k = ++m_freq[c];
        // The order broke: the node trades places with the last one of a smaller count.
        if (k > m_freq[c + 1]) {
            int l = c + 1;
            while (k > m_freq[l + 1])
                ++l;
            m_freq[c] = m_freq[l];
            m_freq[l] = k;

            const int i = m_child[c];
            m_parent[i] = l;
            if (i < m_nodes)
                m_parent[i + 1] = l;
            const int j = m_child[l];
            m_child[l] = i;
            m_parent[j] = c;
            if (j < m_nodes)
                m_parent[j + 1] = c;
            m_child[c] = j;
            c = l;
        }
        c = m_parent[c];
    } while (c != 0);
}

void CLhaDynamicHuffman::Rebuild()
{
    // The leaves to the front in their order, with halved counts (never zero).
    int j = 0;
    for (int i = 0; i < m_nodes; ++i) {
        if (m_child[i] >= m_nodes) {
            m_freq[j] = (m_freq[i] + 1) / 2;
            m_child[j] = m_child[i];
            ++j;
        }
    }
    // Each pair from the bottom gets a parent, put after every node of no larger count.
    for (int i = 0, p = m_symbols; p < m_nodes; i += 2, ++p) {
        const uint32_t f = m_freq[i] + m_freq[i + 1];
        int k = p - 1;
        while (f < m_freq[k])
            --k;
        ++k;
        std::copy_backward(m_freq.begin() + k, m_freq.begin() + p, m_freq.begin() + p + 1);
        m_freq[k] = f;
        std::copy_backward(m_child.begin() + k, m_child.begin() + p, m_child.begin() + p + 1);
        m_child[k] = i;
    }
    for (int i = 0; i < m_nodes; ++i) {
        const int k = m_child[i];
        if (k >= m_nodes)
            m_parent[k] = i;
        else
            m_parent[k] = m_parent[k + 1] = i;
    }
}

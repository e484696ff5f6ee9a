// Maps between byte offsets in a CP932 text whose lines end in CRLF (what
// GetAllText returns, what drivers report error offsets in) and positions in the
// same text as a Qt editor holds it (UTF-16 units, one "\n" per line end).
// Built once per text, then each lookup is a binary search.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class CTextPositionMap {
public:
    explicit CTextPositionMap(std::string_view sjis);

    // Editor position of the character holding byte `offset` (the position of its
    // lead byte); an offset past the end gives the end position.
    int PositionFromOffset(size_t offset) const;
    // Byte offset where the character at editor position `pos` starts.
    size_t OffsetFromPosition(int pos) const;

    int PositionCount() const { return m_positions; }
    size_t ByteCount() const { return m_bytes; }

private:
    // Start offsets of the two-byte units that take one editor position: each
    // double-byte character and each CRLF. Everything else is one byte, one unit,
    // so the k-th such unit sits at position m_pairs[k] - k.
    std::vector<uint32_t> m_pairs;
    size_t m_bytes = 0;
    int m_positions = 0;
};

} // namespace platform

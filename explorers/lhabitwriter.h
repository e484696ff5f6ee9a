// Collects the bits of an LHA compressed stream, most significant first, and hands
// the bytes to `sink` in pieces as they fill. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CLhaBitWriter {
public:
    // Appends the low n bits of value (n from 0 to 32).
    void PutBits(int n, uint32_t value)
    {
        m_bitbuf = (m_bitbuf << n) | (value & ((uint64_t{1} << n) - 1));
        m_bitcount += n;
        while (m_bitcount >= 8) {
            m_bitcount -= 8;
            m_out.push_back(static_cast<char>((m_bitbuf >> m_bitcount) & 0xFF));
        }
        m_bitbuf &= (uint64_t{1} << m_bitcount) - 1;
        if (m_out.size() >= kOutChunk)
            Emit();
    }

    // Fills the last byte with zero bits and hands everything to the sink; the
    // decoder stops at the original length.
    void Finish();

    uint64_t Total() const { return m_out_total; }

    std::function<void(std::string_view)> sink;

private:
    static constexpr size_t kOutChunk = 1 << 16;

    void Emit();

    uint64_t m_bitbuf = 0;
    int m_bitcount = 0;
    std::string m_out;
    uint64_t m_out_total = 0;
};

// The LZSS encoder of the LHA methods: matches found through hash chains with one
// step of lazy evaluation. -lh5-, -lh6- and -lh7- (history of 8, 32 and 64 KiB,
// matches of 3 to 256 bytes) write blocks of up to 65,535 codes, each block with its
// own static Huffman tables; -lh1- (4 KiB, matches of 3 to 60 bytes) codes each
// byte or length at once with the adaptive Huffman code and each distance with a
// fixed code for its upper six bits. Bits most significant first.
//
// Streaming: Write takes the input in pieces of any size, Finish ends it; the
// compressed bytes go to `sink` as they are made. Memory is bounded by the
// history, one look-ahead piece and one block of codes. One thread at a time.
#pragma once

#include "explorers/lhabitwriter.h"
#include "explorers/lhadynamichuffman.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CLhaEncoder {
public:
    // dict_bits: 12 (-lh1-), 13 (-lh5-), 15 (-lh6-) or 16 (-lh7-).
    explicit CLhaEncoder(int dict_bits);

    void Write(const char* data, size_t size);
    void Finish();
    uint64_t CompressedSize() const { return m_bits.Total(); }

    // Where the compressed bytes go.
    void SetSink(std::function<void(std::string_view)> sink) { m_bits.sink = std::move(sink); }

private:
    static constexpr int kMaxMatch = 256;
    static constexpr int kLh1MaxMatch = 60;
    static constexpr int kThreshold = 3;
    static constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold; // 510 literal/length codes
    static constexpr int kNT = 19;
    static constexpr int kMaxBlock = 65535;
    static constexpr int kHashBits = 15;

    void Compress(bool final);
    void FindMatch(int64_t pos, int& length, int64_t& distance, int chain_limit) const;
    void Insert(int64_t pos);
    void Literal(uint8_t c);
    void Match(int length, int64_t distance);
    void FlushBlock();
    void PutBits(int n, uint32_t value) { m_bits.PutBits(n, value); }
    void PutLh1Distance(uint32_t p);
    void WritePtLen(const std::vector<uint8_t>& len, int n, int nbit, int special);
    void WriteCLen(const std::vector<uint8_t>& c_len, const std::vector<uint8_t>& t_len,
                   const std::vector<uint16_t>& t_code);
    template <class F>
    static void WalkCLen(const std::vector<uint8_t>& c_len, F&& emit);

    // Code lengths of at most 16 bits for the frequencies (at least two codes get
    // one, so the decoder's table always has two leaves), and their canonical codes.
    static void MakeLengths(std::vector<uint32_t> freq, std::vector<uint8_t>& len);
    static void MakeCodes(const std::vector<uint8_t>& len, std::vector<uint16_t>& code);

    const int m_dict_bits;
    const int64_t m_wsize;
    const int m_np;
    const int m_pbit;
    const int m_max_match;
    std::unique_ptr<CLhaDynamicHuffman> m_lh1; // -lh1- only

    std::vector<uint8_t> m_buf; // input from absolute position m_base on
    int64_t m_base = 0;
    int64_t m_pos = 0; // next position to encode
    std::vector<int64_t> m_head;
    std::vector<int64_t> m_prev;
    int64_t m_inserted = 0; // positions below this are in the hash chains

    std::vector<uint16_t> m_codes;
    std::vector<uint32_t> m_dists;
    std::vector<uint32_t> m_c_freq;
    std::vector<uint32_t> m_p_freq;

    CLhaBitWriter m_bits;
};

#include "explorers/lhaencoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>

namespace {

constexpr int kChainLimit = 128;  // candidates looked at per position
constexpr int kNiceLength = 128;  // a match this long ends the search
constexpr int kLazyLimit = 32;    // a match this long is taken without a lazy look
constexpr int kLh1DictBits = 12;
// -lh1-: literals, then the lengths 3..60 as 256..313.
constexpr int kLh1Symbols = 256 + 60 - 3 + 1;

int BitLength(uint32_t v)
{
    int n = 0;
    while (v) {
        v >>= 1;
        ++n;
    }
    return n;
}

} // namespace

CLhaEncoder::CLhaEncoder(int dict_bits)
    : m_dict_bits(dict_bits),
      m_wsize(int64_t{1} << dict_bits),
      m_np(dict_bits + 1),
      m_pbit(dict_bits + 1 > 15 ? 5 : 4),
      m_max_match(dict_bits == kLh1DictBits ? kLh1MaxMatch : kMaxMatch),
      m_head(size_t{1} << kHashBits, -1),
      m_prev(size_t{1} << dict_bits, -1),
      m_c_freq(kNC, 0),
      m_p_freq(dict_bits + 1, 0)
{
    if (dict_bits == kLh1DictBits) {
        m_lh1 = std::make_unique<CLhaDynamicHuffman>(kLh1Symbols);
    } else {
        m_codes.reserve(kMaxBlock);
        m_dists.reserve(kMaxBlock);
    }
}

void CLhaEncoder::Write(const char* data, size_t size)
{
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, 1 << 18);
        m_buf.insert(m_buf.end(), data, data + piece);
        data += piece;
        size -= piece;
        Compress(false);
    }
}

void CLhaEncoder::Finish()
{
    Compress(true);
    if (!m_codes.empty())
        FlushBlock();
    m_bits.Finish();
}

void CLhaEncoder::Insert(int64_t pos)
{
    const uint8_t* p = m_buf.data() + (pos - m_base);
    const uint32_t h = ((uint32_t{p[0]} << 10) ^ (uint32_t{p[1]} << 5) ^ p[2]) & ((1u << kHashBits) - 1);
    m_prev[pos & (m_wsize - 1)] = m_head[h];
    m_head[h] = pos;
}

void CLhaEncoder::FindMatch(int64_t pos, int& length, int64_t& distance, int chain_limit) const
{
    length = 0;
    distance = 0;
    const int64_t end = m_base + static_cast<int64_t>(m_buf.size());
    const int max_len = static_cast<int>(std::min<int64_t>(m_max_match, end - pos));
    if (max_len < kThreshold)
        return;
    const uint8_t* cur = m_buf.data() + (pos - m_base);
    const uint32_t h = ((uint32_t{cur[0]} << 10) ^ (uint32_t{cur[1]} << 5) ^ cur[2]) & ((1u << kHashBits) - 1);
    // The history the decoder keeps is m_wsize bytes; stay one short of it.
    const int64_t oldest = std::max<int64_t>(pos - (m_wsize - 1), m_base);
    int64_t cand = m_head[h];
    for (int chain = 0; cand >= oldest && cand < pos && chain < chain_limit; ++chain) {
        const uint8_t* c = m_buf.data() + (cand - m_base);
        if (c[length] == cur[length] && c[0] == cur[0] && c[1] == cur[1]) {
            int n = 0;
            while (n < max_len && c[n] == cur[n])
                ++n;
            if (n > length) {
                length = n;
                distance = pos - cand;
                if (n >= kNiceLength || n == max_len)
                    break;
            }
        }
        const int64_t next = m_prev[cand & (m_wsize - 1)];
        if (next >= cand)
            break; // the slot was reused by a newer position
        cand = next;
    }
    if (length < kThreshold)
        length = 0;
}

void CLhaEncoder::Compress(bool final)
{
    const int64_t end = m_base + static_cast<int64_t>(m_buf.size());
    // Without the final piece, keep a full match's look-ahead unread.
    const int64_t stop = final ? end : end - m_max_match - 1;
    auto insert_upto = [this, end](int64_t upto) {
        for (; m_inserted < upto && m_inserted + 2 < end; ++m_inserted)
            Insert(m_inserted);
        m_inserted = std::max(m_inserted, std::min(upto, end));
    };
    while (m_pos < stop) {
        int len = 0;
        int64_t dist = 0;
        insert_upto(m_pos);
        FindMatch(m_pos, len, dist, kChainLimit);
        if (len == 0) {
            Literal(m_buf[m_pos - m_base]);
            ++m_pos;
            continue;
        }
        if (len < kLazyLimit && m_pos + 1 < stop) {
            // One position later may give a longer match: then this byte goes alone.
            insert_upto(m_pos + 1);
            int len2 = 0;
            int64_t dist2 = 0;
            FindMatch(m_pos + 1, len2, dist2, len >= 8 ? kChainLimit / 4 : kChainLimit);
            if (len2 > len) {
                Literal(m_buf[m_pos - m_base]);
                ++m_pos;
                continue;
            }
        }
        Match(len, dist);
        m_pos += len;
    }
    // Drop history the encoder no longer needs, keeping one window behind m_pos.
    const int64_t keep_from = m_pos - m_wsize;
    if (keep_from - m_base > (int64_t{1} << 20) + m_wsize) {
        const size_t drop = static_cast<size_t>(keep_from - m_base);
        m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(drop));
        m_base = keep_from;
    }
}

void CLhaEncoder::Literal(uint8_t c)
{
    if (m_lh1) {
        m_lh1->Encode(c, m_bits);
        return;
    }
    m_codes.push_back(c);
    ++m_c_freq[c];
    if (m_codes.size() >= kMaxBlock)
        FlushBlock();
}

void CLhaEncoder::Match(int length, int64_t distance)
{
    const uint16_t code = static_cast<uint16_t>(length - kThreshold + 256);
    const uint32_t p = static_cast<uint32_t>(distance - 1);
    if (m_lh1) {
        m_lh1->Encode(code, m_bits);
        PutLh1Distance(p);
        return;
    }
    m_codes.push_back(code);
    m_dists.push_back(p);
    ++m_c_freq[code];
    ++m_p_freq[BitLength(p)];
    if (m_codes.size() >= kMaxBlock)
        FlushBlock();
}

void CLhaEncoder::MakeLengths(std::vector<uint32_t> freq, std::vector<uint8_t>& len)
{
    const int n = static_cast<int>(freq.size());
    len.assign(n, 0);
    // Two codes at least: the decoder builds its table from two leaves or more.
    int used = 0;
    for (uint32_t f : freq)
        used += f != 0;
    for (int i = 0; i < n && used < 2; ++i) {
        if (freq[i] == 0) {
            freq[i] = 1;
            ++used;
        }
    }
    // Huffman lengths through a heap of (frequency, node).
    struct Node {
        uint64_t freq;
        int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (int i = 0; i < n; ++i) {
        if (freq[i]) {
            nodes.push_back({freq[i], -1, i});
            heap.push({freq[i], static_cast<int>(nodes.size()) - 1});
        }
    }
    while (heap.size() > 1) {
        const Item a = heap.top();
        heap.pop();
        const Item b = heap.top();
        heap.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        heap.push({a.first + b.first, static_cast<int>(nodes.size()) - 1});
    }
    std::vector<int> depth(nodes.size(), 0);
    int count[64] = {};
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
        if (nodes[i].left >= 0) {
            depth[nodes[i].left] = depth[i] + 1;
            depth[nodes[i].right] = depth[i] + 1;
        } else {
            ++count[std::min(depth[i], 63)];
        }
    }
    // Lengths over 16 are folded to 16 and the code made complete again.
    for (int i = 17; i < 64; ++i) {
        count[16] += count[i];
        count[i] = 0;
    }
    uint32_t total = 0;
    for (int i = 1; i <= 16; ++i)
        total += static_cast<uint32_t>(count[i]) << (16 - i);
    while (total > (1u << 16)) {
        --count[16];
        for (int i = 15; i > 0; --i) {
            if (count[i]) {
                --count[i];
                count[i + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The most frequent symbols get the shortest codes.
    std::vector<int> order;
    for (int i = 0; i < n; ++i) {
        if (freq[i])
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&freq](int a, int b) { return freq[a] > freq[b]; });
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int c = 0; c < count[l]; ++c)
            len[order[k++]] = static_cast<uint8_t>(l);
    }
}

void CLhaEncoder::MakeCodes(const std::vector<uint8_t>& len, std::vector<uint16_t>& code)
{
    uint32_t count[18] = {}, start[18] = {};
    for (uint8_t l : len)
        ++count[l];
    count[0] = 0;
    for (int i = 1; i <= 16; ++i)
        start[i + 1] = (start[i] + count[i]) << 1;
    code.assign(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i) {
        if (len[i])
            code[i] = static_cast<uint16_t>(start[len[i]]++);
    }
}

// -lh1- distances (less one, 12 bits): the upper six bits by a fixed code of 3 to
// 8 bits, shorter for the nearer ones, then the lower six bits as they are.
void CLhaEncoder::PutLh1Distance(uint32_t p)
{
    // How many of the 64 upper values get each length from 3 bits on; the codes
    // are canonical, in the order of the values.
    static const struct Table {
        uint8_t len[64];
        uint8_t code[64];
        Table()
        {
            static const int count[] = {1, 3, 8, 12, 24, 16};
            int v = 0;
            uint32_t next = 0;
            for (int l = 0; l < 6; ++l) {
                for (int i = 0; i < count[l]; ++i, ++v, ++next) {
                    len[v] = static_cast<uint8_t>(l + 3);
                    code[v] = static_cast<uint8_t>(next);
                }
                next <<= 1;
            }
        }
    } table;
    const uint32_t upper = p >> 6;
    PutBits(table.len[upper], table.code[upper]);
    PutBits(6, p & 0x3F);
}

void CLhaEncoder::WritePtLen(const std::vector<uint8_t>& len, int n, int nbit, int special)
{
    while (n > 0 && len[n - 1] == 0)
        --n;
    PutBits(nbit, static_cast<uint32_t>(n));
    int i = 0;
    while (i < n) {
        const int k = len[i++];
        if (k <= 6)
            PutBits(3, static_cast<uint32_t>(k));
        else
            PutBits(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            while (i < 6 && len[i] == 0)
                ++i;
            PutBits(2, static_cast<uint32_t>((i - 3) & 3));
        }
    }
}

// Walks the code lengths as they are written: each length-code symbol with the extra
// bits that follow it (a run of zeros is one or two symbols plus a count).
template <class F>
void CLhaEncoder::WalkCLen(const std::vector<uint8_t>& c_len, F&& emit)
{
    int n = kNC;
    while (n > 0 && c_len[n - 1] == 0)
        --n;
    int i = 0;
    while (i < n) {
        const int k = c_len[i++];
        if (k != 0) {
            emit(k + 2, 0, 0u);
            continue;
        }
        int count = 1;
        while (i < n && c_len[i] == 0) {
            ++i;
            ++count;
        }
        if (count <= 2) {
            for (int j = 0; j < count; ++j)
                emit(0, 0, 0u);
        } else if (count <= 18) {
            emit(1, 4, static_cast<uint32_t>(count - 3));
        } else if (count == 19) {
            emit(0, 0, 0u);
            emit(1, 4, 15u);
        } else {
            emit(2, 9, static_cast<uint32_t>(count - 20));
        }
    }
}

void CLhaEncoder::WriteCLen(const std::vector<uint8_t>& c_len, const std::vector<uint8_t>& t_len,
                            const std::vector<uint16_t>& t_code)
{
    int n = kNC;
    while (n > 0 && c_len[n - 1] == 0)
        --n;
    PutBits(9, static_cast<uint32_t>(n));
    WalkCLen(c_len, [&](int symbol, int extra_bits, uint32_t extra) {
        PutBits(t_len[symbol], t_code[symbol]);
        if (extra_bits)
            PutBits(extra_bits, extra);
    });
}

void CLhaEncoder::FlushBlock()
{
    std::vector<uint8_t> c_len, p_len, t_len;
    std::vector<uint16_t> c_code, p_code, t_code;
    MakeLengths(m_c_freq, c_len);
    MakeCodes(c_len, c_code);

    // The frequencies of the code-length codes, counted as WriteCLen writes them.
    std::vector<uint32_t> t_freq(kNT, 0);
    WalkCLen(c_len, [&t_freq](int symbol, int, uint32_t) { ++t_freq[symbol]; });
    MakeLengths(t_freq, t_len);
    MakeCodes(t_len, t_code);
    MakeLengths(m_p_freq, p_len);
    MakeCodes(p_len, p_code);

    PutBits(16, static_cast<uint32_t>(m_codes.size()));
    WritePtLen(t_len, kNT, 5, 3);
    WriteCLen(c_len, t_len, t_code);
    WritePtLen(p_len, m_np, m_pbit, -1);
    size_t d = 0;
    for (uint16_t c : m_codes) {
        PutBits(c_len[c], c_code[c]);
        if (c >= 256) {
            const uint32_t p = m_dists[d++];
            const int bits = BitLength(p);
            PutBits(p_len[bits], p_code[bits]);
            if (bits > 1)
                PutBits(bits - 1, p);
        }
    }
    m_codes.clear();
    m_dists.clear();
    std::fill(m_c_freq.begin(), m_c_freq.end(), 0);
    std::fill(m_p_freq.begin(), m_p_freq.end(), 0);
}

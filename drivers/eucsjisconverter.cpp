#include "drivers/eucsjisconverter.h"

#include "platform/sjistext.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Classes of the intermediate code.
enum : uint8_t {
    kAscii = 0,     // ASCII byte or the "?" replacement
    kC1 = 1,        // EUC-JP single byte 0x80-0x9F other than SS2 and SS3
    kKana = 2,      // half-width katakana 0xA1-0xDF
    kJis0208 = 3,   // row and cell, 7-bit each, row in the high byte
    kJis0212 = 4,   // as kJis0208
    kSjisExt = 5,   // Shift-JIS lead bytes 0xF0-0xFC, rows counted from 0x21 again
};

struct Code {
    uint8_t cls;
    uint16_t value;
};

constexpr Code kQuestion{kAscii, '?'};
constexpr Code kGeta{kJis0208, 0x222E};

constexpr uint8_t kSs2 = 0x8E;
constexpr uint8_t kSs3 = 0x8F;

struct Table {
    const CEucSjisConverter::CodeMapping* rows;
    size_t count;
};

uint8_t RowOf(const Code& c) { return static_cast<uint8_t>(c.value >> 8); }

bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Replaces c by the table's target when its value is one of the table's keys.
bool Lookup(const Table& table, Code& c)
{
    const auto* first = table.rows;
    const auto* last = table.rows + table.count;
    if (c.value < first->from_value || c.value > (last - 1)->from_value)
        return false;
    const auto* row = std::lower_bound(first, last, c.value,
        [](const CEucSjisConverter::CodeMapping& m, uint16_t v) { return m.from_value < v; });
    if (row == last || row->from_value != c.value)
        return false;
    c = Code{row->to_class, row->to_value};
    return true;
}

size_t InputLength(const char* text, int length)
{
    if (!text)
        return 0;
    if (length == CEucSjisConverter::kNulTerminated)
        return std::strlen(text);
    return length < 0 ? 0 : static_cast<size_t>(length);
}

// ---- EUC-JP -> intermediate -> Shift-JIS ----

// One EUC-JP character; *used never exceeds avail.
Code ReadEuc(const uint8_t* p, size_t avail, size_t* used)
{
    const uint8_t b = p[0];
    if (b < 0x80) {
        *used = 1;
        return Code{kAscii, b};
    }
    // A broken sequence consumes its first byte and the non-ASCII bytes after it
    // that belong to it; an ASCII byte (a quote, say) is read again on its own and
    // never swallowed.
    auto brokenLength = [&](size_t length) {
        size_t n = 1;
        while (n < length && n < avail && p[n] >= 0x80) ++n;
        return n;
    };
    if (b == kSs2) {
        // Only half-width katakana may follow SS2: anything else would put a stray
        // Shift-JIS lead byte into the output and spoil the next character.
        if (avail < 2 || p[1] < 0xA1 || p[1] > 0xDF) {
            *used = brokenLength(2);
            return kQuestion;
        }
        *used = 2;
        return Code{kKana, p[1]};
    }
    if (b == kSs3) {
        if (avail < 3 || !IsEucByte(p[1]) || !IsEucByte(p[2])) {
            *used = brokenLength(3);
            return kGeta;
        }
        *used = 3;
        return Code{kJis0212, static_cast<uint16_t>((p[1] - 0x80) << 8 | (p[2] - 0x80))};
    }
    if (b < 0xA0) {
        *used = 1;
        return Code{kC1, b};
    }
    if (avail < 2 || !IsEucByte(b) || !IsEucByte(p[1])) {
        *used = brokenLength(2);
        return kGeta;
    }
    *used = 2;
    return Code{kJis0208, static_cast<uint16_t>((b - 0x80) << 8 | (p[1] - 0x80))};
}

// Rows 0x75-0x7E of both JIS sets carry the Shift-JIS user-defined area; other
// JIS X 0212 characters may be IBM extension characters.
Code EucToSjisCode(Code c, const Table& jis0212_to_ibm)
{
    const uint8_t row = RowOf(c);
    if (c.cls == kJis0208 && row >= 0x75)
        return Code{kSjisExt, static_cast<uint16_t>(c.value - 0x5400)};
    if (c.cls == kJis0212 && row >= 0x75)
        return Code{kSjisExt, static_cast<uint16_t>(c.value - 0x4A00)};
    if (c.cls == kJis0212)
        Lookup(jis0212_to_ibm, c);
    return c;
}

// Shift-JIS trail byte for a cell, by the parity of its row.
uint8_t SjisTrail(uint8_t row, uint8_t cell)
{
    if (row & 1)
        return static_cast<uint8_t>(cell + (cell < 0x60 ? 0x1F : 0x20));
    return static_cast<uint8_t>(cell + 0x7E);
}

void WriteSjis(const Code& c, std::string& out)
{
    const uint8_t row = RowOf(c);
    const uint8_t cell = static_cast<uint8_t>(c.value & 0xFF);
    switch (c.cls) {
    case kAscii:
        out += static_cast<char>(c.value);
        return;
    case kKana:
        out += static_cast<char>(c.value);
        return;
    case kJis0208:
        out += static_cast<char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
        out += static_cast<char>(SjisTrail(row, cell));
        return;
    case kSjisExt:
        out += static_cast<char>(0xF0 + (row - 0x21) / 2);
        out += static_cast<char>(SjisTrail(row, cell));
        return;
    case kJis0212:
        WriteSjis(kGeta, out);
        return;
    default:
        out += '?';
        return;
    }
}

// ---- Shift-JIS -> intermediate -> EUC-JP ----

// Row and cell of a double-byte code; lead bytes from 0xF0 count from row 0x21 again.
uint16_t SjisRowCell(uint8_t lead, uint8_t trail)
{
    int row;
    if (lead >= 0xF0)
        row = (lead - 0xF0) * 2 + 0x21;
    else
        row = (lead - (lead <= 0x9F ? 0x70 : 0xB0)) * 2 - 1;
    int cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x7E;
    } else {
        cell = trail - (trail > 0x7F ? 0x20 : 0x1F);
    }
    return static_cast<uint16_t>(row << 8 | cell);
}

// One Shift-JIS character; *used never exceeds avail.
Code ReadSjis(const uint8_t* p, size_t avail, size_t* used)
{
    const uint8_t b = p[0];
    *used = 1;
    if (b < 0x80)
        return Code{kAscii, b};
    if (b >= 0xA1 && b <= 0xDF)
        return Code{kKana, b};
    if (!platform::IsLeadByte(b))
        return kQuestion;
    // A lead byte without a trail never takes an ASCII byte with it (see ReadEuc).
    if (avail < 2 || !platform::IsTrailByte(p[1])) {
        *used = avail >= 2 && p[1] >= 0x80 ? 2 : 1;
        return kGeta;
    }
    *used = 2;
    return Code{b >= 0xF0 ? kSjisExt : kJis0208, SjisRowCell(b, p[1])};
}

// NEC-selected and IBM extension characters go to their JIS counterparts; the
// user-defined rows to JIS rows 0x75-0x7E; rows without characters to the geta mark.
Code SjisToEucCode(Code c, const Table& nec_to_jis, const Table& ibm_to_jis)
{
    const uint8_t row = RowOf(c);
    if (c.cls == kJis0208) {
        if (row >= 0x79 && row <= 0x7C)
            Lookup(nec_to_jis, c);
        else if (row >= 0x75)
            return kGeta;
        return c;
    }
    if (c.cls == kSjisExt) {
        if (row <= 0x2A)
            return Code{kJis0208, static_cast<uint16_t>(c.value + 0x5400)};
        if (row <= 0x34)
            return Code{kJis0212, static_cast<uint16_t>(c.value + 0x4A00)};
        if (row <= 0x39)
            Lookup(ibm_to_jis, c);
    }
    return c;
}

void WriteEuc(const Code& c, std::string& out)
{
    const uint8_t row = RowOf(c);
    const uint8_t cell = static_cast<uint8_t>(c.value & 0xFF);
    switch (c.cls) {
    case kAscii:
        out += static_cast<char>(c.value);
        return;
    case kC1:
        out += (c.value == kSs2 || c.value == kSs3) ? '?' : static_cast<char>(c.value);
        return;
    case kKana:
        if (c.value >= 0xA1 && c.value <= 0xFE) {
            out += static_cast<char>(kSs2);
            out += static_cast<char>(c.value);
        } else {
            out += '?';
        }
        return;
    case kJis0212:
        out += static_cast<char>(kSs3);
        [[fallthrough]];
    case kJis0208:
        out += static_cast<char>(row + 0x80);
        out += static_cast<char>(cell + 0x80);
        return;
    case kSjisExt:
        WriteEuc(kGeta, out);
        return;
    default:
        out += '?';
        return;
    }
}

} // namespace

std::string CEucSjisConverter::EucToSjis(const char* euc, int length) const
{
    return EucToSjis(std::string_view(euc ? euc : "", InputLength(euc, length)));
}

std::string CEucSjisConverter::SjisToEuc(const char* sjis, int length) const
{
    return SjisToEuc(std::string_view(sjis ? sjis : "", InputLength(sjis, length)));
}

// The output grows as needed, so no character is ever cut off for lack of room.
std::string CEucSjisConverter::EucToSjis(std::string_view euc) const
{
    const Table jis0212_to_ibm{kJis0212ToIbm, std::size(kJis0212ToIbm)};
    const auto* p = reinterpret_cast<const uint8_t*>(euc.data());
    std::string out;
    out.reserve(euc.size() + 1);
    for (size_t i = 0, used = 0; i < euc.size(); i += used)
        WriteSjis(EucToSjisCode(ReadEuc(p + i, euc.size() - i, &used), jis0212_to_ibm), out);
    return out;
}

std::string CEucSjisConverter::SjisToEuc(std::string_view sjis) const
{
    const Table nec_to_jis{kNecIbmToJis, std::size(kNecIbmToJis)};
    const Table ibm_to_jis{kIbmToJis, std::size(kIbmToJis)};
    const auto* p = reinterpret_cast<const uint8_t*>(sjis.data());
    std::string out;
    out.reserve(2 * sjis.size() + 1);
    for (size_t i = 0, used = 0; i < sjis.size(); i += used)
        WriteEuc(SjisToEucCode(ReadSjis(p + i, sjis.size() - i, &used), nec_to_jis, ibm_to_jis), out);
    return out;
}

// The EUC converter both ways, over any bytes. The ASCII bytes the scanners see in
// the Shift-JIS text (those CharLength reads as characters of their own) are exactly
// the ASCII bytes of its EUC form, in order, so a quote or semicolon means the same to
// the program and to the server (a "?" aside, which also stands for a byte that means
// nothing); the same holds for Shift-JIS made from EUC. A text
// converted to EUC and back converts to the same EUC again. The length forms agree.
#include "drivers/eucsjisconverter.h"
#include "fuzz/fuzzcheck.h"
#include "platform/sjistext.h"

#include <string>

namespace {

// The single ASCII characters of a Shift-JIS text as the scanners cut it. A "?"
// is left out on both sides: it is also what a byte that means nothing becomes.
std::string ScannedAscii(std::string_view sjis)
{
    std::string out;
    for (size_t i = 0; i < sjis.size();) {
        const size_t n = platform::CharLength(sjis, i);
        if (n == 1 && static_cast<unsigned char>(sjis[i]) < 0x80 && sjis[i] != '?')
            out += sjis[i];
        i += n;
    }
    return out;
}

// EUC-JP bytes below 0x80 are always characters of their own.
std::string EucAscii(std::string_view euc)
{
    std::string out;
    for (char c : euc)
        if (static_cast<unsigned char>(c) < 0x80 && c != '?')
            out += c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = FuzzText(data, size);
    const CEucSjisConverter conv;

    const std::string euc = conv.SjisToEuc(input);
    FUZZ_CHECK(conv.SjisToEuc(input.data(), int(size)) == euc);
    FUZZ_CHECK(EucAscii(euc) == ScannedAscii(input));
    FUZZ_CHECK(conv.SjisToEuc(conv.EucToSjis(euc)) == euc);

    const std::string sjis = conv.EucToSjis(input);
    FUZZ_CHECK(conv.EucToSjis(input.data(), int(size)) == sjis);
    FUZZ_CHECK(ScannedAscii(sjis) == EucAscii(input));
    FUZZ_CHECK(conv.EucToSjis(conv.SjisToEuc(sjis)) == sjis);

    // Up to the first NUL, as a C string.
    const std::string cstr(input.substr(0, input.find('\0')));
    FUZZ_CHECK(conv.SjisToEuc(cstr.c_str(), CEucSjisConverter::kNulTerminated) == conv.SjisToEuc(cstr));
    FUZZ_CHECK(conv.EucToSjis(cstr.c_str(), CEucSjisConverter::kNulTerminated) == conv.EucToSjis(cstr));
    return 0;
}

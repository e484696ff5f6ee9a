// Text conversion between the program's Shift-JIS and EUC-JP.
//
// The Shift-JIS side is code page 932 with the NEC and IBM extension characters and
// the user-defined area; the EUC-JP side is JIS X 0208, half-width katakana by SS2
// and JIS X 0212 by SS3. The PostgreSQL driver owns one and passes every statement
// out and every text back through it while its EUC conversion is on.
//
// The class holds no state, so any thread may call it at any time. Every character
// goes through an intermediate (class, value) code; a byte that means nothing
// becomes "?", a character without a counterpart becomes the geta mark. The input
// is never read past its given length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CEucSjisConverter {
public:
    // Length that stands for "up to the terminating NUL".
    static constexpr int kNulTerminated = -3;

    // One row of the code tables (generated into eucsjistables.cpp).
    struct CodeMapping {
        uint8_t from_class;
        uint16_t from_value;
        uint8_t to_class;
        uint16_t to_value;
    };

    CEucSjisConverter() = default;
    virtual ~CEucSjisConverter() = default;

    // length: the number of input bytes, or kNulTerminated. A null input is empty text.
    std::string EucToSjis(const char* euc, int length) const;
    std::string SjisToEuc(const char* sjis, int length) const;

    std::string EucToSjis(std::string_view euc) const;
    std::string SjisToEuc(std::string_view sjis) const;

private:
    static const CodeMapping kIbmToJis[388];
    static const CodeMapping kNecIbmToJis[374];
    static const CodeMapping kJis0212ToIbm[386];
};

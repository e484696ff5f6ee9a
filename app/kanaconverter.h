// The editor's text conversions on internal text (CP932): upper and lower case,
// full and half width (half-width katakana with their voiced-sound marks
// included: ｶﾞ <-> ガ), hiragana and katakana.
//
// Each character is converted on its own; a character that has no converted
// form in CP932 (ヴ has no hiragana there) and every character a conversion
// does not touch keeps its bytes. Stateless apart from a shared cache of
// character codes; safe from any thread.
#pragma once

#include <string>
#include <string_view>

class CKanaConverter {
public:
    enum Mode : int {
        UPPERCASE = 0,
        LOWERCASE = 1,
        FULLWIDTH = 2,
        HALFWIDTH = 3,
        HIRAGANA = 4,
        KATAKANA = 5,
    };

    CKanaConverter() = default;
    virtual ~CKanaConverter() = default;

    static std::string Convert(std::string_view sjis, Mode mode);
};

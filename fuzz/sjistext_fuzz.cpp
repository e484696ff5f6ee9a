// CP932 text through Qt and back. Any bytes come back from ToQt/FromQt as they were
// (bytes that are no character travel as U+DC00 + byte); text is clean exactly when
// no byte had to travel that way, and then the table decoding agrees with iconv's
// UTF-8 conversion both ways. Any bytes give valid UTF-8 through ToUtf8, and any
// text without a NUL gives clean CP932 through FromUtf8. The input read as UTF-16
// gives, through FromQt, bytes that keep the same round trip.
#include "fuzz/fuzzcheck.h"
#include "platform/sjistext.h"

#include <string>

namespace {

void CheckBytes(std::string_view sjis)
{
    const QString qt = platform::ToQt(sjis);
    FUZZ_CHECK(platform::FromQt(qt) == sjis);
    bool kept = false;
    for (QChar c : qt)
        kept = kept || (c.unicode() >= 0xDC00 && c.unicode() <= 0xDCFF);
    const bool clean = platform::IsCleanSjis(sjis);
    FUZZ_CHECK(clean == !kept);
    if (clean) {
        const std::string utf8 = platform::ToUtf8(sjis);
        FUZZ_CHECK(qt.toUtf8().toStdString() == utf8);
        FUZZ_CHECK(platform::FromUtf8(utf8) == sjis);
    }
    // CR LF line ends: every LF of the text gets its CR, nothing else changes.
    std::string crlf;
    for (QChar c : qt) {
        if (c == u'\n' || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            crlf += "\r\n";
        else
            crlf += platform::FromQt(QString(c));
    }
    FUZZ_CHECK(platform::FromQtCrLf(qt) == crlf);

    const std::string utf8 = platform::ToUtf8(sjis);
    FUZZ_CHECK(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8().toStdString() == utf8);
    if (sjis.find('\0') == std::string_view::npos)
        FUZZ_CHECK(platform::IsCleanSjis(platform::FromUtf8(sjis)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sjis = FuzzText(data, size);
    CheckBytes(sjis);
    const QString utf16 = QString::fromUtf16(reinterpret_cast<const char16_t*>(sjis.data()),
                                             static_cast<qsizetype>(size / 2));
    CheckBytes(platform::FromQt(utf16));
    return 0;
}

// The editor position map over any bytes: positions rise with offsets and stay in
// range, each position maps to the start of its character and back, and the map
// agrees with what the editor holds, ToQt of the text with each CR LF as one "\n",
// and with the scanners' CharLength on every double-byte character.
#include "fuzz/fuzzcheck.h"
#include "platform/sjistext.h"
#include "platform/textpositionmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = FuzzText(data, size);
    const platform::CTextPositionMap map(text);
    QString editor = platform::ToQt(text);
    editor.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FUZZ_CHECK(map.ByteCount() == size);
    FUZZ_CHECK(map.PositionCount() == editor.size());

    int last = 0;
    for (size_t offset = 0; offset <= size + 1; ++offset) {
        const int pos = map.PositionFromOffset(offset);
        FUZZ_CHECK(pos >= last && pos <= map.PositionCount());
        FUZZ_CHECK(map.OffsetFromPosition(pos) <= offset || offset > size);
        last = pos;
    }
    for (int pos = -1; pos <= map.PositionCount() + 1; ++pos) {
        const size_t offset = map.OffsetFromPosition(pos);
        FUZZ_CHECK(offset <= size);
        const int inRange = std::max(0, std::min(pos, map.PositionCount()));
        FUZZ_CHECK(map.PositionFromOffset(offset) == inRange);
        if (pos < 0 || pos >= map.PositionCount())
            continue;
        // The bytes of this position are the editor's character there.
        const size_t next = map.OffsetFromPosition(pos + 1);
        FUZZ_CHECK(next > offset && next - offset <= 2);
        QString one = platform::ToQt(text.substr(offset, next - offset));
        one.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FUZZ_CHECK(one.size() == 1 && one[0] == editor[pos]);
        // A character of the editor is one character to the statement scanners too.
        if (next - offset == 2 && text[offset] != '\r')
            FUZZ_CHECK(platform::CharLength(text, offset) == 2);
    }
    return 0;
}

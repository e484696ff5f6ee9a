// The colouring of coloured insertion and the word finder, over any text and word
// lists. The input's first line gives the five keyword lists (cut at "|"), the rest
// is the text. The runs together are the text with its line ends as "\n", no run is
// empty (but the one of an empty text), and a run never ends inside a double-byte
// character. The RTF form is one group. A word found around any caret position (a
// character boundary) is the piece of the line between its bounds, and starts at a
// character boundary.
#include "app/sqlkeywordtable.h"
#include "app/syntaxcoloreditor.h"
#include "fuzz/fuzzcheck.h"
#include "platform/sjistext.h"

#include <algorithm>
#include <string>

namespace {

bool AtBoundary(std::string_view text, size_t index)
{
    size_t i = 0;
    while (i < index)
        i += platform::CharLength(text, i);
    return i == index;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = FuzzText(data, size);
    const size_t eol = input.find('\n');
    // Lists are set once per editor; a short line keeps each run fast.
    const std::string_view lists = eol == std::string_view::npos ? std::string_view() : input.substr(0, std::min<size_t>(eol, 96));
    const std::string_view text = eol == std::string_view::npos ? input : input.substr(eol + 1);

    CSqlKeywordTable table;
    size_t from = 0;
    for (int i = 1; i < CSqlKeywordTable::kClassCount && from <= lists.size(); ++i) {
        const size_t bar = std::min(lists.find('|', from), lists.size());
        table.SetKeywordList(i, lists.substr(from, bar - from));
        from = bar + 1;
    }

    std::string lines(text);
    for (size_t p = 0; (p = lines.find("\r\n", p)) != std::string::npos;)
        lines.erase(p, 1);
    std::replace(lines.begin(), lines.end(), '\r', '\n');

    const std::vector<CSyntaxColorEditor::Run> runs = CSyntaxColorEditor::BuildRuns(table, text);
    FUZZ_CHECK(!runs.empty());
    std::string joined;
    for (const CSyntaxColorEditor::Run& run : runs) {
        FUZZ_CHECK(run.color_class >= 0 && run.color_class < CSqlKeywordTable::kClassCount);
        FUZZ_CHECK(!run.text.empty() || runs.size() == 1);
        FUZZ_CHECK(AtBoundary(lines, joined.size()));
        joined += run.text;
    }
    FUZZ_CHECK(joined == lines);

    const std::string rtf = CSyntaxColorEditor::BuildRtf(table, text, true);
    FUZZ_CHECK(rtf.size() >= 2 && rtf.front() == '{' && rtf.back() == '}');

    const std::string upper = CSqlKeywordTable::UpperCase(text);
    FUZZ_CHECK(upper.size() == text.size());

    // The word finder over the first line of the text (its first 64 bytes: each call
    // scans the line), at every position.
    const std::string_view line = text.substr(0, std::min({text.find('\n'), text.size(), size_t(64)}));
    for (int pos = 0; pos <= int(line.size()); pos += int(pos < int(line.size()) ? platform::CharLength(line, pos) : 1))
        for (int mode : {CSyntaxColorEditor::EXTRACT_WHOLE, CSyntaxColorEditor::EXTRACT_AFTER,
                         CSyntaxColorEditor::EXTRACT_BEFORE}) {
            int start = -1, end = -1;
            const std::string word = CSyntaxColorEditor::ExtractWord(line, pos, mode, start, end);
            FUZZ_CHECK(start >= 0 && start <= end && size_t(end) <= line.size());
            FUZZ_CHECK(word == line.substr(size_t(start), size_t(end - start)));
            FUZZ_CHECK(word.empty() || AtBoundary(line, size_t(start)));
        }
    return 0;
}

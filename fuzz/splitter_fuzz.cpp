// The statement splitter, with and without the PostgreSQL forms: the pieces and the
// semicolons that ended them are the whole input, and each piece read again alone is
// that one piece (every cut stands where no literal, comment or body is open).
#include "app/statementsplitter.h"
#include "fuzz/fuzzcheck.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(std::string_view text, bool postgres)
{
    CStatementSplitter splitter(text, postgres);
    std::vector<std::string> pieces;
    std::string piece;
    while (splitter.Next(piece)) {
        pieces.push_back(piece);
        FUZZ_CHECK(pieces.size() <= text.size() + 1);
    }
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = FuzzText(data, size);
    for (bool postgres : {false, true}) {
        const std::vector<std::string> pieces = Split(text, postgres);
        FUZZ_CHECK(!pieces.empty());
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i)
            joined += (i ? ";" : "") + pieces[i];
        FUZZ_CHECK(joined == text);
        for (const std::string& piece : pieces)
            FUZZ_CHECK(Split(piece, postgres) == std::vector<std::string>{piece});
    }
    return 0;
}

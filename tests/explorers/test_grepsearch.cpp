// The GREP search without its window: masks, the per-line match rules for Shift-JIS
// text, line numbering across line-break kinds and read blocks, what is skipped and
// what is reported in red.
#include "explorers/filenamefilter.h"
#include "explorers/grepsearcher.h"
#include "grepfixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace {

struct MaskCase {
    const char* mask;
    const char* name;
    bool match;
};

TEST(FileNameFilter, MatchesByPatternTable)
{
    // "*.*" needs a real dot, so "Makefile" fails. Blanks around a mask and beside the bar don't
    // count. In "a*b*c" against "aXbYbZc" the second star has to run past a further b and take
    // "YbZ". The last two rows work because "ア" ends in 41, the code of "A", and "表" in 5C, the
    // code of the backslash.
    const MaskCase cases[] = {
        {"*.*", "Makefile", false},
        {"*.*", "a.sql", true},
        {"*.sql | *.txt", "notes.txt", true},
        {" *.sql|*.txt ", "Q.SQL", true},
        {"*.sql | *.txt", "run.log", false},
        {"readme.TXT", "README.txt", true},
        {"readme.txt", "xreadme.txt", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*", "", true},
        // Only single-byte letters fold: "ア" (83 41) is not "ヂ" (83 61).
        {"ア.txt", "ヂ.txt", false},
        {"ア.TXT", "ア.txt", true},
        // A pattern character never meets a trail byte.
        {"*A*", "ア.sql", false},
        {"*\\*", "表.txt", false},
    };
    for (const MaskCase& c : cases) {
        // A new filter for each row, so that no mask added for an earlier row can take part in the
        // match.
        CFileNameFilter filter;
        filter.Add(c.mask);
        EXPECT_EQ(filter.Match(c.name), c.match) << c.mask << " / " << c.name;
    }
}

struct LineCase {
    const char* line;
    const char* word;   // as typed
    bool case_sensitive;
    bool whole_word;
    // Byte offset and byte length of each occurrence, not character counts: "ソ" in "xソy" is {1,
    // 2}. Empty means the line doesn't match.
    std::vector<std::pair<size_t, size_t>> marks;
};

TEST(GrepSearcher, FindsOccurrencesByCharacterAndWordRules)
{
    // With whole_word set, both ends of an occurrence must meet a separator or the end of the
    // line. In "a,a a" the comma, the blank and the line's ends all serve, which gives hits at 0,
    // 2 and 4.
    const LineCase cases[] = {
        {"ORDER BY x", "ORDER", true, true, {{0, 5}}},
        {"x ORDER", "ORDER", true, true, {{2, 5}}},
        {"ORDERS", "ORDER", true, true, {}},
        {"ORDERS", "ORDER", true, false, {{0, 5}}},
        {"select * from t", "SELECT", false, false, {{0, 6}}},
        {"select * from t", "SELECT", true, false, {}},
        {"a,a a", "a", false, true, {{0, 1}, {2, 1}, {4, 1}}},
        {"ヂ", "ア", false, false, {}},        // folding leaves trail bytes alone
        {"ア", "A", false, false, {}},         // no match on a trail byte
        {"ア", "A", true, false, {}},
        {"xソy", "ソ", true, false, {{1, 2}}},  // 0x5C trail byte
        {"表ソ", "\\", true, false, {}},
        {"ソA", "A", true, true, {}},          // a double-byte character is no separator
        {"(A)", "A", true, true, {{1, 1}}},
    };
    for (const LineCase& c : cases) {
        std::string line = c.line, word = c.word;
        // FindInLine has no case flag, so ignoring case means folding both the line and the word
        // before the call. The temporary copies keep the source apart from the string being
        // written.
        if (!c.case_sensitive) {
            CGrepSearcher::FoldCase(std::string(c.line), line);
            CGrepSearcher::FoldCase(std::string(c.word), word);
        }
        std::vector<std::pair<size_t, size_t>> marks;
        CGrepSearcher::FindInLine(line, word, c.whole_word, marks);
        EXPECT_EQ(marks, c.marks) << c.line << " / " << c.word;
    }
}

// Runs a search over a tree and collects what it reports.
struct Outcome {
    CGrepSearcher::Result result = CGrepSearcher::kError;
    std::vector<CGrepHit> hits;
    std::vector<std::pair<std::string, int>> errors;
    // Counts calls of on_hits, not hits; one call can bring many.
    size_t batches = 0;
};

// Runs one whole search and returns what its callbacks gathered. They write to the local Outcome
// through a reference, so Run must have ended before it is returned.
Outcome Search(const TempTree& tree, const std::string& word, bool case_sensitive = true,
               const std::string& mask = "*", std::function<int(const std::string&)> opener = {})
{
    CGrepSearcher::Params p;
    p.fs_folder = tree.Fs();
    p.folder = "/root/";
    p.mask = mask;
    p.word = word;
    // The searcher is given the word already folded when case is ignored; folding it is the
    // caller's part.
    if (!case_sensitive)
        CGrepSearcher::FoldCase(std::string(word), p.word);
    p.case_sensitive = case_sensitive;
    CGrepSearcher searcher(p);
    Outcome out;
    searcher.on_hits = [&out](std::vector<CGrepHit>&& batch) {
        ++out.batches;
        for (CGrepHit& h : batch)
            out.hits.push_back(std::move(h));
    };
    searcher.on_error = [&out](const char* text, int code) { out.errors.emplace_back(text, code); };
    // An empty opener is not assigned, since that would replace the searcher's own way of opening
    // files with a function that can't be called.
    if (opener)
        searcher.open_file = opener;
    std::atomic<bool> cancel{false};
    out.result = searcher.Run(cancel);
    return out;
}

TEST(GrepSearcher, NumbersLinesOfEveryBreakKind)
{
    TempTree tree;
    tree.Write("crlf.txt", "a\r\n\r\nb\r\n\r\nHIT\r\n");
    tree.Write("cr.txt", "a\r\rHIT\rb");
    tree.Write("lf.txt", "\n\n\n\nx HIT\n");
    tree.Write("mixed.txt", "a\r\nb\rc\nHIT");
    const Outcome out = Search(tree, "HIT");
    ASSERT_EQ(out.result, CGrepSearcher::kDone);
    ASSERT_EQ(out.hits.size(), 4u);
    EXPECT_EQ(out.hits[0].display, "cr.txt");
    EXPECT_EQ(out.hits[0].line, 3u);
    EXPECT_EQ(out.hits[0].text, "HIT");
    EXPECT_EQ(out.hits[1].display, "crlf.txt");
    EXPECT_EQ(out.hits[1].line, 5u);
    EXPECT_EQ(out.hits[2].line, 5u);
    EXPECT_EQ(out.hits[2].text, "x HIT");
    EXPECT_EQ(out.hits[3].line, 4u);
}

TEST(GrepSearcher, LinesAcrossReadBlocksKeepTheirNumbers)
{
    // A "\r\n" split by the block boundary is one break, and a hit straddling the
    // boundary is found whole.
    TempTree tree;
    std::string first(CGrepSearcher::kBlockSize - 1, 'x');
    first += "\r\nline2\r\n";
    // With B for the block size, 15 bytes past the first block come before the z's, which then end
    // at 2B - 5. After the blank, TOKEN starts at 2B - 4, so its "N" is the first byte of the
    // third block.
    tree.Write("big.txt", first + "TOKEN\r\n" + std::string(CGrepSearcher::kBlockSize - 20, 'z') + " TOKEN end\n");
    const Outcome out = Search(tree, "TOKEN");
    ASSERT_EQ(out.hits.size(), 2u);
    EXPECT_EQ(out.hits[0].line, 3u);
    EXPECT_EQ(out.hits[1].line, 4u);
    EXPECT_EQ(out.hits[1].marks.size(), 1u);
}

TEST(GrepSearcher, CaseFoldedHitShowsTheLineAsWritten)
{
    TempTree tree;
    tree.Write("q.sql", "SELECT a FROM t; select b\r\n");
    const Outcome out = Search(tree, "select", false);
    ASSERT_EQ(out.hits.size(), 1u); // one list line for both occurrences
    EXPECT_EQ(out.hits[0].text, "SELECT a FROM t; select b");
    // Matching is done on folded text, but the marks apply to the line as written, so folding must
    // not shift any byte. The second "select" starts at byte 17 in both.
    EXPECT_EQ(out.hits[0].marks, (std::vector<std::pair<size_t, size_t>>{{0, 6}, {17, 6}}));
}

TEST(GrepSearcher, SkipsBinaryFilesAndNonMatchingNamesAndOtherFolders)
{
    TempTree tree;
    // The explicit length keeps the NUL in the string; without it the constructor would stop there
    // and the file would hold plain "HITHIT".
    tree.Write("bin.dat", std::string("HIT\0", 4) + "HIT");
    tree.Write("late.txt", std::string(2000, 'a') + std::string("\0", 1) + "\nHIT\n"); // NUL after 1024
    tree.Write("a.log", "HIT\n");
    tree.Write("sub/deep.txt", "HIT\n");
    const Outcome all = Search(tree, "HIT");
    ASSERT_EQ(all.hits.size(), 3u);
    EXPECT_EQ(all.hits[0].display, "a.log");
    EXPECT_EQ(all.hits[1].display, "late.txt");
    EXPECT_EQ(all.hits[2].display, "sub/deep.txt");
    // The mask drops a.log but keeps sub/deep.txt: it is tested against file names, and folders
    // are still entered when their own names don't fit it.
    const Outcome txt = Search(tree, "HIT", true, "*.txt");
    ASSERT_EQ(txt.hits.size(), 2u);
}

TEST(GrepSearcher, LinkLoopEndsAndLinkedFilesAreSearched)
{
    TempTree tree;
    tree.Write("d/f.txt", "HIT\n");
    tree.Link("..", "d/up");              // a link back to an ancestor
    tree.Link("f.txt", "d/g.txt");        // a link to a file
    tree.Link("missing.txt", "d/dangling.txt");
    tree.Link("self.txt", "d/self.txt");  // ELOOP
    const Outcome out = Search(tree, "HIT");
    ASSERT_EQ(out.result, CGrepSearcher::kDone);
    std::vector<std::string> shown;
    for (const CGrepHit& h : out.hits)
        shown.push_back(h.display + (h.failed ? " red" : ""));
    // Were d/up followed without end, or even once, paths such as "d/up/d/f.txt" would show here.
    // The two links that can't be opened stay in name order among the real hits and don't end the
    // run.
    EXPECT_EQ(shown, (std::vector<std::string>{"d/dangling.txt red", "d/f.txt", "d/g.txt", "d/self.txt red"}));
}

TEST(GrepSearcher, UnreadableFilesAreRedLinesUnlessTheFailureIsUnexpected)
{
    TempTree tree;
    tree.Write("a.txt", "HIT\n");
    tree.Write("b.txt", "HIT\n");
    tree.Write("c.txt", "HIT\n");
    // Builds an opener that fails for b.txt alone, the way open does: errno set, then -1. The
    // inner lambda copies code because it is called after this one has returned. The size check
    // comes first, as size() - 5 would wrap round on a shorter path.
    auto failing = [](int code) {
        return [code](const std::string& path) {
            if (path.size() >= 5 && path.compare(path.size() - 5, 5, "b.txt") == 0) {
                errno = code;
                return -1;
            }
            return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        };
    };
    for (int code : {EACCES, EPERM}) {
        const Outcome out = Search(tree, "HIT", true, "*", failing(code));
        ASSERT_EQ(out.result, CGrepSearcher::kDone);
        ASSERT_EQ(out.hits.size(), 3u);
        EXPECT_TRUE(out.hits[1].failed);
        // rfind from position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(out.hits[1].text.rfind("b.txt: ", 0), 0u);
        EXPECT_EQ(out.hits[2].display, "c.txt");
    }
    // EMFILE ends the run at b.txt: the code goes to on_error instead of a red line, and c.txt is
    // not searched, which leaves only the hit from a.txt.
    const Outcome stopped = Search(tree, "HIT", true, "*", failing(EMFILE));
    EXPECT_EQ(stopped.result, CGrepSearcher::kError);
    ASSERT_EQ(stopped.errors.size(), 1u);
    EXPECT_EQ(stopped.errors[0].second, EMFILE);
    EXPECT_EQ(stopped.hits.size(), 1u); // what was found before still shows
}

TEST(GrepSearcher, HitsArriveInBatches)
{
    TempTree tree;
    std::string many;
    for (int i = 0; i < 1200; ++i)
        many += "HIT\n";
    tree.Write("many.txt", many);
    const Outcome out = Search(tree, "HIT");
    EXPECT_EQ(out.hits.size(), 1200u);
    // An upper bound, not an exact count: 1200 hits in at most 4 calls means 300 or more a call on
    // average, where a call for each hit would make 1200.
    EXPECT_LE(out.batches, 4u);
}

TEST(GrepSearcher, MissingFolderIsAnError)
{
    CGrepSearcher::Params p;
    p.fs_folder = "/nonexistent-varnolt-folder/";
    p.word = "x";
    CGrepSearcher searcher(p);
    int code = 0;
    // Only on_error is set: the run has to fail before there is a hit to report.
    searcher.on_error = [&code](const char*, int c) { code = c; };
    std::atomic<bool> cancel{false};
    EXPECT_EQ(searcher.Run(cancel), CGrepSearcher::kError);
    EXPECT_EQ(code, ENOENT);
}

} // namespace

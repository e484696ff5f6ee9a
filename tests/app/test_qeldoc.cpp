// SQL script files: bytes in, bytes out, CRLF line ends, odd bytes kept.
#include "app/childframe.h"
#include "app/qeldoc.h"
#include "app/qelview.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cerrno>
#include <cstdlib>

namespace {

// Builds a path straight under the directory named by XDG_CONFIG_HOME, so that variable must be
// set before a test runs. No test removes its file, so each one needs a name of its own, and
// none.sql must stay unwritten.
std::string TempFile(const char* name)
{
    return platform::FromFsPath(std::getenv("XDG_CONFIG_HOME")) + "/" + name;
}

// Swaps in a counting hook for its own lifetime and puts the former one back at the end. The hook
// holds this, so the object must stay where it was built. Tests declare it before the view, which
// is therefore destroyed while the hook still answers.
struct BoxCounter {
    int warnings = 0;
    platform::MessageBoxHook old;
    BoxCounter()
    {
        old = platform::SetMessageBoxHook([this](platform::BoxKind k, const std::string&, const std::string&) {
            if (k == platform::BoxKind::Warning) ++warnings;
            return platform::BoxAnswer::Ok;
        });
    }
    ~BoxCounter() { platform::SetMessageBoxHook(old); }
};

} // namespace

TEST(QelDoc, LineEndsBecomeCrLf)
{
    // A lone CR counts as a line end too, while an existing CRLF must come through unchanged
    // instead of growing a second CR.
    struct { std::string in, out; } rows[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb\r\n", "a\r\nb\r\n"}, {"a\rb", "a\r\nb"}, {"", ""}, {"\n\n", "\r\n\r\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(CQelDoc::ToFileBytes(r.in), r.out) << r.in;
}

TEST(QelDoc, ScriptRoundTripKeepsShiftJisAndTrailBackslashes)
{
    // In Shift-JIS the second byte of both 表 and ソ is 0x5C, the backslash. Code that walks single
    // bytes could take it for a path separator or an escape, so these characters stand in the file
    // name and in the script.
    const std::string path = TempFile("表ソ.sql");
    const std::string script = "-- 表示ソフト\nSELECT 'ソ表' FROM t;\n"; // LF only on disk
    ASSERT_TRUE(platform::WriteFileAtomic(path, script));
    BoxCounter boxes;
    CQelView view;
    ASSERT_TRUE(view.GetDocument()->OnOpenDocument(path));
    EXPECT_EQ(boxes.warnings, 0);
    // Loading puts text into the view, and that must not count as an edit by the user.
    EXPECT_FALSE(view.GetDocument()->IsModified());
    EXPECT_EQ(view.GetDocument()->GetTitle(), "表ソ.sql");
    ASSERT_TRUE(view.GetDocument()->OnSaveDocument(path));
    std::string saved;
    ASSERT_TRUE(platform::ReadFileBytes(path, saved));
    // Each of the two LFs has gained a CR and nothing else differs, so the saved file is two bytes
    // longer than the script.
    EXPECT_EQ(saved, "-- 表示ソフト\r\nSELECT 'ソ表' FROM t;\r\n");
}

TEST(QelDoc, NulAndStrayBytesWarnAndSurviveASave)
{
    const std::string path = TempFile("odd.sql");
    // The length is given because a plain C string would end at the NUL: 9 bytes of SELECT 1; plus
    // the NUL, 4 of tail and the single 0x81 make 15. In Shift-JIS 0x81 opens a two-byte
    // character, and here its second byte is absent.
    const std::string bytes = std::string("SELECT 1;\0tail\x81", 15);
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes));
    BoxCounter boxes;
    CQelView view;
    ASSERT_TRUE(view.GetDocument()->OnOpenDocument(path));
    // Two oddities in one file still raise a single warning, and the load succeeds.
    EXPECT_EQ(boxes.warnings, 1);
    ASSERT_TRUE(view.GetDocument()->OnSaveDocument(path));
    std::string saved;
    ASSERT_TRUE(platform::ReadFileBytes(path, saved));
    EXPECT_EQ(saved, bytes);
}

TEST(QelDoc, MissingFileLoadsNothingAndLeavesTheErrorForTheCaller)
{
    int errors = 0;
    auto old = platform::SetMessageBoxHook([&](platform::BoxKind k, const std::string&, const std::string&) {
        errors += k == platform::BoxKind::Error;
        return platform::BoxAnswer::Ok;
    });
    CQelView view;
    // Text already in the view shows whether a failed open clears it first.
    view.SetAllText("keep");
    EXPECT_FALSE(view.GetDocument()->OnOpenDocument(TempFile("none.sql")));
    EXPECT_EQ(errors, 0);
    // The caller reads the reason from here, so the failed open must not let a later system call
    // overwrite the code.
    EXPECT_EQ(platform::LastSystemError(), ENOENT);
    std::string text;
    view.GetAllText(text);
    EXPECT_EQ(text, "keep");
    platform::SetMessageBoxHook(old);
}

TEST(QelDoc, PrintsTheScriptWithHalfInchMargins)
{
    CQelView view;
    view.SetAllText("SELECT '表示' FROM t;\r\n-- ソフト");
    QPrinter printer(QPrinter::HighResolution);
    // PDF output goes to a file, so the test needs no printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = platform::FromFsPath(std::getenv("XDG_CONFIG_HOME")) + "/script.pdf";
    printer.setOutputFileName(platform::ToQt(pdf));
    view.PrintTo(printer);
    // PrintTo sets the margins on the caller's printer, which is why they are read back only after
    // printing.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Inch);
    EXPECT_DOUBLE_EQ(margins.left(), 0.5);
    EXPECT_DOUBLE_EQ(margins.bottom(), 0.5);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(pdf, bytes));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
}

TEST(QelDoc, PrintedLinesWrapAtThePageWidth)
{
    CQelView view;
    std::string longLine = "SELECT ";
    // Ten names of 10 characters and thirty of 11, with their commas and spaces, make 437
    // characters after the leading SELECT is added, far too many for one line at width 400.
    for (int i = 0; i < 40; ++i) longLine += "column_" + std::to_string(i) + ", ";
    view.SetAllText(longLine + "\r\nFROM t");
    auto doc = view.PrintDocument(false);
    doc->setTextWidth(400);
    ASSERT_GT(doc->size().height(), 0); // lays the text out
    EXPECT_GT(doc->firstBlock().layout()->lineCount(), 1);
    // Wrapping adds lines inside a block, never blocks, so the count stays at the two lines of the
    // script.
    EXPECT_EQ(doc->blockCount(), 2);
    view.SetSel(0, 6);
    EXPECT_EQ(view.PrintDocument(true)->toPlainText(), u"SELECT"_qs);
}

TEST(QelDoc, AReadOnlyScriptIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string path = TempFile("locked.sql");
    ASSERT_TRUE(platform::WriteFileAtomic(path, "old", 0444));
    CQelView view;
    view.SetAllText("new");
    // Cancel has to come first: once Ok has replaced the file, the old content could no longer be
    // checked.
    for (platform::BoxAnswer answer : {platform::BoxAnswer::Cancel, platform::BoxAnswer::Ok}) {
        int questions = 0;
        auto old = platform::SetMessageBoxHook([&](platform::BoxKind k, const std::string&, const std::string&) {
            if (k == platform::BoxKind::QuestionOkCancel) ++questions;
            return answer;
        });
        const bool saved = view.GetDocument()->OnSaveDocument(path);
        // The hook refers to locals of this pass, so it is taken out before the ASSERT below can
        // leave the function.
        platform::SetMessageBoxHook(old);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(saved, answer == platform::BoxAnswer::Ok);
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
        EXPECT_EQ(bytes, saved ? "new" : "old");
    }
}

TEST(QelDoc, TheSaveChangesQuestionIsTheProgramsBox)
{
    CChildFrame child;
    child.GetDocument()->SetModifiedFlag(true);
    std::vector<platform::BoxKind> kinds;
    auto old = platform::SetMessageBoxHook([&](platform::BoxKind k, const std::string&, const std::string&) {
        // Recording each kind lets the final comparison prove that exactly one box came up, not
        // merely that the right one was among them.
        kinds.push_back(k);
        return k == platform::BoxKind::QuestionYesNoCancel ? platform::BoxAnswer::Cancel : platform::BoxAnswer::Ok;
    });
    EXPECT_FALSE(child.QuerySave());
    platform::SetMessageBoxHook(old);
    EXPECT_EQ(kinds, std::vector<platform::BoxKind>{platform::BoxKind::QuestionYesNoCancel});
}

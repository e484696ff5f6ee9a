// CSqlKeywordTable and CSyntaxColorEditor: word classes (case, double-byte words,
// "表" = 95 5C whose trail byte is a backslash), word extraction, coloured-run
// cutting, colours while typing offscreen, and the text interface in CP932 byte
// offsets. Narrow literals are Shift-JIS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/appsettings.h"
#include "app/sqlkeywordtable.h"
#include "app/syntaxcoloreditor.h"

namespace {

// The lookup a list would get from a plain substring search, to compare with.
int ScanClass(const CSqlKeywordTable& t, const std::string& word)
{
    const std::string probe = " " + CSqlKeywordTable::UpperCase(word) + " ";
    for (int i = 1; i <= 5; ++i)
        if (t.GetKeywordList(i).find(probe) != std::string::npos)
            return i;
    return 0;
}

void SetLists(CSqlKeywordTable& t, const std::vector<std::string>& lists)
{
    for (size_t i = 0; i < lists.size(); ++i)
        t.SetKeywordList(int(i) + 1, lists[i]);
}

const std::vector<std::string> kLists = {
    " SELECT FROM WHERE COUNT ",                           // 1
    " ' - \" # % ( ) * , / : ; @ [ ] | + < = > ",         // 2, the symbol list
    " 表 ＳＥＬＥＣＴ ",                                    // 3
    " NULL FROM ",                                         // 4: FROM again, class 1 wins
    "CHOICE lower  TRAIL",                                 // 5: no edge blanks, a double blank
};

TEST(SqlKeywordTable, WordClasses)
{
    CSqlKeywordTable t;
    SetLists(t, kLists);
    struct Case { const char* word; int cls; } cases[] = {
        {"select", 1}, {"SeLeCt", 1}, {"from", 1}, {"null", 4},
        {"SELECTX", 0}, {"ELEC", 0},
        {"表", 3},                 // a double-byte keyword
        {"ｓｅｌｅｃｔ", 3},        // full-width letters are folded as well
        {"表A", 0},                // 95 5C 41: the 5C is no blank, no word boundary
        {"-", 2}, {"(", 2},
        {"CHOICE", 0},             // the list has no leading blank
        {"TRAIL", 0},              // nor a trailing one
        {"LOWER", 0}, {"lower", 0}, // lower case in a list never matches
        {"", 5},                   // the empty word: the double blank of list 5
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.GetWordClass(c.word, int(std::string(c.word).size())), c.cls) << c.word;
    EXPECT_EQ(t.GetWordClass("SELECTED", 6), 1) << "only the first bytes count";
}

TEST(SqlKeywordTable, HashLookupAnswersLikeTheListScan)
{
    CSqlKeywordTable t;
    SetLists(t, kLists);
    std::mt19937 rng(7);
    const std::vector<std::string> pieces = {"S", "E", "L", "C", "T", "F", "R", "O", "M", "表", "ｓ", "Ｓ",
                                             "-", "(", "l", "o", "w", "e", "r", " ", ""};
    for (int n = 0; n < 5000; ++n) {
        std::string w;
        const int len = int(rng() % 7);
        for (int k = 0; k < len; ++k)
            w += pieces[rng() % pieces.size()];
        ASSERT_EQ(t.GetWordClass(w), ScanClass(t, w)) << w;
    }
}

TEST(SqlKeywordTable, SymbolsColoursAndRtfTable)
{
    CSqlKeywordTable t;
    SetLists(t, kLists);
    EXPECT_EQ(t.GetSymbolClass('('), 2);
    EXPECT_EQ(t.GetSymbolClass('.'), 0);
    EXPECT_EQ(t.GetSymbolClass('s'), 0);

    t.SetColor(1, 0xFF0000);
    t.SetColor(4, 0x808080);
    EXPECT_TRUE(t.LookupWord("select"));
    EXPECT_EQ(t.GetLastColor(), 0xFF0000u);
    EXPECT_FALSE(t.LookupWord("nothing"));
    EXPECT_EQ(t.GetLastColor(), 0xFF0000u) << "a miss keeps the colour";
    EXPECT_TRUE(t.LookupWord("NULL"));
    EXPECT_EQ(t.GetLastColor(), 0x808080u);

    t.SetDefaultColor(0x0000FF);
    EXPECT_EQ(t.GetRtfColorTable(),
              "{\\colortbl\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green0\\blue0;"
              "\\red0\\green0\\blue0;\\red128\\green128\\blue128;\\red0\\green0\\blue0;}");
}

TEST(SyntaxColorEditor, ExtractWord)
{
    struct Case { const char* line; int pos; int mode; const char* word; int start, end; } cases[] = {
        {"SELECT a", 3, 0, "SELECT", 0, 6},
        {"SELECT a", 6, 0, "SELECT", 0, 6},
        {"SELECT a", 7, 0, " ", 6, 7},        // a separator is a word of its own
        {"SELECT a", 8, 0, "a", 7, 8},
        {"SELECT a", 0, 0, "", 0, 0},
        {"", 1, 0, "", 0, 0},
        {"SELECT a", 3, 1, "ECT", 3, 6},      // after the caret
        {"SELECT a", 3, 2, "SEL", 0, 3},      // before the caret
        {"x(A-B_C)", 5, 0, "A-B_C", 2, 7},    // hyphen and underscore are word characters
        {"a 表b", 4, 0, "表b", 2, 5},          // 95 5C: the 5C trail byte is no separator
        {"表\\b", 4, 0, "b", 3, 4},            // a real backslash after it is one
        {"表\\b", 3, 0, "\\", 2, 3},
    };
    for (const auto& c : cases) {
        int s = -1, e = -1;
        EXPECT_EQ(CSyntaxColorEditor::ExtractWord(c.line, c.pos, c.mode, s, e), c.word)
            << c.line << " @" << c.pos << " mode " << c.mode;
        EXPECT_EQ(s, c.start) << c.line << " @" << c.pos;
        EXPECT_EQ(e, c.end) << c.line << " @" << c.pos;
    }
}

TEST(SyntaxColorEditor, BuildRunsAndRtf)
{
    // Lists 1 to 4 only: list 5's double blank would give the empty word a class.
    CSqlKeywordTable t;
    SetLists(t, {kLists[0], kLists[1], kLists[2], kLists[3]});
    using Runs = std::vector<CSyntaxColorEditor::Run>;
    struct Case { const char* text; Runs runs; } cases[] = {
        {"", {{0, ""}}},
        {"SELECT a", {{1, "SELECT "}, {0, "a"}}},
        {"a b", {{0, "a "}, {0, "b"}}},                       // the trailing word starts a run
        {"COUNT(x)", {{1, "COUNT"}, {2, "("}, {0, "x"}, {2, ")"}}},
        {"x.y", {{0, "x."}, {0, "y"}}},                       // "." is in no list
        {"表 a", {{3, "表 "}, {0, "a"}}},
        {"a\r\nb\rc", {{0, "a\nb\n"}, {0, "c"}}},               // line ends normalised
        {"SELECT\r\nFROM t", {{1, "SELECT\nFROM "}, {0, "t"}}}, // line ends never end a run
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSyntaxColorEditor::BuildRuns(t, c.text), c.runs) << c.text;

    CSqlKeywordTable withDoubleBlank;
    SetLists(withDoubleBlank, kLists);
    EXPECT_EQ(CSyntaxColorEditor::BuildRuns(withDoubleBlank, ""), Runs({{5, ""}}));

    const std::string table = t.GetRtfColorTable();
    EXPECT_EQ(CSyntaxColorEditor::BuildRtf(t, "", false), "{" + table + "\\cf0 }");
    EXPECT_EQ(CSyntaxColorEditor::BuildRtf(t, "表{\\}\n", false),
              "{" + table + "\\cf3 \\'95\\'5c\\cf0 \\{\\\\\\}\\par }");
    EXPECT_EQ(CSyntaxColorEditor::BuildRtf(t, "a\n", true), "{" + table + "\\cf0 a\\par \\par }");
}

// ---------------------------------------------------------------------------
// The editor offscreen

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            ed.SetKeywordList(i, kLists[size_t(i)]);
        ed.resize(400, 300);
        ed.show();
    }

    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&ed, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&ed, &release);
    }
    void Type(const QString& text)
    {
        for (QChar c : text) {
            const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
            Key(key, QString(c));
        }
    }
    void Caret(int pos)
    {
        QTextCursor c = ed.textCursor();
        c.setPosition(pos);
        ed.setTextCursor(c);
    }
    // The colour class of every character of the whole text, lines joined by "/".
    std::string Classes()
    {
        std::string out;
        for (QTextBlock b = ed.document()->begin(); b.isValid(); b = b.next()) {
            if (b != ed.document()->begin())
                out += '/';
            for (int i = 0; i < b.length() - 1; ++i)
                out += char('0' + ed.GetColorClassAt(b.position() + i));
        }
        return out;
    }

    CSyntaxColorEditor ed;
};

TEST_F(EditorTest, TypingColoursAsTheWordsComplete)
{
    Type("selec");
    EXPECT_EQ(Classes(), "00000");
    Type("t");
    EXPECT_EQ(Classes(), "111111");

    Type(" count");
    EXPECT_EQ(Classes(), "1111110" "11111");
    Type("(");
    EXPECT_EQ(Classes(), "1111110" "11111" "2") << "COUNT keeps its colour, ( is a symbol";
}

TEST_F(EditorTest, BlankSplitsAWordAndEnterLeavesHalvesPlain)
{
    Type("selectfrom");
    EXPECT_EQ(Classes(), "0000000000");
    Caret(6);
    Type(" ");
    EXPECT_EQ(Classes(), "111111" "0" "1111");

    ed.SetText("SELECT");
    Caret(3);
    Key(Qt::Key_Return, "\r");
    EXPECT_EQ(ed.document()->blockCount(), 2);
    EXPECT_EQ(Classes(), "000/000") << "SEL and ECT are no keywords";
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Classes(), "111111") << "joined again";
}

// Keys the menus name belong to their commands even when those are disabled:
// Qt's own bindings of them (Ctrl+K and Ctrl+D on X11, Ctrl+Delete) never edit,
// not even a key that the platform binds to one of the editing commands the
// editor serves itself (Ctrl+D is a Delete on X11, Shift+Delete a Cut here).
TEST_F(EditorTest, CommandKeysNeverReachTheEditorsOwnBindings)
{
    std::string all;
    for (bool reserved : {false, true}) {
        if (reserved)
            CSyntaxColorEditor::SetCommandKeys({QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_D),
                                                QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                                QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                                                QKeySequence(Qt::CTRL | Qt::Key_Z)});
        ed.SetText("abc def");
        Caret(3);
        Key(Qt::Key_K, {}, Qt::ControlModifier);
        Key(Qt::Key_D, {}, Qt::ControlModifier);
        Key(Qt::Key_Delete, {}, Qt::ControlModifier);
        QTextCursor first = ed.textCursor();
        first.setPosition(0);
        first.setPosition(1, QTextCursor::KeepAnchor);
        ed.setTextCursor(first);
        Key(Qt::Key_Delete, {}, Qt::ShiftModifier);
        ed.GetAllText(all);
        // Unreserved, Ctrl+Delete is the editor's delete-to-end-of-word and
        // Shift+Delete cuts the selected "a".
        EXPECT_EQ(all, reserved ? "abc def" : "bcdef");
    }
    // The editing keys the editor serves stay its own: Ctrl+Z still undoes.
    Type("x");
    Key(Qt::Key_Z, {}, Qt::ControlModifier);
    ed.GetAllText(all);
    EXPECT_EQ(all, "abc def");
    CSyntaxColorEditor::SetCommandKeys({});
}

TEST_F(EditorTest, DeletingASeparatorJoinsWords)
{
    ed.SetText("SEL ECT");
    EXPECT_EQ(Classes(), "0000000");
    Caret(4);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Classes(), "111111");
}

TEST_F(EditorTest, InsertedTextIsColouredAndSeamsJoin)
{
    ed.SetText("SEL t");
    Caret(3);
    ed.InsertText("ECT * FROM 表");
    std::string all;
    ed.GetAllText(all);
    EXPECT_EQ(all, "SELECT * FROM 表 t");
    EXPECT_EQ(Classes(), "111111" "0" "2" "0" "1111" "0" "3" "00");
}

TEST_F(EditorTest, ChangedListsRecolourTheText)
{
    ed.SetText("alpha beta");
    EXPECT_EQ(Classes(), "0000000000");
    ed.SetKeywordList(2, " BETA ");
    EXPECT_EQ(Classes(), "0000003333");
    // The text itself is untouched: no undo step.
    EXPECT_EQ(ed.UndoCount(), 1);
}

TEST_F(EditorTest, ApplyingSettingsRecoloursButLeavesTextAndFlags)
{
    ed.SetText("select beta from dual");
    ed.document()->setModified(false);
    CAppSettings s; // the defaults: the built-in word list in class 1
    s.m_stress_keyword3 = " BETA ";
    s.m_editor_font.m_font_fore = 0x102030;
    ed.ApplySettings(s);
    EXPECT_EQ(Classes(), "111111" "0" "3333" "0" "1111" "0" "0000");
    EXPECT_FALSE(ed.document()->isModified());
    EXPECT_EQ(ed.UndoCount(), 1);
    EXPECT_EQ(ed.KeywordTable().GetColor(0), 0x102030u);
    EXPECT_EQ(ed.palette().color(QPalette::Text), QColor(0x30, 0x20, 0x10));
}

TEST_F(EditorTest, LineEndsOfInsertedText)
{
    ed.InsertText("a\rb\rc");
    EXPECT_EQ(ed.document()->blockCount(), 3) << "one line per bare carriage return";
    ed.SetText("x");
    ed.moveCursor(QTextCursor::End);
    ed.InsertText("y\r\n");
    EXPECT_EQ(ed.document()->blockCount(), 2);
    EXPECT_EQ(ed.textCursor().blockNumber(), 1) << "the caret is on the new empty line";
    std::string all;
    ed.GetAllText(all);
    EXPECT_EQ(all, "xy\r\n");
}

TEST_F(EditorTest, SelectionInCp932ByteOffsets)
{
    ed.SetText("表\r\nソa");
    long s = -1, e = -1;
    ed.GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    ed.SetSel(4, 6); // "ソ": after 95 5C 0D 0A
    std::string sel;
    ed.GetSelText(sel);
    EXPECT_EQ(sel, "ソ");
    ed.GetSel(s, e);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 6);
    ed.SetSel(0, 7);
    ed.GetSelText(sel);
    EXPECT_EQ(sel, "表\r\nソa");

    ed.SetSel(1, 3); // inside 表 and inside CRLF: the characters that hold them
    ed.GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 2);
    ed.SetSel(50, 99);
    ed.GetSel(s, e);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(e, 7);
}

TEST_F(EditorTest, WordAtCaret)
{
    ed.SetText("SELECT 表名 FROM t");
    struct Case { int caret; const char* word; } cases[] = {
        {0, "SELECT"}, // line start: the word after the caret
        {3, "SELECT"},
        {6, "SELECT"},
        {7, "表名"},    // just after a blank: the word after
        {9, "表名"},
        {12, "FROM"},
        {15, "t"},
        {16, "t"},
    };
    for (const auto& c : cases) {
        Caret(c.caret);
        std::string word;
        ed.GetWordAtCaret(word);
        EXPECT_EQ(word, c.word) << "caret " << c.caret;
    }
}

TEST_F(EditorTest, PasteGoesThroughTheEditor)
{
    QApplication::clipboard()->setText(QStringLiteral("select 1"));
    Key(Qt::Key_V, {}, Qt::ControlModifier);
    std::string all;
    ed.GetAllText(all);
    EXPECT_EQ(all, "select 1");
    EXPECT_EQ(ed.UndoCount(), 1);
    EXPECT_EQ(Classes(), "11111100");
    EXPECT_FALSE(ed.document()->isUndoAvailable()) << "Qt's own undo stays off";
}

// What the window shows is what a save writes: a character Shift-JIS has no
// code for becomes "?" as it is typed, composed or pasted; the rest stays.
TEST_F(EditorTest, TextShiftJisCannotHoldShowsAsTheQuestionMarkThatIsSaved)
{
    const struct {
        const char* name;
        std::function<void()> enter;
    } cases[] = {
        {"typed", [this] { Key(0xE9, QStringLiteral("a\u00E9\u8868")); }},
        {"composed", [this] {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("a\u00E9\u8868"));
             QApplication::sendEvent(&ed, &commit);
         }},
        {"pasted", [this] {
             QApplication::clipboard()->setText(QStringLiteral("a\u00E9\u8868"));
             Key(Qt::Key_V, {}, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ed.SetText("");
        c.enter();
        EXPECT_EQ(ed.toPlainText(), QStringLiteral("a?\u8868"));
        std::string all;
        ed.GetAllText(all);
        EXPECT_EQ(all, "a?表");
    }
}

} // namespace

// The editor's own undo and redo: records per key, what each key removed (taken
// from the document, line breaks and double-byte characters included), groups,
// redo cleared by a new edit, and undo of random edit sequences giving back
// every earlier text. Narrow literals are Shift-JIS ("表" = 95 5C).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTextBlock>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/syntaxcoloreditor.h"
#include "platform/sjistext.h"

namespace {

// Each test gets a new fixture object and so an empty editor with no undo records. Edits mostly go
// in as real key events, so a test covers the editor's key handling as well as its lists.
class UndoTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ed.resize(400, 300);
        ed.show();
    }
    // sendEvent returns only after the editor has handled the key, so a test can check the text
    // right after the call. Shortcuts such as Ctrl+Z pass no text, only the key code and the
    // modifier.
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&ed, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&ed, &release);
    }
    // Sends one key press per character, so "abc" makes three undo steps and not one.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            if (c == u'\n') {
                Key(Qt::Key_Return, QStringLiteral("\r"));
                continue;
            }
            // ASCII letters map onto the Key_A range whatever their case: 'c' gives Key_A + 2,
            // which is Key_C. Other characters use their code as the key. The text argument still
            // carries the character as given.
            const int key = (c.unicode() < 0x80 && c.isLetter()) ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                                                                   : c.unicode();
            Key(key, QString(c));
        }
    }
    // `start` becomes the anchor and `end` the caret; `end` may be the smaller one. Positions
    // count document characters, where a line break is one and a double-byte character is one: in
    // "ab\r\ncd" position 3 is before 'c'.
    void Select(int start, int end)
    {
        QTextCursor c = ed.textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        ed.setTextCursor(c);
    }
    // A start text without an undo step of its own.
    void Start(const std::string& text)
    {
        // SetText records a step of its own, so the lists have to be cleared after it and not
        // before.
        ed.SetText(text);
        ed.ClearUndo();
    }
    std::string Text()
    {
        std::string t;
        ed.GetAllText(t);
        return t;
    }
    int Caret() { return ed.textCursor().position(); }

    CSyntaxColorEditor ed;
};

// One row: a start text and caret, an edit, the text after it; one undo gives
// the start text back with the caret at `undo_caret`; one redo the edit again.
class UndoCases;

struct EditCase {
    const char* name;
    const char* start;
    // Anchor and caret, in document positions and not in bytes of `start`; equal values mean a
    // caret without a selection.
    int sel_start, sel_end;
    std::function<void(UndoCases&)> edit;
    const char* after;
    // The rows expect 0 where the edit puts text in, even if it also replaced a selection, and 1
    // where it only removes.
    int kind;           // of the one record
    const char* removed; // its text
    // Not always where the caret stood before the edit: typing over the selection 9 to 13 comes
    // back to 13, but Delete on the selection 1 to 7 comes back to 1, the start of the removed
    // text.
    int undo_caret;
};

class UndoCases : public UndoTest {
public:
    // The rows share one editor, and Start clears the lists between them. A failed ASSERT leaves
    // only this call, so the later rows still run.
    void Run(const EditCase& c)
    {
        SCOPED_TRACE(c.name);
        Start(c.start);
        Select(c.sel_start, c.sel_end);
        c.edit(*this);
        EXPECT_EQ(Text(), c.after);
        // This is an ASSERT because the next lines read record 1, which must exist; records are
        // numbered from 1.
        ASSERT_EQ(ed.UndoCount(), 1);
        EXPECT_EQ(ed.GetUndoRecord(1).m_kind, c.kind);
        EXPECT_EQ(ed.GetUndoRecord(1).TextSjis(), c.removed);
        ed.Undo();
        EXPECT_EQ(Text(), c.start);
        EXPECT_EQ(Caret(), c.undo_caret);
        EXPECT_FALSE(ed.CanUndo());
        ed.Redo();
        EXPECT_EQ(Text(), c.after);
        EXPECT_FALSE(ed.CanRedo());
        // The second undo shows that the redo left a record that can be undone again, with the
        // removed text still in it.
        ed.Undo();
        EXPECT_EQ(Text(), c.start);
    }
    void Backspace() { Key(Qt::Key_Backspace); }
    void Delete() { Key(Qt::Key_Delete); }
};

TEST_F(UndoCases, OneEditOneRecord)
{
    const EditCase cases[] = {
        {"typing over a selection", "SELECT * FROM t", 9, 13, [](UndoCases& t) { t.Type("x"); },
         "SELECT * x t", 0, "FROM", 13},
        {"Backspace at a line start", "ab\r\ncd", 3, 3, [](UndoCases& t) { t.Backspace(); },
         "abcd", 1, "\r\n", 3},
        {"Delete before a double-byte character", "a表b", 1, 1, [](UndoCases& t) { t.Delete(); },
         "ab", 1, "表", 1},
        {"Delete before a line end", "ab\r\ncd", 2, 2, [](UndoCases& t) { t.Delete(); },
         "abcd", 1, "\r\n", 2},
        {"Backspace after a double-byte character", "表b", 1, 1, [](UndoCases& t) { t.Backspace(); },
         "b", 1, "表", 1},
        {"Delete of a selection over lines", "ab\r\ncd\r\nef", 1, 7, [](UndoCases& t) { t.Delete(); },
         "af", 1, "b\r\ncd\r\ne", 1},
        {"Ctrl+Backspace", "SELECT abc", 10, 10,
         [](UndoCases& t) { t.Key(Qt::Key_Backspace, {}, Qt::ControlModifier); },
         "SELECT ", 1, "abc", 10},
        {"Enter replacing a selection", "abc", 1, 2, [](UndoCases& t) { t.Type("\n"); },
         "a\r\nc", 0, "b", 2},
        {"cut", "abc表", 1, 4, [](UndoCases& t) { t.Key(Qt::Key_X, {}, Qt::ControlModifier); },
         "a", 1, "bc表", 1},
        {"inserted text", "ab", 1, 1, [](UndoCases& t) { t.ed.InsertText("x\r\ny"); },
         "ax\r\nyb", 0, "", 1},
        {"input-method commit", "ab", 1, 1,
         [](UndoCases& t) {
             // The preedit is only shown and not part of the text, so the commit alone has to make
             // the one record. The commit event has an empty preedit string, which ends the
             // composition.
             QInputMethodEvent pre(QStringLiteral("にほ"), {});
             QApplication::sendEvent(&t.ed, &pre);
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("日本語"));
             QApplication::sendEvent(&t.ed, &commit);
         },
         "a日本語b", 0, "", 1},
    };
    for (const auto& c : cases)
        Run(c);
}

TEST_F(UndoTest, TypingIsOneStepPerCharacter)
{
    Type("abc");
    EXPECT_EQ(ed.UndoCount(), 3);
    const char* afterUndo[] = {"ab", "a", ""};
    for (const char* t : afterUndo) {
        Key(Qt::Key_Z, {}, Qt::ControlModifier);
        EXPECT_EQ(Text(), t);
    }
    EXPECT_FALSE(ed.CanUndo());
    const char* afterRedo[] = {"a", "ab", "abc"};
    for (const char* t : afterRedo) {
        Key(Qt::Key_Y, {}, Qt::ControlModifier);
        EXPECT_EQ(Text(), t);
    }
    EXPECT_FALSE(ed.CanRedo());
    EXPECT_FALSE(ed.document()->isUndoAvailable()) << "the document's own undo is never used";
}

TEST_F(UndoTest, CompositionKeepsEarlierStepsAndIsOneStep)
{
    Type("x");
    QInputMethodEvent pre(QStringLiteral("にほん"), {});
    QApplication::sendEvent(&ed, &pre);
    EXPECT_EQ(ed.UndoCount(), 1) << "a preedit changes no text";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    // Two characters committed together are one step, while the same two typed as keys would be
    // two.
    QApplication::sendEvent(&ed, &commit);
    EXPECT_EQ(Text(), "x日本");
    EXPECT_EQ(ed.UndoCount(), 2);
    ed.Undo();
    EXPECT_EQ(Text(), "x");
    ed.Undo();
    EXPECT_EQ(Text(), "");
}

TEST_F(UndoTest, GroupIsOneStep)
{
    Start("a x a y a z a w a");
    ed.BeginUndoGroup();
    // Goes from the end to the start because each replacement makes the text one character longer.
    // Going forward, the 'a' at 4 would already be at 5 after the first replacement.
    for (int pos : {16, 12, 8, 4, 0}) {
        Select(pos, pos + 1);
        ed.InsertText("BB");
    }
    ed.EndUndoGroup();
    EXPECT_EQ(Text(), "BB x BB y BB z BB w BB");
    // UndoCount counts records, not steps: the group holds five of them, and a single Undo moves
    // all five to the redo list.
    EXPECT_EQ(ed.UndoCount(), 5);
    ed.Undo();
    EXPECT_EQ(Text(), "a x a y a z a w a");
    EXPECT_FALSE(ed.CanUndo());
    EXPECT_EQ(ed.RedoCount(), 5);
    ed.Redo();
    EXPECT_EQ(Text(), "BB x BB y BB z BB w BB");
    EXPECT_FALSE(ed.CanRedo());

    // The next edit after the group is a step of its own.
    ed.moveCursor(QTextCursor::End);
    Type("!");
    ed.Undo();
    EXPECT_EQ(Text(), "BB x BB y BB z BB w BB");
    ed.Undo();
    EXPECT_EQ(Text(), "a x a y a z a w a");
}

TEST_F(UndoTest, NewEditDropsRedoAndUndoneSteps)
{
    Type("abcd");
    ed.Undo();
    ed.Undo();
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(ed.RedoCount(), 2);
    Type("X");
    EXPECT_EQ(Text(), "abX");
    EXPECT_FALSE(ed.CanRedo());
    // 'a', 'b' and 'X' remain; the records of 'c' and 'd' went when 'X' was typed.
    EXPECT_EQ(ed.UndoCount(), 3);
    ed.Undo();
    ed.Undo();
    ed.Undo();
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(ed.CanUndo());
}

TEST_F(UndoTest, SetTextIsOneStepAndClearUndoForgets)
{
    Start("old");
    ed.SetText("new\r\ntext");
    EXPECT_EQ(Caret(), 0);
    ed.Undo();
    EXPECT_EQ(Text(), "old");
    ed.Redo();
    EXPECT_EQ(Text(), "new\r\ntext");
    ed.ClearUndo();
    EXPECT_FALSE(ed.CanUndo());
    EXPECT_FALSE(ed.CanRedo());
}

TEST_F(UndoTest, ChangesMadeBehindTheEditorsBack)
{
    Start("abc");
    // The caret is at 0 after SetText, so the 'd' lands in front and the text is "dabc".
    Type("d");
    // An insertion the editor did not prepare is still undoable...
    ed.appendPlainText(QStringLiteral("more"));
    EXPECT_EQ(ed.UndoCount(), 2);
    ed.Undo();
    EXPECT_EQ(Text(), "dabc");
    // ...but an unprepared removal cannot be undone correctly: the lists go.
    QTextCursor c(ed.document());
    // At this point the undo list still holds the 'd' and the redo list the appended line, so both
    // checks below have something to lose. Removing positions 0 to 2 takes "da" and leaves "bc".
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    EXPECT_FALSE(ed.CanUndo());
    EXPECT_FALSE(ed.CanRedo());
    EXPECT_EQ(Text(), "bc");
}

TEST_F(UndoTest, DropsAreRefused)
{
    Start("abc");
    // The drag and drop events keep only a pointer to the data, so it has to outlive both.
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ed.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Sent straight to the viewport although the enter was refused, so that the drop handling
    // itself is tested too.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ed.viewport(), &drop);
    EXPECT_EQ(Text(), "abc");
    EXPECT_FALSE(ed.CanUndo());
}

// The standard context menu's editing items act through the editor's lists.
TEST_F(UndoTest, ContextMenuEditsAreUndoable)
{
    Start("SELECT abc");
    Type("x");
    // The timer is set before the menu opens and has to fire while sendEvent is still running,
    // because the checks after each pick expect the action to be done. That needs the editor to
    // run the menu in an event loop of its own.
    auto pick = [this](const char* name) {
        QTimer::singleShot(0, [name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(name)) {
                    EXPECT_TRUE(a->isEnabled()) << name;
                    a->trigger();
                }
            // Triggering an action in code does not close its menu; without this the menu would
            // stay open and sendEvent would not return.
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), ed.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(ed.viewport(), &e);
    };
    // In "xSELECT abc" this is the word SELECT. The first undo brings it back, the second takes
    // away the typed 'x'.
    Select(1, 7);
    pick("edit-delete");
    EXPECT_EQ(Text(), "x abc");
    pick("edit-undo");
    EXPECT_EQ(Text(), "xSELECT abc");
    pick("edit-undo");
    EXPECT_EQ(Text(), "SELECT abc");
    pick("edit-redo");
    EXPECT_EQ(Text(), "xSELECT abc");
}

TEST_F(UndoTest, ModifiedFlagFollowsEdits)
{
    Start("abc");
    ed.document()->setModified(false);
    Type("x");
    EXPECT_TRUE(ed.document()->isModified());
    // Cleared again so that only the undo can set it: going back to an earlier text counts as a
    // change too.
    ed.document()->setModified(false);
    ed.Undo();
    EXPECT_TRUE(ed.document()->isModified());
}

// Random keys and insertions; undoing everything must walk back through every
// earlier text exactly, and redoing everything forward again.
TEST_F(UndoTest, RandomEditsUndoAndRedoExactly)
{
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const QString alphabet = QStringLiteral("ab 表ソ(\n");
    for (int round = 0; round < 4; ++round) {
        Start("SELECT 表\r\nFROM ソ");
        // texts[i] is the text after i recorded steps, with the start text at 0; both walks below
        // rely on this.
        std::vector<std::string> texts{Text()};
        for (int step = 0; step < 120; ++step) {
            // characterCount includes the final paragraph separator, so the last valid position is
            // one less. An empty document gives 0, and the remainder by len + 1 is still defined.
            const int len = ed.document()->characterCount() - 1;
            const int a = int(rng() % unsigned(len + 1));
            // About one edit in four gets a selection, and `b` may lie before `a`, which puts the
            // caret at the front of it.
            const int b = (rng() % 4 == 0) ? int(rng() % unsigned(len + 1)) : a;
            Select(a, b);
            const int undoBefore = ed.UndoCount();
            switch (rng() % 8) {
            case 6: Key(Qt::Key_X, {}, Qt::ControlModifier); break;
            case 7: {
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("かな"));
                QApplication::sendEvent(&ed, &commit);
                break;
            }
            case 0: Key(Qt::Key_Backspace); break;
            case 1: Key(Qt::Key_Delete); break;
            case 2: Key(Qt::Key_Delete, {}, Qt::ControlModifier); break;
            // The picked character may be '\n', so the inserted text can hold a bare line feed
            // right before the "\r\n".
            case 3: ed.InsertText(platform::FromQt(QString(alphabet[rng() % alphabet.size()]) + QStringLiteral("\r\nx"))); break;
            // Takes 4 and 5, so typing comes up twice as often as each other edit.
            default: Type(QString(alphabet[rng() % alphabet.size()])); break;
            }
            // An edit that changes nothing, such as Backspace at position 0 or a cut without a
            // selection, adds no record, so its text must not be stored either.
            if (ed.UndoCount() != undoBefore) {
                ASSERT_EQ(ed.UndoCount(), undoBefore + 1) << "one step per edit";
                texts.push_back(Text());
            }
        }
        // Stops at 1 because each pass compares with texts[i - 1]; this also keeps the unsigned
        // index from going below zero.
        for (size_t i = texts.size() - 1; i > 0; --i) {
            ASSERT_TRUE(ed.CanUndo());
            ed.Undo();
            ASSERT_EQ(Text(), texts[i - 1]) << "round " << round << " undo to " << i - 1;
        }
        EXPECT_FALSE(ed.CanUndo());
        for (size_t i = 1; i < texts.size(); ++i) {
            ASSERT_TRUE(ed.CanRedo());
            ed.Redo();
            ASSERT_EQ(Text(), texts[i]) << "round " << round << " redo to " << i;
        }
    }
}

} // namespace

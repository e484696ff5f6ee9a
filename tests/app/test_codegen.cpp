// Code generation: the wrapping of the SQL lines into host-language source,
// the dialog's append buttons, and the command from the dialog to the
// clipboard and back into the settings.
#include "app/appsettings.h"
#include "app/codegendlg.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// The wrapping codes the fixture puts into the settings. With them a line FROM t becomes SQL = SQL
// & " FROM t", indented by four spaces.
const char* const kLeft = "    SQL = SQL & \" ";
const char* const kRight = "\"";

// Runs `action` on the code-generation dialog once it is shown modally.
void WhenDialogShown(std::function<void(CCodeGenDlg&)> action)
{
    // Arm this before the call that opens the dialog: that call blocks in the modal loop, and the
    // loop is what runs the action.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CCodeGenDlg*>(w); dialog && dialog->isVisible()) {
                action(*dialog);
                return;
            }
        WhenDialogShown(action); // not shown yet: look again
    });
}

// Looks a button up by its decimal id, which serves as its object name; null when the dialog has
// no such button.
QPushButton* Button(CCodeGenDlg& dialog, int id)
{
    return dialog.findChild<QPushButton*>(QString::number(id));
}

// Gives each command test a view of its own, known code settings and a known clipboard text.
// Message boxes are answered by a hook and their texts collected in m_boxes, so no real box can
// block the run.
class CodeGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            EXPECT_EQ(kind, platform::BoxKind::Information);
            return platform::BoxAnswer::Ok;
        });
        // The settings belong to the global application object and outlive a test, so the three
        // codes are set anew each time.
        CAppSettings& s = theApp.m_settings;
        s.m_code_init.clear();
        s.m_code_left = kLeft;
        s.m_code_right = kRight;
        // A marker text: a cancelled command must leave it on the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        m_view = new CQelView();
    }
    void TearDown() override
    {
        delete m_view;
        // The hook captures this fixture, so it is removed before the fixture is destroyed.
        platform::SetMessageBoxHook({});
    }
    std::string Clipboard() const { return platform::FromQt(QApplication::clipboard()->text()); }

    std::vector<std::string> m_boxes;
    CQelView* m_view = nullptr;
};

} // namespace

// Pins the wrapping rule: the text is split at CR LF, each piece is put between left and right,
// and the results are joined with CR LF. A non-empty initialisation code gets a line of its own in
// front; an empty one adds nothing. "SELECT 1" plus a final break splits into two pieces, the
// second empty, hence "[SELECT 1]" and "[]".
TEST(CodeGen, BuildCodeTable)
{
    // A std::string, so that the expected texts below can be joined with +.
    const std::string wrappedLeft = kLeft;
    struct Case {
        const char* name;
        const char* source;
        const char* init;
        const char* left;
        const char* right;
        std::string expected;
    } cases[] = {
        {"defaults, two lines", "SELECT *\r\nFROM t", "", kLeft, kRight,
         wrappedLeft + "SELECT *\"\r\n" + wrappedLeft + "FROM t\""},
        {"a final line break gives an empty wrapped line", "SELECT 1\r\n", "", "[", "]", "[SELECT 1]\r\n[]"},
        {"double quotes are copied unchanged", "WHERE a = \"x\"", "", "s += \"", "\";",
         "s += \"WHERE a = \"x\"\";"},
        {"initialisation code in front", "SELECT 1", "String s = \"\";", "s += \"", " \";",
         "String s = \"\";\r\ns += \"SELECT 1 \";"},
        {"empty text", "", "", "<", ">", "<>"},
        {"double-byte lines with 0x5C trail bytes", "表\r\nソ", "", "[", "]", "[表]\r\n[ソ]"},
        {"codes holding line breaks and tabs", "a\r\nb", "", "\t(", ")\r\n", "\t(a)\r\n\r\n\t(b)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CCodeGenDlg::BuildCode(c.source, c.init, c.left, c.right), c.expected);
    }
}

TEST(CodeGen, AppendButtonsAddToTheirOwnEdit)
{
    // Pairs each button id with the one edit it may change and the text it adds there.
    struct Case {
        int button;
        int item;
        const char* appended;
    } cases[] = {
        {1036, CCodeGenDlg::IDC_CODE_INIT, "\r\n"}, {1037, CCodeGenDlg::IDC_CODE_INIT, "\t"},
        {1031, CCodeGenDlg::IDC_CODE_LEFT, "\r\n"}, {1033, CCodeGenDlg::IDC_CODE_LEFT, "\t"},
        {1032, CCodeGenDlg::IDC_CODE_RIGHT, "\r\n"}, {1034, CCodeGenDlg::IDC_CODE_RIGHT, "\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A new dialog per case, so that what an earlier click appended does not pile up.
        CCodeGenDlg dialog;
        for (int item : {CCodeGenDlg::IDC_CODE_INIT, CCodeGenDlg::IDC_CODE_LEFT, CCodeGenDlg::IDC_CODE_RIGHT})
            dialog.Item(item)->setText(QStringLiteral("x"));
        // A missing button ends the test here instead of being dereferenced on the next line.
        ASSERT_NE(Button(dialog, c.button), nullptr);
        Button(dialog, c.button)->click();
        // All three edits are checked: after button 1033 the left one holds "x" plus a tab, while
        // the other two still hold "x". The leading "x" shows that text is appended and not
        // replaced.
        for (int item : {CCodeGenDlg::IDC_CODE_INIT, CCodeGenDlg::IDC_CODE_LEFT, CCodeGenDlg::IDC_CODE_RIGHT})
            EXPECT_EQ(platform::FromQt(dialog.Item(item)->text()), item == c.item ? std::string("x") + c.appended : "x");
    }
}

// Follows the command all the way: settings into the dialog, edits in the dialog, then back into
// the settings and onto the clipboard, with the editor's own text left as it was.
TEST_F(CodeGenTest, OkPutsTheCodeOnTheClipboardAndKeepsTheTexts)
{
    m_view->SetAllText("SELECT *\r\nFROM t");
    QString shownLeft;
    WhenDialogShown([&](CCodeGenDlg& dialog) {
        // Read before any edit is touched, to show that the dialog was filled from the settings.
        shownLeft = dialog.Item(CCodeGenDlg::IDC_CODE_LEFT)->text();
        // The right code starts as a lone double quote, so it becomes a quote and a tab, the value
        // expected in the settings and in the generated code.
        Button(dialog, 1034)->click(); // a tab after the right code
        dialog.Item(CCodeGenDlg::IDC_CODE_INIT)->setText(QStringLiteral("Dim SQL"));
        Button(dialog, 1)->click();
    });
    ASSERT_TRUE(m_view->IsCommandEnabled(IDM_EDIT_CODE_GEN));
    // Returns only after the queued action has clicked OK and closed the dialog.
    m_view->OnCommand(IDM_EDIT_CODE_GEN);

    EXPECT_EQ(platform::FromQt(shownLeft), kLeft);
    const CAppSettings& s = theApp.m_settings;
    EXPECT_EQ(s.m_code_init, "Dim SQL");
    EXPECT_EQ(s.m_code_left, kLeft);
    EXPECT_EQ(s.m_code_right, "\"\t");
    EXPECT_EQ(Clipboard(), CCodeGenDlg::BuildCode("SELECT *\r\nFROM t", "Dim SQL", kLeft, "\"\t"));
    EXPECT_EQ(m_boxes, std::vector<std::string>{"ｺｰﾄﾞの作成が完了しました。"});
    std::string text;
    m_view->GetAllText(text);
    EXPECT_EQ(text, "SELECT *\r\nFROM t");
}

TEST_F(CodeGenTest, OnlyTheSelectionIsWrapped)
{
    m_view->SetAllText("SELECT a\r\nFROM t\r\nWHERE 1 = 1");
    // "SELECT a" and its CR LF take offsets 0 to 9, so 10 to 16 covers exactly the six characters
    // of "FROM t".
    m_view->SetSel(10, 16);
    WhenDialogShown([](CCodeGenDlg& dialog) { Button(dialog, 1)->click(); });
    m_view->GenerateCode();
    EXPECT_EQ(Clipboard(), std::string(kLeft) + "FROM t\"");
}

// Three ways to leave without OK. Each edits the left code first, so an edit that leaked into the
// settings would show up.
TEST_F(CodeGenTest, CancelEscapeAndCloseChangeNothing)
{
    const std::vector<std::pair<const char*, std::function<void(CCodeGenDlg&)>>> ways = {
        {"Cancel", [](CCodeGenDlg& d) { Button(d, 2)->click(); }},
        {"Escape",
         [](CCodeGenDlg& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
        {"close box", [](CCodeGenDlg& d) { d.close(); }},
    };
    m_view->SetAllText("SELECT 1");
    // View, settings and clipboard are shared by the three passes, and each pass must leave them
    // as the next one expects them.
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        WhenDialogShown([way](CCodeGenDlg& dialog) {
            dialog.Item(CCodeGenDlg::IDC_CODE_LEFT)->setText(QStringLiteral("changed"));
            way(dialog);
        });
        m_view->GenerateCode();
        EXPECT_EQ(theApp.m_settings.m_code_left, kLeft);
        EXPECT_EQ(Clipboard(), "before");
        EXPECT_TRUE(m_boxes.empty());
    }
}

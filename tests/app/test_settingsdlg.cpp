// The settings dialog: the tab width, the keyword checks and how OK stores them,
// which changes reach the windows, the drivers and the DB explorer, Cancel, the
// root folder, and an OK while the real server streams a large result.
#include "app/appsettings.h"
#include "app/childframe.h"
#include "app/connectparams.h"
#include "app/consolebar.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/settingsdlg.h"
#include "app/syntaxcoloreditor.h"
#include "controls/gridctrl.h"
#include "controls/keywordcolorlistctrl.h"
#include "controls/linklabel.h"
#include "util/dbkinds.h"
#include "explorers/sqlexplorerbar.h"
#include "explorers/sqlexplorertree.h"
#include "fakedriver.h"
#include "pgconnectparams.h"
#include "pgtestserver.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sstream>
#include <variant>

namespace {

// Counts the switches the dialog gives a driver.
class CSwitchDriver : public CFakeDriver {
public:
    // The overrides only count calls and drop the value passed, so a test learns how often the
    // dialog touched a driver, not which way a switch was set.
    void SetShowSystemObjects(bool) override { ++show_system; }
    void SetEucConversion(bool) override { ++euc; }
    int show_system = 0, euc = 0;
};

// Every setting as text, to compare before and after.
std::string Snapshot(CAppSettings& s)
{
    std::ostringstream out;
    // The entries supply both the key and a typed pointer to the member, so a setting is compared
    // by Snapshot as long as it is listed in Entries().
    for (const auto& e : s.Entries()) {
        out << e.key << "=";
        std::visit([&out](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            // Byte-sized values go through int because a stream writes a uint8_t as a character: 9
            // would come out as a tab instead of "9". The atomic is read with load() first.
            if constexpr (std::is_same_v<T, std::atomic<uint8_t>>)
                out << int(p->load());
            else if constexpr (std::is_same_v<T, uint8_t>)
                out << int(*p);
            else
                out << *p;
        }, e.member);
        out << "\n";
    }
    return out.str();
}

// Each test runs against the real application object. The global settings, the drivers and the
// message box hook outlive a test, so SetUp puts them in a known state and TearDown puts them
// back.
class SettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook answers every box with Ok at once and keeps its text, so no test blocks on a
        // modal box and the wording can be checked afterwards.
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
        // A failure here skips the test body, but TearDown still runs; the saved driver pointers
        // are then null from their initialisers.
        ASSERT_TRUE(theApp.InitInstance({}));
        // Replaces whatever InitInstance left in the settings, so results do not depend on the
        // machine's own configuration.
        theApp.m_settings.SetDefaults();
        m_saved_current = theApp.m_current_driver;
        m_saved_companion = theApp.m_companion_driver;
    }
    void TearDown() override
    {
        // Goes first: a test may have pointed these at drivers on its own stack, which are gone by
        // now, and closing the frame must not reach them.
        theApp.m_current_driver = m_saved_current;
        theApp.m_companion_driver = m_saved_companion;
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            // No event loop runs here, so deletions queued with deleteLater have to be delivered
            // by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The frame is asked for again because the deferred delete may already have freed it;
        // deleting null does nothing.
        delete theApp.GetMainFrame();
        theApp.ExitInstance();
        CMainFrame::SetSqlChildFactory({});
        theApp.m_settings.SetDefaults();
        // The hook captures this fixture, so it must be removed before the fixture is destroyed.
        platform::SetMessageBoxHook({});
    }
    std::unique_ptr<CSettingsDlg> Open()
    {
        // The dialog is filled by InitDialog but never shown with exec(), so a test can work its
        // controls and call OnOK directly. The source list is set before InitDialog and belongs to
        // the fixture, which outlives the dialog.
        auto dlg = std::make_unique<CSettingsDlg>();
        dlg->m_dsn_list = &m_sources;
        dlg->InitDialog();
        return dlg;
    }
    // Refers to the global settings, not a copy, so after OnOK it shows what was really stored.
    CAppSettings& s = theApp.m_settings;
    std::vector<std::string> boxes;
    std::vector<std::string> m_sources;
    CDbDriver* m_saved_current = nullptr;
    CDbDriver* m_saved_companion = nullptr;
};

} // namespace

TEST_F(SettingsDlgTest, TabWidthStaysOneToNineAndFallsBackToFour)
{
    auto dlg = Open();
    QLineEdit* width = dlg->Edit(CSettingsDlg::IDC_TAB_WIDTH);
    // The spin stops at both ends instead of wrapping: 9 up stays 9 and 1 down stays 1, while 5
    // moves to 6 or 4.
    const struct { const char* text; int step; const char* shown; } cases[] = {
        {"9", +1, "9"}, {"1", -1, "1"}, {"5", +1, "6"}, {"5", -1, "4"},
    };
    for (const auto& c : cases) {
        width->setText(QString::fromLatin1(c.text));
        dlg->OnTabWidthSpin(c.step);
        EXPECT_EQ(width->text().toStdString(), c.shown) << c.text << " " << c.step;
    }
    // The fallback happens while the text changes: setText alone turns an empty field or "0" into
    // "4", with no OK or loss of focus needed.
    for (const char* typed : {"", "0"}) {
        width->setText(QString::fromLatin1(typed));
        EXPECT_EQ(width->text().toStdString(), "4") << "'" << typed << "'";
    }
    width->setText(QStringLiteral("7"));
    dlg->OnOK();
    EXPECT_EQ(s.m_tab_cnt, 7);
}

TEST_F(SettingsDlgTest, KeywordChecksAndUpperCaseAtOk)
{
    auto dlg = Open();
    const std::string separatorMessage = "ｷｰﾜｰﾄﾞの中に区切り文字が含まれています。";
    const struct { const char* text; bool taken; const char* message; } cases[] = {
        {"", false, "ｷｰﾜｰﾄﾞが入力されていません。"},
        {" ", false, "入力された文字はｷｰﾜｰﾄﾞに登録できません。"},
        {"\t", false, "入力された文字はｷｰﾜｰﾄﾞに登録できません。"},
        {"A-B", true, nullptr},
        {"A B", false, "ｷｰﾜｰﾄﾞの中に区切り文字が含まれています。"},
        {"A(", false, "ｷｰﾜｰﾄﾞの中に区切り文字が含まれています。"},
        {"+", true, nullptr},
        {"表示", true, nullptr}, // 0x5C trail bytes are no backslash
    };
    // A null message means the keyword is accepted silently; otherwise exactly one box must
    // appear. The list is cleared for each row so an earlier box cannot count.
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(dlg->OnEndKeywordEdit(c.text), c.taken) << c.text;
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.text;
            // rfind with position 0 can match only at the start, so this is a prefix test and the
            // box may carry more text after the message.
            EXPECT_EQ(boxes[0].rfind(c.message, 0), 0u) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << c.text;
        }
    }

    CKeywordColorListCtrl* list = dlg->KeywordList();
    // The rows go straight into the list, bypassing OnEndKeywordEdit, and in lower case. OK then
    // stores them per colour number, in upper case and sorted, with a space around each word:
    // select, from becomes " FROM SELECT ".
    list->AddRow("select", 3);
    list->AddRow("from", 3);
    list->AddRow("表示", 5);
    dlg->OnOK();
    EXPECT_EQ(s.m_stress_keyword3, " FROM SELECT ");
    EXPECT_EQ(s.m_stress_keyword5, " 表示 ");
    EXPECT_NE(dlg->m_applied & CSettingsDlg::APPLIED_VIEWS, 0u);
}

TEST_F(SettingsDlgTest, WhatAnOkApplies)
{
    // Each row changes one control and names what OK must apply.
    const struct {
        const char* what;
        std::function<void(CSettingsDlg&)> change;
        // The exact set of bits expected in m_applied. Zero means the setting is stored but
        // nothing on screen or in a driver has to be refreshed.
        unsigned applied;
    } cases[] = {
        {"nothing", [](CSettingsDlg&) {}, 0},
        {"code texts", [](CSettingsDlg& d) { d.Edit(1058)->setText(QStringLiteral("x = ")); }, 0},
        {"LHA", [](CSettingsDlg& d) { d.Check(1086)->toggle(); }, 0},
        {"definition texts", [](CSettingsDlg& d) { d.Edit(1137)->setText(QStringLiteral("sys")); }, 0},
        {"tab spaces", [](CSettingsDlg& d) { d.Check(CSettingsDlg::IDC_TAB_SPACES)->toggle(); },
         CSettingsDlg::APPLIED_VIEWS},
        {"log font", [](CSettingsDlg& d) { d.m_fonts[1].m_font_size += 1; }, CSettingsDlg::APPLIED_LOG_FONT},
        {"data colour", [](CSettingsDlg& d) { d.m_fonts[2].m_font_back = 0x123456; },
         CSettingsDlg::APPLIED_DATA_FONT},
        {"favourites, not connected", [](CSettingsDlg& d) { d.Check(1156)->toggle(); }, 0},
    };
    for (const auto& c : cases) {
        // Each OK writes to the global settings, so without this reset a row would start from the
        // changes of the row before it.
        theApp.m_settings.SetDefaults();
        auto dlg = Open();
        c.change(*dlg);
        dlg->OnOK();
        // Compares the whole value, not a single bit, so a row also fails when OK applies more
        // than it should.
        EXPECT_EQ(dlg->m_applied, c.applied) << c.what;
    }
    EXPECT_EQ(s.m_db_bookmark, 1); // the last row still changed the setting
}

TEST_F(SettingsDlgTest, EditorChangesReachTheOpenWindows)
{
    // The window is opened before the dialog, so the change has to reach an editor that already
    // exists.
    QMdiSubWindow* child = theApp.GetMainFrame()->NewSqlWindow();
    ASSERT_NE(child, nullptr);
    CQelView* view = qobject_cast<CChildFrame*>(child)->GetActiveView();
    auto dlg = Open();
    dlg->m_fonts[0].m_font_size = 21;
    dlg->Check(CSettingsDlg::IDC_TAB_SPACES)->setChecked(false);
    dlg->OnOK();
    // The check box and the setting run opposite ways: unchecking spaces stores 1 in m_tab_istab.
    EXPECT_EQ(s.m_tab_istab, 1);
    EXPECT_EQ(s.m_editor_font.m_font_size, 21);
    // No events are processed after OnOK, so the font must have been handed to the editor within
    // that call.
    EXPECT_EQ(view->Editor()->font().pointSize(), 21);
}

TEST_F(SettingsDlgTest, ExplorerIsRebuiltOnlyForSwitchesOfTheConnectedKind)
{
    CSwitchDriver current, companion;
    current.m_kind = companion.m_kind = DBKIND_POSTGRESQL;
    theApp.m_current_driver = &current;
    theApp.m_companion_driver = &companion;
    // A driver switch counts only when it belongs to the connected kind: 1103 rebuilds on
    // PostgreSQL, while 1122 and 1149 are stored without touching the explorer.
    const struct { const char* what; int id; bool connected; bool rebuilt; } cases[] = {
        {"favourites, connected", 1156, true, true},
        {"favourites, not connected", 1156, false, false},
        {"PostgreSQL system objects", 1103, true, true},
        {"PostgreSQL EUC", 1130, true, true},
        {"MySQL system objects on PostgreSQL", 1122, true, false},
        {"Oracle system objects on PostgreSQL", 1149, true, false},
    };
    for (const auto& c : cases) {
        theApp.m_settings.SetDefaults();
        current.m_connected = companion.m_connected = c.connected;
        // The same two drivers serve the whole table, so the counts checked below start again at
        // zero for each row.
        current.euc = companion.euc = companion.show_system = 0;
        auto dlg = Open();
        dlg->Check(c.id)->toggle();
        dlg->OnOK();
        EXPECT_EQ((dlg->m_applied & CSettingsDlg::APPLIED_EXPLORER) != 0, c.rebuilt) << c.what;
        // A rebuild hands the switches to both drivers once, whatever caused it: the connected
        // favourites row flips no driver switch and still expects one call on each.
        EXPECT_EQ(current.euc, c.rebuilt ? 1 : 0) << c.what;
        EXPECT_EQ(companion.euc, c.rebuilt ? 1 : 0) << c.what;
        EXPECT_EQ(companion.show_system, c.rebuilt ? 1 : 0) << c.what;
    }
}

TEST_F(SettingsDlgTest, CancelChangesNothing)
{
    // Taken before the dialog opens, so a setting changed merely by opening it would show up too.
    const std::string before = Snapshot(s);
    auto dlg = Open();
    for (int id : {1057, 1148, 1093, 1113, 1127, 1144, 1137})
        dlg->Edit(id)->setText(QStringLiteral("changed"));
    for (int id : {1054, 1086, 1107, 1156, 1103, 1130, 1154, 1124, 1149, 1151})
        dlg->Check(id)->toggle();
    // Fonts, keywords and the root folder are not plain fields or checks, so they are changed
    // through the dialog's own working copies; reject() must leave all of these behind.
    dlg->m_fonts[0].m_font_name = "other";
    dlg->KeywordList()->AddRow("NEWWORD", 2);
    dlg->OnDeleteKeyword();
    dlg->SetRootFolder("/srv/");
    dlg->reject();
    EXPECT_EQ(Snapshot(s), before);
}

TEST_F(SettingsDlgTest, RootFolderLosesOnlyATrailingSlash)
{
    // Repeated trailing slashes all go, so "/a/b//" becomes "/a/b", but "/" stays because removing
    // its slash would leave an empty path.
    const struct { const char* chosen; const char* stored; } cases[] = {
        {"/srv/", "/srv"}, {"/db", "/db"}, {"/", "/"}, {"/a/b//", "/a/b"},
    };
    // The settings are not reset between rows, but each stored path differs from the one before
    // it, so a row cannot pass on an earlier result.
    for (const auto& c : cases) {
        auto dlg = Open();
        dlg->SetRootFolder(c.chosen);
        dlg->OnOK();
        EXPECT_EQ(s.m_sqlexp_rootdir, c.stored) << c.chosen;
        EXPECT_EQ(dlg->m_applied & CSettingsDlg::APPLIED_ROOT_FOLDER, CSettingsDlg::APPLIED_ROOT_FOLDER);
    }
    // The SQL explorer is built again on the new root.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    auto dlg = Open();
    dlg->SetRootFolder(platform::FromQt(root.path()) + "/");
    dlg->OnOK();
    CSqlExplorerTree* tree = theApp.GetMainFrame()->m_sql_explorer_bar->Tree();
    EXPECT_EQ(s.m_sqlexp_rootdir, platform::FromQt(root.path()));
    EXPECT_EQ(tree->RootPath(), s.m_sqlexp_rootdir);
}

// The driver switch of an OK must not land under the worker that streams the
// rows: the run ends with every row, and the switch follows.
TEST_F(SettingsDlgTest, OkDuringALargeStreamingSelectKeepsEveryRow)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    CMainFrame* frame = theApp.GetMainFrame();
    const CConnectParams p = PgConnectParams(server);
    frame->Connect(p);
    // Read only after Connect, which selects the driver for the server's kind.
    CDbDriver* pg = theApp.m_current_driver;
    ASSERT_TRUE(pg->IsConnected());

    QMdiSubWindow* child = frame->NewSqlWindow();
    CQelView* view = qobject_cast<CChildFrame*>(child)->GetActiveView();
    view->SetAllText("SELECT n FROM generate_series(1,1000000) n");
    view->SetModified(false);
    view->StartRun(RUNKIND_EXECUTE);
    CGridCtrl* grid = frame->m_console_bar->m_grid;
    // Waiting for more than 1000 rows proves the worker is already streaming, while most of the
    // million rows are still likely to come when OK is pressed.
    ASSERT_TRUE(platform::WaitWithEvents([grid] { return grid->GetRowCount() > 1000; }, 30000));

    auto dlg = Open();
    dlg->Check(1103)->toggle(); // PostgreSQL system objects: the drivers are switched
    dlg->OnOK();
    // The bit is set as soon as OnOK returns, even though the drivers are switched only after the
    // run.
    EXPECT_NE(dlg->m_applied & CSettingsDlg::APPLIED_EXPLORER, 0u);
    ASSERT_TRUE(platform::WaitWithEvents([frame] { return frame->m_executing.load() == 0; }, 240000));
    // The grid counts one row beyond the data: 1,000,000 selected rows give 1,000,001, and SELECT
    // 1 below gives 2.
    EXPECT_EQ(grid->GetRowCount(), 1000001);

    // The session still answers once the deferred switch has been made.
    QCoreApplication::processEvents();
    view->SetAllText("SELECT 1");
    view->StartRun(RUNKIND_EXECUTE);
    // This relies on StartRun raising m_executing before it returns; otherwise the wait would end
    // at once and the grid would be read too early.
    ASSERT_TRUE(platform::WaitWithEvents([frame] { return frame->m_executing.load() == 0; }, 10000));
    EXPECT_EQ(grid->GetRowCount(), 2);
    view->SetModified(false); // closing asks nothing
    // Both connections are closed and the driver deselected here, before TearDown overwrites the
    // two driver pointers.
    pg->Disconnect();
    theApp.m_companion_driver->Disconnect();
    theApp.SelectDriver(DBKIND_NONE);
}

// A caption with an "&" key on any page shows the key underlined and reaches a
// control: without a buddy the label would show the "&" as it stands.
TEST_F(SettingsDlgTest, EveryCaptionKeyReachesAControl)
{
    auto dlg = Open();
    // findChildren searches the whole tree, so labels on pages that are not in front are checked
    // as well.
    for (const QLabel* label : dlg->findChildren<QLabel*>()) {
        const QString text = label->text();
        const qsizetype amp = text.indexOf(u'&');
        // Passes over captions without a key: no "&", one at the very end, or "&&", which stands
        // for a literal ampersand. Only the first "&" is looked at.
        if (amp < 0 || amp + 1 >= text.size() || text.at(amp + 1) == u'&')
            continue;
        EXPECT_NE(label->buddy(), nullptr) << platform::ToUtf8(platform::FromQt(text));
    }
}

// A configured face that is not installed is shown in the installed one; the
// font dialog starts from that face, so an OK that changes nothing keeps it.
TEST_F(SettingsDlgTest, TheFontDialogStartsFromTheFaceTheTextIsShownIn)
{
    // Set before Open, because the dialog works on the fonts it took from the settings when it was
    // initialised.
    s.m_editor_font.m_font_name = "ＭＳ ゴシック";
    s.m_editor_font.m_font_size = 11;
    const QString shown = s.m_editor_font.InstalledFamily();
    // With the face installed, the configured and the shown name would be equal and the test could
    // prove nothing, so it stops here.
    ASSERT_NE(shown, platform::ToQt(s.m_editor_font.m_font_name)) << "the face must be missing here";
    auto dlg = Open();
    EXPECT_EQ(dlg->Sample()->font().family(), shown);
    QString offered;
    QTimer answer;
    // click() below blocks inside the modal font dialog, so the answer must come from a timer
    // firing in that dialog's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Early ticks may find no modal widget; the cast then gives null and the repeating timer
        // tries again.
        if (auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
            offered = fonts->currentFont().family();
            fonts->accept();
        }
    });
    answer.start(5);
    // The button is found by its object name, which is the control number as text.
    auto* font = dlg->findChild<QPushButton*>(QStringLiteral("1051"));
    ASSERT_NE(font, nullptr);
    font->click();
    EXPECT_EQ(offered, shown);
    // Accepting unchanged stores the installed face in place of the configured name, and the size
    // stays at 11.
    EXPECT_EQ(dlg->m_fonts[0].m_font_name, platform::FromQt(shown));
    EXPECT_EQ(dlg->m_fonts[0].m_font_size, 11);
}

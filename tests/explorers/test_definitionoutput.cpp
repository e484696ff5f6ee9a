// The definition-document commands of the DB explorer over a scripted catalogue:
// the folder and single-object runs, the selection dialog, the progress dialog's
// texts, failures and Cancel (nothing saved, the old file kept), and the fetch
// gate held while the run uses the driver.
#include "explorerfixture.h"

#include "explorers/dbexplorermenu.h"
#include "explorers/definitioncommands.h"
#include "explorers/definitionoutputdlg.h"
#include "explorers/objectselectdlg.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "util/objkinds.h"
#include "workbookreader.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Drives the definition commands through the tree's own menu path and checks the saved workbook,
// the message boxes and the folder around the file. SetUp scripts the catalogue and replaces the
// save prompt, so a command runs without a file dialog. The commands open modal dialogs and do not
// return until these close, so a test that acts inside one must queue the action with OnModal
// before it runs the command. Results are then read back from m_boxes, m_prompted and the file at
// m_path.
class DefinitionOutputTest : public ExplorerFixture {
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_VIEW, OBJKIND_SEQUENCE};
        m_driver.m_names[OBJKIND_TABLE] = {"emp", "dept", "bonus"};
        m_driver.m_names[OBJKIND_VIEW] = {"v_emp"};
        CDbColumnDef id;
        id.m_name = "id";
        id.m_type = "int4";
        for (const char* name : {"emp", "dept", "bonus"})
            m_driver.m_objects[name].columns = {id};
        // Kept in the program's own string form, because the tests compare it inside message
        // texts. Calls that go to the file system or to ReadWorkbook convert it back with
        // ToFsPath.
        m_path = platform::FromFsPath(m_dir.filePath("book.xlsx").toStdString());
        // The hook stands in for the save dialog: it notes the proposed file name, hands back
        // m_path and answers with m_save, where false plays a user who cancels.
        CDefinitionCommands::SetSavePrompt([this](const std::string& fileName, std::string& path) {
            m_prompted.push_back(fileName);
            path = m_path;
            return m_save;
        });
        Build();
    }

    void TearDown() override
    {
        // The prompt is held by the class, not by this fixture, and its lambda captures this. It
        // has to go before the fixture is destroyed.
        CDefinitionCommands::SetSavePrompt({});
        ExplorerFixture::TearDown();
    }

    // Runs `action` on the modal dialog of type T once it is open.
    template <class T>
    void OnModal(std::function<void(T&)> action, int afterMs = 0)
    {
        // Each timer holds its own copy of the poll, so nothing refers to itself
        // and nothing is left once the dialog is found.
        struct Poll {
            std::function<void(T&)> action;
            int afterMs;
            void operator()() const
            {
                // A modal dialog of another type, or none, leaves the cast null and the poll goes
                // on, so an action can wait for a dialog that opens later in the same command.
                if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                    // The dialog is the timer's context object: if it is destroyed before afterMs
                    // has passed, Qt drops the call and the action does not run on a dead pointer.
                    QTimer::singleShot(afterMs, dialog, [dialog, action = action] { action(*dialog); });
                    return;
                }
                QTimer::singleShot(5, *this);
            }
        };
        // A delay of 0 still waits for an event loop, which is normally the one the modal dialog
        // starts. Called after the command, this would come too late.
        QTimer::singleShot(0, Poll{std::move(action), afterMs});
    }

    // The folder commands as the context menu runs them.
    void Folder(int kind, bool select)
    {
        const int id = select ? CDbExplorerMenu::ID_OUTPUT_CHOSEN_DEFINITIONS : CDbExplorerMenu::ID_OUTPUT_DEFINITIONS;
        const auto items = m_tree->PrepareMenu(ExplorerFixture::Folder(kind));
        // A failed ASSERT leaves this helper only; the calling test goes on with its own checks.
        ASSERT_TRUE(std::any_of(items.begin(), items.end(), [id](const auto& item) { return item.id == id; }));
        ASSERT_TRUE(m_tree->IsCommandEnabled(id));
        m_tree->RunCommand(id);
    }

    std::vector<std::string> SheetNames()
    {
        std::vector<std::string> names;
        // An object without a "sheets" array gives an empty list, so a missing result shows up as
        // a failed comparison and not as a crash.
        const QJsonObject book = ReadWorkbook(platform::ToFsPath(m_path));
        for (const auto& sheet : book["sheets"].toArray())
            names.push_back(platform::FromQt(sheet.toObject()["name"].toString()));
        return names;
    }

    // Files in the folder other than `keep` (temporaries left behind).
    QStringList Others(const QString& keep = QStringLiteral("book.xlsx"))
    {
        // Hidden files are listed as well, so a temporary with a leading dot would be noticed too.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(keep);
        return names;
    }

    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes)
            texts.push_back(box.text);
        return texts;
    }

    QTemporaryDir m_dir;
    std::string m_path;
    bool m_save = true;
    std::vector<std::string> m_prompted;
};

TEST_F(DefinitionOutputTest, FolderCommandWritesTheListAndEveryDefinition)
{
    Folder(OBJKIND_TABLE, false);
    // The label "kind0" stands for OBJKIND_TABLE in all texts here. The proposed name is the
    // document title without folder or extension.
    EXPECT_EQ(m_prompted, std::vector<std::string>{"kind0定義書"});
    // The list sheet comes first, then one sheet for each name in the order the catalogue returned
    // them, not sorted.
    EXPECT_EQ(SheetNames(), (std::vector<std::string>{"kind0一覧", "emp", "dept", "bonus"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"kind0定義書が「" + m_path + "」に出力されました。"});
    EXPECT_TRUE(m_boxes[0].kind == platform::BoxKind::Information);
    EXPECT_TRUE(Others().isEmpty());
}

TEST_F(DefinitionOutputTest, AKindWithoutObjectsGivesTheHeadingsAndASavedFile)
{
    // SetUp offers this kind but scripts no names for it. An empty list is still a success: the
    // list sheet is written and the user is told.
    Folder(OBJKIND_SEQUENCE, false);
    EXPECT_EQ(SheetNames(), std::vector<std::string>{"kind10一覧"});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].kind == platform::BoxKind::Information);
}

TEST_F(DefinitionOutputTest, ProgressDialogShowsTitleStepsAndFullRange)
{
    CDefinitionOutputDlg dialog(m_driver);
    dialog.m_kind = OBJKIND_TABLE;
    dialog.m_path = m_path;
    const std::vector<std::string> names = {"dept", "emp"};
    dialog.m_selected = 1;
    // The dialog gets a pointer to the caller's vector, so names has to live until DoModal
    // returns. The run itself happens inside DoModal.
    dialog.m_names = &names;
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), u"定義書出力 進行状況");
    EXPECT_EQ(dialog.TitleText(), "選択されたkind0の定義を「" + m_path + "」に出力しています。");
    EXPECT_EQ(dialog.StepText(), "ﾜｰｸﾌﾞｯｸを保存中です...");
    EXPECT_EQ(dialog.ProgressMaximum(), 7);
    // The value must reach the maximum, so that the bar is full when the dialog closes. A new step
    // in the run needs the range changed with it.
    EXPECT_EQ(dialog.ProgressValue(), 7);
    EXPECT_EQ(SheetNames(), (std::vector<std::string>{"kind0一覧", "dept", "emp"}));
    EXPECT_TRUE(m_boxes.empty()); // the caller tells of the success
}

TEST_F(DefinitionOutputTest, FailuresStopTheRunAndKeepTheOldFile)
{
    struct Case {
        const char* what;
        std::function<void(CFakeCatalogDriver&)> script;
        std::string box;
    };
    const Case cases[] = {
        {"a definition", [](CFakeCatalogDriver& d) { d.m_objects["dept"].fail_columns = true; },
         "ｵﾌﾞｼﾞｪｸﾄのﾌｨｰﾙﾄﾞ定義情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。|catalogue failure"},
        {"the names", [](CFakeCatalogDriver& d) { d.m_fail_names_at = d.m_name_calls + 2; },
         "ｵﾌﾞｼﾞｪｸﾄを列挙中にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。|catalogue failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from known old contents, so that the comparison below proves that this
        // run left the file alone.
        ASSERT_TRUE(platform::WriteFileAtomic(m_path, "old workbook"));
        // The driver is shared by the cases, so the failure scripted by the one before is cleared
        // first. Otherwise the names case would still carry the broken "dept".
        m_driver.m_objects["dept"].fail_columns = false;
        m_driver.m_fail_names_at = 0;
        c.script(m_driver);
        m_boxes.clear();
        Folder(OBJKIND_TABLE, false);
        // One box for each failure: the program's message, a bar, then the driver's own error
        // text. No success box may follow.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
        EXPECT_TRUE(m_boxes[0].kind == platform::BoxKind::Error);
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(m_path, bytes));
        EXPECT_EQ(bytes, "old workbook");
        EXPECT_TRUE(Others().isEmpty()) << Others().join(u' ').toStdString();
    }
}

TEST_F(DefinitionOutputTest, CancelMidRunWritesNothingAndSaysNothing)
{
    ASSERT_TRUE(platform::WriteFileAtomic(m_path, "old workbook"));
    // The delay is longer than the 4 seconds allowed below, so the test passes only if Cancel
    // interrupts the read and does not wait for it to end.
    m_driver.m_objects["dept"].properties_delay_ms = 5000;
    // Cancel once the run is inside the slow read of "dept".
    const size_t before = m_driver.SelectedObjects().size();
    OnModal<CDefinitionOutputDlg>([this, before](CDefinitionOutputDlg& dialog) {
        // Objects are selected in list order, "emp" and then "dept", so two selections more than
        // before mean that the slow one has been reached. IsBusy confirms that the driver is at
        // work when Cancel comes.
        WaitUntil([this, before] { return m_driver.SelectedObjects().size() >= before + 2 && m_driver.IsBusy(); });
        dialog.reject();
    });
    const auto start = std::chrono::steady_clock::now();
    Folder(OBJKIND_TABLE, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)); // the read was stopped
    // Unlike a failure, a cancel shows no box at all, neither error nor success.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_GE(m_driver.m_cancel_calls.load(), 1);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(m_path, bytes));
    EXPECT_EQ(bytes, "old workbook");
    EXPECT_TRUE(Others().isEmpty());
}

TEST_F(DefinitionOutputTest, ATreeExpansionDuringTheRunWaitsForIt)
{
    // The slow first object keeps the run on the driver long enough for the expansion to fall into
    // it.
    m_driver.m_objects["emp"].properties_delay_ms = 300;
    OnModal<CDefinitionOutputDlg>([this](CDefinitionOutputDlg&) { Expand(OBJKIND_VIEW); });
    Folder(OBJKIND_TABLE, false);
    // The expansion may still be pending when the command returns; Settle lets it finish before
    // the tree is examined.
    Settle();
    // The fake driver raises this flag when two uses overlap. The check on the children below
    // shows that the expansion was put off and not dropped.
    EXPECT_FALSE(m_driver.m_overlap.load());
    EXPECT_EQ(Children(ExplorerFixture::Folder(OBJKIND_VIEW)), std::vector<std::string>{"v_emp"});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].kind == platform::BoxKind::Information);
}

TEST_F(DefinitionOutputTest, SelectionDialogListsNamesAndNeedsAChoice)
{
    CObjectSelectDlg dialog(m_driver);
    dialog.m_kind = OBJKIND_TABLE;
    // Called directly, without a modal loop, so accept() can be tried repeatedly on the same
    // dialog and its result read in between.
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.windowTitle(), u"ｵﾌﾞｼﾞｪｸﾄ選択");
    EXPECT_EQ(dialog.PromptText(), "定義書を出力するkind0を選択して下さい。");
    ASSERT_EQ(dialog.List()->count(), 3);
    dialog.accept(); // nothing selected: a warning, and the dialog stays
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"出力するkind0を選択して下さい。"});
    EXPECT_TRUE(m_boxes[0].kind == platform::BoxKind::Warning);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Selected in reverse, bottom row first, to show that m_names follows the rows of the list and
    // not the order of the clicks.
    dialog.List()->item(2)->setSelected(true);
    dialog.List()->item(0)->setSelected(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_names, (std::vector<std::string>{"emp", "bonus"})); // top to bottom

    // The very next read of names fails. OnInitDialog then shows the error and returns false.
    m_driver.m_fail_names_at = m_driver.m_name_calls + 1;
    CObjectSelectDlg failing(m_driver);
    failing.m_kind = OBJKIND_TABLE;
    EXPECT_FALSE(failing.OnInitDialog());
    EXPECT_EQ(m_boxes.back().text, "ｵﾌﾞｼﾞｪｸﾄを列挙中にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。|catalogue failure");
}

TEST_F(DefinitionOutputTest, SelectionCommandWritesTheChosenObjects)
{
    OnModal<CObjectSelectDlg>([](CObjectSelectDlg& dialog) {
        dialog.List()->item(1)->setSelected(true);
        dialog.accept();
    });
    Folder(OBJKIND_TABLE, true);
    EXPECT_EQ(SheetNames(), (std::vector<std::string>{"kind0一覧", "dept"}));
    ASSERT_EQ(m_boxes.size(), 1u);

    // Cancel in the selection dialog or in the save dialog ends the command.
    OnModal<CObjectSelectDlg>([](CObjectSelectDlg& dialog) { dialog.reject(); });
    Folder(OBJKIND_TABLE, true);
    m_save = false;
    Folder(OBJKIND_TABLE, false);
    EXPECT_EQ(m_boxes.size(), 1u);
    // The first run asked for a file, the cancelled selection ended before the prompt, and the
    // last run asked again and was refused: two prompts for three commands. The selection
    // therefore comes before the save prompt.
    EXPECT_EQ(m_prompted.size(), 2u);
}

TEST_F(DefinitionOutputTest, SingleObjectCommandWritesOneSheet)
{
    SelectObject(OBJKIND_TABLE, "dept");
    m_tree->PrepareMenu(Child(OBJKIND_TABLE, "dept"));
    ASSERT_TRUE(m_tree->IsCommandEnabled(CDbExplorerMenu::ID_OUTPUT_DEFINITION));
    m_tree->RunCommand(CDbExplorerMenu::ID_OUTPUT_DEFINITION);
    // For a single object the bare object name is proposed, and the workbook gets no list sheet.
    EXPECT_EQ(m_prompted, std::vector<std::string>{"dept"});
    EXPECT_EQ(SheetNames(), std::vector<std::string>{"dept"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"「dept」の定義書が「" + m_path + "」に出力されました。"});

    m_driver.m_objects["emp"].fail_columns = true;
    // The second run skips the menu: the context item is set by hand and the handler called
    // directly, so the item has to be set first.
    m_tree->SetContextItem(Child(OBJKIND_TABLE, "emp"));
    m_tree->OnOutputDefinition();
    EXPECT_EQ(m_boxes.back().text, "ｵﾌﾞｼﾞｪｸﾄのﾌｨｰﾙﾄﾞ定義情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。|catalogue failure");
    EXPECT_TRUE(m_boxes.back().kind == platform::BoxKind::Error);
    EXPECT_EQ(SheetNames(), std::vector<std::string>{"dept"}); // the first workbook stays
}

} // namespace

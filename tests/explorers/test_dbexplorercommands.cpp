// The DB explorer's commands on a scripted catalogue: the data commands through the
// active view's messages (refused without an SQL window, asking while a statement
// runs), names quoted per database kind, the administrative statements and what
// they refuse, favourites, show-system-objects and the double click.
#include "explorerfixture.h"

#include "controls/filedialogex.h"
#include "util/objkinds.h"

namespace {

using M = CDbExplorerMenu;
using Log = std::vector<std::string>;

// Runs menu commands on a tree built from the scripted driver and checks three traces of each: the
// calls the host logged, the message boxes shown, and the items left in the tree. The usual path
// is Script, which fills one folder, then RunOn, which runs one command and leaves just that
// command's traces in the log and the boxes.
class DbExplorerCommandsTest : public ExplorerFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first so that nothing in it can replace the message box hook
        // installed below.
        ExplorerFixture::SetUp();
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text, platform::IsUiThread()});
            // m_agree decides questions alone; warnings, errors and notices are answered with Ok
            // whatever its value.
            const bool question = kind == platform::BoxKind::QuestionOkCancel;
            return question && !m_agree ? platform::BoxAnswer::Cancel : platform::BoxAnswer::Ok;
        });
    }

    // Builds the tree with `kinds` of the given names, then runs `id` on `name`.
    void Script(int dbKind, int kind, std::vector<std::string> names)
    {
        // The driver is scripted before Build, because the build reads the kinds and the worker
        // started by Expand reads the names.
        m_driver.m_db_kind = dbKind;
        m_driver.m_kinds = {kind};
        m_driver.m_names[kind] = std::move(names);
        Build();
        Expand(kind);
        // The names are fetched by a worker, so Child can find them once this has returned.
        Settle();
    }

    void RunOn(QTreeWidgetItem* item, int id)
    {
        // A failed ASSERT here leaves RunOn but not the calling test, which goes on with the log
        // and boxes of the command before.
        ASSERT_NE(item, nullptr);
        // Preparing the menu may itself cause work, so it is allowed to finish before the records
        // are cleared; what they hold afterwards comes from the command.
        m_tree->PrepareMenu(item);
        Settle();
        m_host.log.clear();
        m_boxes.clear();
        m_tree->RunCommand(id);
        Settle();
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const RecordedBox& box : m_boxes)
            texts.push_back(box.text);
        return texts;
    }

    // The answer to Ok/Cancel questions; false presses Cancel.
    bool m_agree = true;
};

TEST_F(DbExplorerCommandsTest, DataCommandsSendTheirSqlThroughTheView)
{
    struct Case {
        int db_kind;
        int kind;
        const char* name;
        int command;
        Log log;
    };
    // The rows differ in quoting and in the steps around the statement. MySQL quotes with
    // backticks and the others with double quotes, and the ODBC name own.t is split at the dot
    // into two quoted parts. A table gets a new-row step that a view does not, and the read-only
    // command replaces that step with its own. A new record selects with WHERE 1=2, which gives
    // the columns but no rows.
    const Case cases[] = {
        {DBKIND_POSTGRESQL, OBJKIND_TABLE, "Emp", M::ID_OPEN_ALL, {"sql SELECT * FROM \"Emp\"", "new-row", "run 5"}},
        {DBKIND_MYSQL, OBJKIND_TABLE, "order", M::ID_OPEN_ALL, {"sql SELECT * FROM `order`", "new-row", "run 5"}},
        {DBKIND_ODBC, OBJKIND_TABLE, "own.t", M::ID_OPEN_ALL, {"sql SELECT * FROM \"own\".\"t\"", "new-row", "run 5"}},
        {DBKIND_ODBC, OBJKIND_ALIAS, "syn", M::ID_OPEN_ALL, {"sql SELECT * FROM \"syn\"", "new-row", "run 5"}},
        {DBKIND_POSTGRESQL, OBJKIND_VIEW, "v", M::ID_OPEN_ALL, {"sql SELECT * FROM \"v\"", "run 5"}},
        {DBKIND_POSTGRESQL, OBJKIND_TABLE, "t", M::ID_OPEN_ALL_READ_ONLY,
         {"sql SELECT * FROM \"t\"", "read-only", "run 5"}},
        {DBKIND_ORACLE, OBJKIND_TABLE, "EMP", M::ID_NEW_RECORD,
         {"sql SELECT * FROM \"EMP\" WHERE 1=2", "new-row", "run 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.db_kind, c.kind, {c.name});
        RunOn(Child(c.kind, c.name), c.command);
        EXPECT_EQ(m_host.log, c.log);
        EXPECT_TRUE(m_boxes.empty());
        // The next case scripts another database kind and other names, so the tree has to be gone
        // before the driver is changed.
        m_tree->ClearTree();
    }
}

TEST_F(DbExplorerCommandsTest, WithoutAnSqlWindowEveryDataCommandWarnsAndSendsNothing)
{
    Script(DBKIND_POSTGRESQL, OBJKIND_TABLE, {"emp"});
    // The view is taken away after the tree is built, so the commands themselves have to notice
    // that it is missing.
    m_host.has_view = false;
    for (int id : {M::ID_OPEN_ALL, M::ID_OPEN_ALL_READ_ONLY, M::ID_NEW_RECORD, M::ID_OPEN_WITH_CONDITION,
                   M::ID_EXPORT_ALL, M::ID_EXPORT_WITH_CONDITION, M::ID_IMPORT}) {
        SCOPED_TRACE(id);
        RunOn(Child(OBJKIND_TABLE, "emp"), id);
        EXPECT_TRUE(m_host.log.empty());
        // RunOn clears the boxes each time, so this counts one warning per command and not a
        // running total.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].kind, platform::BoxKind::Warning);
        // rfind with position 0 tests for a prefix; the text after it is left unchecked and
        // printed on failure.
        EXPECT_EQ(m_boxes[0].text.rfind("SQL編集ｳｨﾝﾄﾞｳがないため、", 0), 0u) << m_boxes[0].text;
    }
}

TEST_F(DbExplorerCommandsTest, RunningStatementIsCancelledOnlyWhenTheUserAgrees)
{
    Script(DBKIND_POSTGRESQL, OBJKIND_TABLE, {"emp"});
    // Stays true through the refused run, as checked below, so the second run meets the same
    // running statement.
    m_host.executing = true;
    m_agree = false;
    RunOn(Child(OBJKIND_TABLE, "emp"), M::ID_OPEN_ALL);
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_TRUE(m_host.executing);
    EXPECT_EQ(BoxTexts(), Log{"現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙして全ﾃﾞｰﾀの取得を続けますか？\n"});

    m_agree = true;
    RunOn(Child(OBJKIND_TABLE, "emp"), M::ID_OPEN_ALL);
    // The cancel comes before the new statement is handed over; the other way round, it would hit
    // the statement just requested.
    EXPECT_EQ(m_host.log, (Log{"cancel", "sql SELECT * FROM \"emp\"", "new-row", "run 5"}));
}

TEST_F(DbExplorerCommandsTest, KillSendsOnlyANumericProcessId)
{
    // The process id is the number in front of the bracket. "12x (a@b)" shows that leading digits
    // are not enough: the whole part has to be numeric, or KILL 12 would end some other process.
    Script(DBKIND_MYSQL, OBJKIND_PROCESS, {"abc (x@y)", "12x (a@b)", "noparen", "42 (root@localhost)"});
    // The bar separates the message from its detail text, which is empty here and holds the
    // driver's error further down.
    const std::string refused = "指定されたﾌﾟﾛｾｽのﾌﾟﾛｾｽIDを取得することが出来ませんでした。|";
    for (const char* name : {"abc (x@y)", "12x (a@b)", "noparen"}) {
        SCOPED_TRACE(name);
        RunOn(Child(OBJKIND_PROCESS, name), M::ID_KILL_PROCESS);
        // The question comes first and the id is examined after the user agrees, hence two boxes
        // for a name that cannot be used.
        EXPECT_EQ(BoxTexts(), (Log{std::string(name) + "をKILLします。よろしいですか？", refused}));
        EXPECT_TRUE(m_host.log.empty()); // nothing sent
        EXPECT_NE(Child(OBJKIND_PROCESS, name), nullptr);
    }

    // The server does not know the id: the error box, and the entry stays.
    m_driver.m_execute_result = DBRES_ERROR;
    m_driver.m_error = "Unknown thread id: 42";
    RunOn(Child(OBJKIND_PROCESS, "42 (root@localhost)"), M::ID_KILL_PROCESS);
    EXPECT_EQ(m_host.log, Log{"sql KILL 42"});
    // The question, then the error.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, "ﾌﾟﾛｾｽのKILL処理中にｴﾗｰが発生しました。|Unknown thread id: 42");
    EXPECT_NE(Child(OBJKIND_PROCESS, "42 (root@localhost)"), nullptr);

    // The same entry is killed again, now with success, which shows that the failed attempt left
    // it usable.
    m_driver.m_execute_result = DBRES_OK;
    RunOn(Child(OBJKIND_PROCESS, "42 (root@localhost)"), M::ID_KILL_PROCESS);
    EXPECT_EQ(m_boxes.back().text, "42 (root@localhost)のKILL処理が完了しました。");
    // The item is removed from the tree once the server has accepted the statement.
    EXPECT_EQ(Child(OBJKIND_PROCESS, "42 (root@localhost)"), nullptr);

    // Cancel on the question sends nothing.
    m_agree = false;
    RunOn(Child(OBJKIND_PROCESS, "noparen"), M::ID_KILL_PROCESS);
    // Just the question: although this name has no usable id, the refusal is not reached after
    // Cancel.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_host.log.empty());
}

TEST_F(DbExplorerCommandsTest, KillSessionNeedsANumericSidAndSerial)
{
    // A session is named SID, hyphen, serial number. "12" lacks the serial, "-5" lacks the SID,
    // and in the third name a quote follows the digits, which would end the quoted literal in the
    // statement too early.
    Script(DBKIND_ORACLE, OBJKIND_SESSION, {"12-345", "12", "1-2' or '1", "-5"});
    for (const char* name : {"12", "1-2' or '1", "-5"}) {
        SCOPED_TRACE(name);
        RunOn(Child(OBJKIND_SESSION, name), M::ID_KILL_SESSION);
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[1].text, "指定されたｾｯｼｮﾝのSID及びｼﾘｱﾙ番号を取得することが出来ませんでした。|");
        EXPECT_TRUE(m_host.log.empty());
    }
    RunOn(Child(OBJKIND_SESSION, "12-345"), M::ID_KILL_SESSION);
    // The hyphen of the name becomes the comma of the statement: 12-345 gives '12,345'.
    EXPECT_EQ(m_host.log, Log{"sql ALTER SYSTEM KILL SESSION '12,345'"});
    EXPECT_EQ(BoxTexts(), (Log{"12-345を強制切断します。よろしいですか？", "12-345の強制切断が完了しました。"}));
    EXPECT_EQ(Child(OBJKIND_SESSION, "12-345"), nullptr);
}

TEST_F(DbExplorerCommandsTest, FlushPrivilegesAsksThenReports)
{
    // The folder may stay empty, since the command runs on the root.
    Script(DBKIND_MYSQL, OBJKIND_TABLE, {});
    RunOn(m_tree->Root(), M::ID_FLUSH_PRIVILEGES);
    EXPECT_EQ(m_host.log, Log{"sql FLUSH PRIVILEGES"});
    EXPECT_EQ(BoxTexts(), (Log{"FLUSH PRIVILEGES を実行して権限情報の再読み込みを行います。よろしいですか？",
                               "権限情報の再読み込みが完了しました。"}));
    m_driver.m_execute_result = DBRES_ERROR;
    RunOn(m_tree->Root(), M::ID_FLUSH_PRIVILEGES);
    // The part after the bar is the driver's default m_error, as this test sets no text of its
    // own.
    EXPECT_EQ(m_boxes.back().text, "FLUSH PRIVILEGES を実行中にDBエラーが発生しました。|catalogue failure");
    EXPECT_NE(m_tree->Root(), nullptr);
}

TEST_F(DbExplorerCommandsTest, FavouritesCommandsKeepStoreAndFolderAlike)
{
    // Has to be set before Build, which decides there whether the tree gets a favourites folder.
    m_host.favourites = true;
    m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_SEQUENCE};
    m_driver.m_names[OBJKIND_TABLE] = {"x", "emp"};
    // The table and the sequence share the name x, so each command below has to tell them apart by
    // kind as well.
    m_driver.m_names[OBJKIND_SEQUENCE] = {"x"};
    Build();
    Expand(OBJKIND_TABLE);
    Settle();
    Expand(OBJKIND_SEQUENCE);
    Settle();
    const std::string duplicate = "「x」は既にお気に入りに登録されています。";

    // The folder not loaded yet: only the store changes, a duplicate is told.
    RunOn(Child(OBJKIND_SEQUENCE, "x"), M::ID_ADD_FAVOURITE);
    RunOn(Child(OBJKIND_SEQUENCE, "x"), M::ID_ADD_FAVOURITE);
    // One box from two adds: RunOn cleared the boxes before the second, and that one is the
    // duplicate.
    EXPECT_EQ(BoxTexts(), Log{duplicate});
    EXPECT_EQ(m_bookmarks.Entries(), (std::vector<CBookMarkStore::Entry>{{OBJKIND_SEQUENCE, "x"}}));

    // Loaded: the new entry appears in the folder, grouped by kind.
    Expand(OBJKIND_FAVOURITES);
    Settle();
    RunOn(Child(OBJKIND_TABLE, "x"), M::ID_ADD_FAVOURITE);
    EXPECT_TRUE(m_boxes.empty());
    RunOn(Child(OBJKIND_TABLE, "x"), M::ID_ADD_FAVOURITE);
    EXPECT_EQ(BoxTexts(), Log{duplicate});
    QTreeWidgetItem* folder = Folder(OBJKIND_FAVOURITES);
    ASSERT_EQ(folder->childCount(), 2);
    // The sequence was stored first, yet the table stands above it, so the folder does not simply
    // follow the order of the store.
    EXPECT_EQ(CDbExplorerTree::GetItemData(folder->child(0)), OBJKIND_TABLE);
    EXPECT_EQ(CDbExplorerTree::GetItemData(folder->child(1)), OBJKIND_SEQUENCE);

    // Removing the table's entry leaves the sequence's whole.
    RunOn(folder->child(0), M::ID_REMOVE_FAVOURITE);
    // Both entries read "x", so the text alone cannot show which one is left; the store's kind in
    // the next check does.
    EXPECT_EQ(Children(folder), Log{"x"});
    EXPECT_EQ(m_bookmarks.Entries(), (std::vector<CBookMarkStore::Entry>{{OBJKIND_SEQUENCE, "x"}}));

    RunOn(folder, M::ID_CLEAR_FAVOURITES);
    EXPECT_EQ(folder->childCount(), 0);
    EXPECT_TRUE(m_bookmarks.Entries().empty());
    // Clearing the favourites asks no question, unlike the commands that change the server.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DbExplorerCommandsTest, ShowSystemObjectsFlipsTheSettingAndRebuilds)
{
    Script(DBKIND_POSTGRESQL, OBJKIND_TABLE, {"emp"});
    RunOn(m_tree->Root(), M::ID_SHOW_SYSTEM_OBJECTS);
    EXPECT_EQ(m_host.log, Log{"system on"});
    EXPECT_TRUE(m_driver.m_show_system.load());
    ASSERT_NE(m_tree->Root(), nullptr);
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE)); // rebuilt: the folder starts unloaded
    // The single "workitem" child is the placeholder of a folder whose names have not been
    // fetched.
    EXPECT_EQ(Children(Folder(OBJKIND_TABLE)), Log{"workitem"});
}

TEST_F(DbExplorerCommandsTest, ExportAndImportHandTheQuotedTableAndTheChosenFileToTheView)
{
    Script(DBKIND_MYSQL, OBJKIND_TABLE, {"order"});
    struct Answer {
        std::string title, filter;
        bool open = false;
    } seen;
    bool cancel = false;
    // Takes the place of the file dialog: it notes how the dialog was set up, then answers with a
    // fixed path and filter, or with Cancel.
    m_tree->SetFileChooser([&](const CFileDialogEx& dialog, std::string& path, int& filter) {
        seen = {dialog.GetTitle(), dialog.GetFilter(), dialog.IsOpenDialog()};
        path = "/tmp/out.file";
        filter = 3;
        return !cancel;
    });
    RunOn(Child(OBJKIND_TABLE, "order"), M::ID_EXPORT_ALL);
    // Filter 3 from the chooser comes back as export-format 3. The SELECT carries the name in
    // backticks, while the export call gets it bare, as the import does below.
    EXPECT_EQ(m_host.log, (Log{"sql SELECT * FROM `order`", "export-mode 0", "export-format 3",
                              "export order /tmp/out.file"}));
    EXPECT_EQ(seen.title, "ファイルの保存先を指定して下さい");
    EXPECT_EQ(CFileDialogEx::SplitFilter(seen.filter).size(), 3u);
    EXPECT_FALSE(seen.open);

    RunOn(Child(OBJKIND_TABLE, "order"), M::ID_IMPORT);
    EXPECT_EQ(m_host.log, (Log{"import order /tmp/out.file"}));
    EXPECT_EQ(seen.title, "インポートするファイルを指定して下さい");
    EXPECT_TRUE(seen.open);

    cancel = true;
    for (int id : {M::ID_EXPORT_ALL, M::ID_IMPORT}) {
        RunOn(Child(OBJKIND_TABLE, "order"), id);
        // Not even the SELECT is logged for a cancelled export, so the file has to be chosen
        // before the statement is handed to the view.
        EXPECT_TRUE(m_host.log.empty()) << id;
    }

    // The large-object transfer is wired in: delete asks first (and Cancel keeps the object).
    m_tree->ClearTree();
    Script(DBKIND_POSTGRESQL, OBJKIND_LARGE_OBJECT, {"16401"});
    m_agree = false;
    RunOn(Child(OBJKIND_LARGE_OBJECT, "16401"), M::ID_LOB_DELETE);
    EXPECT_EQ(BoxTexts(), Log{"16401を削除します。よろしいですか？"});
    EXPECT_NE(Child(OBJKIND_LARGE_OBJECT, "16401"), nullptr);
}

TEST_F(DbExplorerCommandsTest, DoubleClickInsertsAnObjectNameOnly)
{
    Script(DBKIND_POSTGRESQL, OBJKIND_TABLE, {"emp"});
    QTreeWidgetItem* emp = Child(OBJKIND_TABLE, "emp");
    m_tree->setCurrentItem(emp);
    // The signal is emitted directly, so the test needs no visible window or mouse position; the
    // item is made current first, as a real click would do.
    emit m_tree->itemDoubleClicked(emp, 0);
    m_tree->setCurrentItem(Folder(OBJKIND_TABLE));
    emit m_tree->itemDoubleClicked(Folder(OBJKIND_TABLE), 0);
    Settle();
    // The object name goes in with a comma after it, and the double click on the folder adds
    // nothing.
    EXPECT_EQ(m_host.inserted, Log{"emp,"});
}

} // namespace

// The SQL explorer tree over a temporary folder: building, order, watches and
// merges of outside changes, the commands (new items, rename, delete, clipboard,
// open, run script, root change), drag and drop, and failures injected into the
// file operations (the tests run as root, where permissions would not stop them).
#include "explorers/openconfirmdlg.h"
#include "explorers/shellfileoperation.h"
#include "explorers/shellnamespace.h"
#include "explorers/sqlexplorerhost.h"
#include "explorers/sqlexplorertree.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FakeHost : public CSqlExplorerHost {
public:
    std::string RootFolder() const override { return m_root; }
    void SetRootFolder(const std::string& path) override { m_root = path; }
    bool ConfirmOpenBinary() const override { return m_confirm; }
    void SetConfirmOpenBinary(bool on) override { m_confirm = on; }
    bool IsConnected() const override { return m_connected; }
    // Reports success whatever the path, so a test sees that the tree held a file back by m_opened
    // staying as it was.
    bool OpenDocument(const std::string& path) override
    {
        m_opened.push_back(path);
        return true;
    }
    bool HasActiveSqlWindow() const override { return m_has_window; }
    bool IsExecuting() const override { return m_executing; }
    // The run ends at once, so IsExecuting() is false as soon as the call returns, while m_cancels
    // still shows that a cancel was asked for.
    void CancelRun() override
    {
        ++m_cancels;
        m_executing = false;
    }
    void RunScript(const std::string& text) override { m_scripts.push_back(text); }
    // The code is kept beside the text because tests compare it with errno values such as EACCES
    // or EEXIST.
    void ErrorBox(const std::string& text, int code) override { m_errors.push_back({text, code}); }
    // An empty m_browse plays the cancelled folder dialog: the result is false and path is left
    // untouched.
    bool BrowseFolder(QWidget*, const std::string&, std::string& path) override
    {
        if (m_browse.empty())
            return false;
        path = m_browse;
        return true;
    }
    void ActivatePane() override { ++m_activations; }
    void HidePane() override { ++m_hides; }

    struct Error {
        std::string text;
        int code;
    };
    std::string m_root;
    bool m_confirm = true;
    bool m_connected = false;
    bool m_has_window = true;
    bool m_executing = false;
    int m_cancels = 0;
    int m_activations = 0;
    int m_hides = 0;
    std::string m_browse;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_scripts;
    std::vector<Error> m_errors;
};

using Tree = CSqlExplorerTree;

// Gives each test its own temporary root folder, a host and a shown tree. SetUp does not call
// BuildTree, so a test can first fill the folder and then build from it. Message boxes and desktop
// opens go to hooks that record them.
class SqlExplorerTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/varnolt-sqlexp-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_host.m_root = m_dir; // ASCII: internal and file-system text agree
        // Each box is recorded first and then takes the next queued answer. Once the queue is
        // empty the answer is Ok, so a test queues answers just for the boxes where it wants
        // something else.
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text});
            if (m_answers.empty())
                return platform::BoxAnswer::Ok;
            const platform::BoxAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        // Returning true reports the open as done, without an application being started on the
        // desktop.
        platform::SetDesktopOpenHook([this](const std::string& path) {
            m_desktop.push_back(path);
            return true;
        });
        m_tree = std::make_unique<Tree>();
        m_tree->SetHost(&m_host);
        m_tree->resize(300, 600);
        // The tree has to be shown, because EndEdit looks for a visible line edit and a widget
        // inside a hidden parent does not count as visible.
        m_tree->show();
    }

    void TearDown() override
    {
        // The tree goes first, while the host, the hooks and the folder still exist, so that it
        // cannot react to the folder being removed below.
        m_tree.reset();
        platform::SetMessageBoxHook({});
        // Both hooks capture this fixture, so they must be gone before it is destroyed.
        platform::SetDesktopOpenHook({});
        // Single tests set this hook and the next one. They are static and would stay active for
        // the following test; the answer hook also refers to locals of a test body that has
        // already ended.
        CShellFileOperation::SetFaultHook({});
        COpenConfirmDlg::SetAnswerHook({});
        QGuiApplication::clipboard()->clear();
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not turn
        // into a test failure.
        fs::remove_all(m_dir, ec);
    }

    std::string P(const std::string& relative) const { return m_dir + "/" + relative; }
    // Replaces an existing file. The parent folder must exist already, since a stream does not
    // create one. The temporary stream is closed at the end of the statement, so the bytes are in
    // the file before the next step runs.
    void Touch(const std::string& relative, const std::string& bytes = "")
    {
        std::ofstream(P(relative), std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Creates the parents as well: "keep/inner" makes both folders.
    void Mkdir(const std::string& relative) { fs::create_directories(P(relative)); }

    // The file-system names of the children, placeholders as "workitem".
    static std::vector<std::string> Names(QTreeWidgetItem* item)
    {
        std::vector<std::string> names;
        // A null item gives an empty list, so a folder without an item shows up as a failed
        // comparison and not as a crash.
        for (int i = 0; item && i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            names.push_back(Tree::GetItemKind(child) == Tree::KIND_PLACEHOLDER ? "workitem" : Tree::GetItemName(child));
        }
        return names;
    }
    QTreeWidgetItem* Item(const std::string& relative) const { return m_tree->FindItemByPath(P(relative)); }
    // Runs the event loop while waiting, which the tree needs to receive folder changes, and
    // returns whether the condition came true within the time.
    bool WaitUntil(const std::function<bool()>& done, int ms = 2000) { return platform::WaitWithEvents(done, ms); }
    // The target is set before the command, as the commands work on it. Null stands for no item,
    // as the root change in an empty tree needs.
    void Run(QTreeWidgetItem* target, int command)
    {
        m_tree->SetTargetItem(target);
        m_tree->RunCommand(command);
    }
    // Ends an open label edit with the given key (Escape discards, Enter commits).
    void EndEdit(const QString& text, int key)
    {
        QLineEdit* editor = nullptr;
        for (QLineEdit* line : m_tree->findChildren<QLineEdit*>())
            if (line->isVisible())
                editor = line; // a closed editor lingers until its deferred delete
        // A fatal assertion leaves just this helper; the calling test goes on with its next
        // statement.
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        // The editor commits and closes in a queued call, the rename follows in another.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }

    struct Box {
        platform::BoxKind kind;
        std::string text;
    };
    std::string m_dir;
    FakeHost m_host;
    // Declared after m_host and so destroyed before it, which keeps the host pointer given to the
    // tree valid for the tree's whole life.
    std::unique_ptr<Tree> m_tree;
    std::vector<Box> m_boxes;
    // The front is the answer to the next box. Tests assign the whole queue, which also drops
    // answers left from an earlier step.
    std::deque<platform::BoxAnswer> m_answers;
    std::vector<std::string> m_desktop;
};

TEST_F(SqlExplorerTreeTest, MissingRootWarnsAndLeavesTheTreeEmptyUntilAnotherRootIsChosen)
{
    m_host.m_root = m_dir + "/nowhere";
    m_tree->BuildTree();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].kind, platform::BoxKind::Warning);
    EXPECT_NE(m_boxes[0].text.find("ﾙｰﾄﾌｫﾙﾀﾞが見つかりません"), std::string::npos);
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(m_tree->WatchedPaths().isEmpty());

    // The root change stores the chosen folder without a trailing "/" and rebuilds.
    m_host.m_browse = m_dir + "/";
    // The file has to be there before the command, because the root change rebuilds the tree at
    // once and the check below does not wait for a merge.
    Touch("a.sql");
    Run(nullptr, Tree::ID_CHANGE_ROOT);
    EXPECT_EQ(m_host.m_root, m_dir);
    ASSERT_NE(m_tree->RootItem(), nullptr);
    EXPECT_EQ(platform::FromQt(m_tree->RootItem()->text(0)), "SQL格納ﾌｫﾙﾀﾞ (" + m_dir + ")");
    EXPECT_EQ(Names(m_tree->RootItem()), std::vector<std::string>{"a.sql"});
}

TEST(SqlExplorerTreeRoot, ChosenRootIsStoredAsChosenWithoutATrailingSlash)
{
    // Trailing slashes all go, so "/ab//" becomes "/ab", but "/" itself stays because stripping it
    // would leave an empty path. Spaces inside a path are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"}, {"/ab", "/ab"}, {"/ab/", "/ab"}, {"/ab//", "/ab"}, {"/a b/c", "/a b/c"}};
    for (const auto& [chosen, stored] : cases)
        EXPECT_EQ(Tree::RootForSetting(chosen), stored) << chosen;
}

TEST_F(SqlExplorerTreeTest, FoldersComeFirstAndNamesDifferingInCaseAreTwoItems)
{
    // Created out of order, so the order checked below has to come from the tree's own sorting.
    for (const char* name : {"b.sql", "a.sql", "A.sql", "C.txt"})
        Touch(name);
    Mkdir("Zed");
    Mkdir("alpha");
    m_tree->BuildTree();
    QTreeWidgetItem* root = m_tree->RootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isExpanded());
    // The order ignores case: alpha comes before Zed although "Z" has the smaller byte value.
    // Names equal but for case still need a fixed order, and there "A.sql" comes before "a.sql".
    EXPECT_EQ(Names(root), (std::vector<std::string>{"alpha", "Zed", "A.sql", "a.sql", "b.sql", "C.txt"}));
    // An unread folder shows an expand button through its placeholder.
    EXPECT_EQ(Names(Item("alpha")), std::vector<std::string>{"workitem"});
    EXPECT_EQ(Tree::GetItemKind(Item("alpha")), Tree::KIND_FOLDER);
    EXPECT_EQ(Tree::GetItemKind(Item("a.sql")), Tree::KIND_FILE);
}

TEST_F(SqlExplorerTreeTest, NamesTheProgramCannotShowKeepTheirBytesInPaths)
{
    // "café" has no Shift-JIS form; a byte that is no UTF-8 at all neither.
    const std::string cafe = "caf\xC3\xA9.sql", odd = "odd\xFF.sql";
    Touch(cafe, "select 1;");
    Touch(odd, "select 2;");
    // This is the name a lossy conversion would make of the first one. It exists with other
    // contents, so a path built from the display text would find the wrong file instead of
    // failing.
    Touch("caf?.sql", "other");
    m_tree->BuildTree();
    for (const std::string& name : {cafe, odd}) {
        QTreeWidgetItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(m_tree->GetItemPath(item), P(name));
    }
    // The script is read by its own bytes, not through the lossy display text.
    m_host.m_connected = true;
    // No answers are queued, so the question before the run gets Ok.
    Run(Item(cafe), Tree::ID_RUN_SCRIPT);
    ASSERT_EQ(m_host.m_scripts.size(), 1u);
    EXPECT_EQ(m_host.m_scripts[0], "select 1;");
    // The editor names files by internal text: it is not handed a name that would
    // open "caf?.sql".
    m_tree->setCurrentItem(Item(cafe));
    m_tree->OnOpenItem(Item(cafe));
    EXPECT_TRUE(m_host.m_opened.empty());
    // The refusal is reported to the user, not just skipped.
    EXPECT_EQ(m_host.m_errors.size(), 1u);
}

TEST_F(SqlExplorerTreeTest, OutsideChangesAreMergedKeepingExpandedSubTrees)
{
    Mkdir("keep/inner");
    Mkdir("old");
    Touch("gone.sql");
    Touch("keep/inner/x.sql");
    m_tree->BuildTree();
    // Expanded from the outside in: an unread folder holds just its placeholder, so "inner" gets
    // an item once "keep" has been read.
    Item("keep")->setExpanded(true);
    Item("keep/inner")->setExpanded(true);
    // The pointer is kept to prove later that the merge left this very item in place and did not
    // build an equal one.
    QTreeWidgetItem* inner = Item("keep/inner");
    ASSERT_NE(inner, nullptr);

    // A new file, a deleted file, a renamed folder and a new file two levels down, all before the
    // event loop runs again, so the merge has to cope with them together.
    Touch("new.sql");
    fs::remove(P("gone.sql"));
    fs::rename(P("old"), P("renamed"));
    Touch("keep/inner/y.sql");
    ASSERT_TRUE(WaitUntil([&] {
        // Both folders are tested in one condition because their changes are noticed separately
        // and either may be merged first. The folders lead and "new.sql" follows, so merged items
        // are sorted in and not appended.
        return Names(m_tree->RootItem()) == std::vector<std::string>{"keep", "renamed", "new.sql"}
            && Names(Item("keep/inner")) == std::vector<std::string>{"x.sql", "y.sql"};
    })) << "not merged within 2 s";
    // The unchanged folder is the same item, still expanded; the renamed one is
    // new, collapsed, with its placeholder.
    EXPECT_EQ(Item("keep/inner"), inner);
    EXPECT_TRUE(Item("keep")->isExpanded());
    EXPECT_TRUE(inner->isExpanded());
    EXPECT_FALSE(Item("renamed")->isExpanded());
    EXPECT_EQ(Names(Item("renamed")), std::vector<std::string>{"workitem"});
}

TEST_F(SqlExplorerTreeTest, CaseOnlyRenameOutsideUpdatesTheItem)
{
    Touch("A.sql");
    m_tree->BuildTree();
    fs::rename(P("A.sql"), P("a.sql"));
    ASSERT_TRUE(WaitUntil([&] { return Names(m_tree->RootItem()) == std::vector<std::string>{"a.sql"}; }));
    // The label is checked apart from the name compared above, since an item holds the two
    // separately and both must follow the rename.
    EXPECT_EQ(platform::FromQt(Item("a.sql")->text(0)), "a.sql");
}

TEST_F(SqlExplorerTreeTest, WatchesFollowExpansionAndEndWithTheItemsOrTheStop)
{
    Mkdir("sub/deeper");
    Mkdir("two");
    m_tree->BuildTree();
    // Just the root is expanded, so "sub" and "two" have no watch yet.
    EXPECT_EQ(m_tree->WatchedPaths(), QStringList{QString::fromStdString(m_dir)});
    QTreeWidgetItem* sub = Item("sub");
    sub->setExpanded(true);
    // Collapsing and expanding again must not add a second watch for the same folder; the count
    // below would then be 4 and not 3.
    sub->setExpanded(false);
    sub->setExpanded(true);
    Item("two")->setExpanded(true);
    EXPECT_EQ(m_tree->WatchedPaths().size(), 3); // root, sub, two: one watch each
    EXPECT_TRUE(Tree::IsWatched(Item("sub")));

    // A folder deleted outside takes its watches along with its item.
    Item("sub/deeper")->setExpanded(true);
    // The fourth watch is "sub/deeper", which lies inside the folder removed next.
    EXPECT_EQ(m_tree->WatchedPaths().size(), 4);
    // Two of the four watches belong to this sub-tree, so two remain: the root and "two".
    fs::remove_all(P("sub"));
    ASSERT_TRUE(WaitUntil([&] { return Item("sub") == nullptr; }));
    EXPECT_EQ(m_tree->WatchedPaths(), (QStringList{QString::fromStdString(m_dir), QString::fromStdString(P("two"))}));

    m_tree->StopFolderWatchers();
    EXPECT_TRUE(m_tree->WatchedPaths().isEmpty());
    // The root item outlives the stop and must itself no longer count as watched.
    EXPECT_FALSE(Tree::IsWatched(m_tree->RootItem()));
}

TEST_F(SqlExplorerTreeTest, ChangeDuringALabelEditIsMergedAfterIt)
{
    Touch("edit.sql");
    m_tree->BuildTree();
    m_tree->setCurrentItem(Item("edit.sql"));
    m_tree->editItem(Item("edit.sql"));
    // An open label editor makes the tree busy, and while it is busy outside changes are held
    // back.
    ASSERT_TRUE(m_tree->IsBusy());
    Touch("outside.sql");
    // The condition cannot come true, so this simply runs events for 400 ms and gives a premature
    // merge time to happen. The result is ignored on purpose.
    WaitUntil([] { return false; }, 400);
    EXPECT_EQ(Item("outside.sql"), nullptr) << "merged while the label was edited";
    EndEdit(QStringLiteral("edited.sql"), Qt::Key_Return);
    EXPECT_FALSE(m_tree->IsBusy());
    // No further file change is made here: the change held back during the edit must be merged by
    // itself once the tree is free.
    ASSERT_TRUE(WaitUntil([&] { return Item("outside.sql") != nullptr; }));
    EXPECT_TRUE(fs::exists(P("edited.sql")));
    // The tree's own rename changes the watched folder too. The exact list shows that it gave
    // neither a second "edited.sql" nor a leftover "edit.sql".
    EXPECT_EQ(Names(m_tree->RootItem()), (std::vector<std::string>{"edited.sql", "outside.sql"}));
}

TEST_F(SqlExplorerTreeTest, NewScriptsAndFoldersTakeCounterNamesAndOpenForEditing)
{
    Mkdir("closed");
    m_tree->BuildTree();
    // The constants are internal text, while items are looked up by their file-system names, hence
    // the conversion.
    const std::string script = platform::ToFsPath(Tree::kNewScriptName);
    const std::string folder = platform::ToFsPath(Tree::kNewFolderName);
    for (int i = 0; i < 3; ++i) {
        // The second and third pass meet the names made before them. The counter goes in front of
        // the extension: the plain name, then " (1).sql", then " (2).sql".
        Run(m_tree->RootItem(), Tree::ID_NEW_FILE);
        ASSERT_TRUE(m_tree->IsEditingLabel());
        EndEdit(QString(), Qt::Key_Escape); // Escape keeps the new name
    }
    for (int i = 0; i < 2; ++i) {
        Run(m_tree->RootItem(), Tree::ID_NEW_FOLDER);
        EndEdit(QString(), Qt::Key_Escape);
    }
    for (const std::string& name : {script + ".sql", script + " (1).sql", script + " (2).sql", folder, folder + " (1)"})
        EXPECT_NE(Item(name), nullptr) << platform::FromFsPath(name);
    // Escape has to release the lock just as a committed edit does, otherwise later merges would
    // stay held back.
    EXPECT_FALSE(m_tree->IsBusy());

    // In a collapsed folder the new item appears after the folder is expanded, selected.
    Run(Item("closed"), Tree::ID_NEW_FILE);
    EXPECT_TRUE(Item("closed")->isExpanded());
    EXPECT_EQ(m_tree->currentItem(), Item("closed/" + script + ".sql"));
    EndEdit(QStringLiteral("named.sql"), Qt::Key_Return);
    EXPECT_TRUE(fs::exists(P("closed/named.sql")));
    // The exact list shows that the placeholder is gone and that the first name was not left
    // behind as a second item.
    EXPECT_EQ(Names(Item("closed")), std::vector<std::string>{"named.sql"});
}

TEST_F(SqlExplorerTreeTest, RenameRefusesBadNamesAndNeverReplacesATarget)
{
    Touch("a.sql", "A");
    Touch("b.sql", "B");
    Mkdir("dir");
    m_tree->BuildTree();
    struct Case {
        const char* name;
        bool accepted;
    };
    // Renaming to the same name is accepted and changes nothing. The others are refused: "b.sql"
    // and "dir" exist already, "x/y.sql" holds a separator, and "..", "." and the empty string are
    // no usable names.
    const Case cases[] = {{"a.sql", true}, {"b.sql", false}, {"x/y.sql", false}, {"..", false},
                          {".", false},    {"", false},      {"dir", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.m_errors.clear();
        EXPECT_EQ(m_tree->RenameItem(Item("a.sql"), QString::fromUtf8(c.name)), c.accepted);
        EXPECT_EQ(m_host.m_errors.size(), c.accepted ? 0u : 1u);
        // Checked after every case: a replaced or moved file would read differently here, and the
        // next case needs "a.sql" still in place.
        EXPECT_EQ(Read(P("a.sql")), "A");
        EXPECT_EQ(Read(P("b.sql")), "B");
    }
    EXPECT_TRUE(fs::is_directory(P("dir")));
    // A plain rename, to a name the program cannot show in Shift-JIS.
    EXPECT_TRUE(m_tree->RenameItem(Item("a.sql"), QString::fromUtf8("caf\xC3\xA9.sql")));
    EXPECT_EQ(Read(P("caf\xC3\xA9.sql")), "A");
    EXPECT_NE(Item("caf\xC3\xA9.sql"), nullptr);
    // The root item cannot be edited at all.
    m_tree->editItem(m_tree->RootItem());
    EXPECT_FALSE(m_tree->IsEditingLabel());
}

TEST_F(SqlExplorerTreeTest, RefusedRenameInTheEditorShowsTheErrorAndEditsAgain)
{
    Touch("a.sql");
    Touch("b.sql");
    m_tree->BuildTree();
    m_tree->setCurrentItem(Item("a.sql"));
    Run(Item("a.sql"), Tree::ID_RENAME);
    EndEdit(QStringLiteral("b.sql"), Qt::Key_Return);
    ASSERT_EQ(m_host.m_errors.size(), 1u);
    // The code tells a name that is already taken from other causes of failure.
    EXPECT_EQ(m_host.m_errors[0].code, EEXIST);
    // The second edit is started from the event loop after the first editor has closed, so it has
    // to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return m_tree->IsEditingLabel(); }));
    EXPECT_EQ(m_host.m_activations, 1);
    EXPECT_TRUE(m_tree->IsBusy()) << "the lock is kept across the second edit";
    // A free name ends the repeated edit, and with it the lock held since the first one.
    EndEdit(QStringLiteral("c.sql"), Qt::Key_Return);
    EXPECT_FALSE(m_tree->IsBusy());
    EXPECT_TRUE(fs::exists(P("c.sql")));
    EXPECT_TRUE(fs::exists(P("b.sql")));
}

TEST_F(SqlExplorerTreeTest, DeleteAsksFirstAndRemovesALinkWithoutItsTarget)
{
    Touch("keep.sql");
    Mkdir("real");
    Touch("real/inside.sql", "x");
    // The link leads to a folder with a file in it, so a delete that followed it would destroy
    // "real/inside.sql".
    fs::create_directory_symlink(P("real"), P("link"));
    m_tree->BuildTree();
    // One Cancel for the first delete; the later deletes find the queue empty and are answered
    // with Ok.
    m_answers = {platform::BoxAnswer::Cancel};
    Run(Item("keep.sql"), Tree::ID_DELETE);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "「keep.sql」を削除します。よろしいですか？");
    EXPECT_TRUE(fs::exists(P("keep.sql")));
    EXPECT_NE(Item("keep.sql"), nullptr);

    ASSERT_EQ(Tree::GetItemKind(Item("link")), Tree::KIND_FOLDER);
    Run(Item("link"), Tree::ID_DELETE);
    // symlink_status looks at the link itself. A plain exists() follows it and would also be false
    // for a link that is still there but leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("link"))));
    EXPECT_EQ(Read(P("real/inside.sql")), "x");
    EXPECT_EQ(Item("link"), nullptr);

    // A failing delete leaves the item in place with the error shown.
    CShellFileOperation::SetFaultHook([](std::string_view step, const std::string&) { return step == "delete" ? EACCES : 0; });
    Run(Item("keep.sql"), Tree::ID_DELETE);
    ASSERT_EQ(m_host.m_errors.size(), 1u);
    EXPECT_EQ(m_host.m_errors[0].code, EACCES);
    EXPECT_NE(Item("keep.sql"), nullptr);
}

TEST_F(SqlExplorerTreeTest, CopyCutAndPasteNeverOverwriteUnasked)
{
    Mkdir("from/sub");
    Mkdir("to");
    Touch("from/s.sql", "new");
    Touch("to/s.sql", "old");
    Touch("from/sub/deep.sql", "deep");
    m_tree->BuildTree();
    Item("to")->setExpanded(true);

    // Copy and paste onto an existing name: No keeps the file, Yes replaces it.
    Item("from")->setExpanded(true);
    Run(Item("from/s.sql"), Tree::ID_COPY);
    m_answers = {platform::BoxAnswer::No};
    // The clipboard keeps the copied file after a paste, which is why the second paste below works
    // without another copy.
    Run(Item("to"), Tree::ID_PASTE);
    EXPECT_EQ(Read(P("to/s.sql")), "old");
    m_answers = {platform::BoxAnswer::Yes};
    Run(Item("to"), Tree::ID_PASTE);
    EXPECT_EQ(Read(P("to/s.sql")), "new");
    // The source is still there after both pastes, as a copy requires.
    EXPECT_EQ(Read(P("from/s.sql")), "new");

    // Cut and paste moves a folder with its contents; the item shows at once.
    Run(Item("from/sub"), Tree::ID_CUT);
    Run(Item("to"), Tree::ID_PASTE);
    EXPECT_EQ(Read(P("to/sub/deep.sql")), "deep");
    EXPECT_FALSE(fs::exists(P("from/sub")));
    // Looked up without running events, so the paste itself must have updated the tree and not a
    // later folder change.
    EXPECT_NE(Item("to/sub"), nullptr);
    EXPECT_TRUE(m_host.m_errors.empty());

    // A folder into its own sub-folder is refused, and nothing is made there.
    Item("to/sub")->setExpanded(true);
    // Copying "to" into "to/sub" would make the copy part of what is being copied, so it could not
    // come to an end.
    Run(Item("to"), Tree::ID_COPY);
    Run(Item("to/sub"), Tree::ID_PASTE);
    ASSERT_EQ(m_host.m_errors.size(), 1u);
    EXPECT_FALSE(fs::exists(P("to/sub/to")));
    // Pasting a folder where it already is would meet itself: refused, not merged.
    Run(m_tree->RootItem(), Tree::ID_PASTE);
    // The clipboard still holds "to", whose parent is the root, so source and target are the same
    // folder. This is the second error in the list, after the one above.
    EXPECT_EQ(m_host.m_errors.size(), 2u);
    EXPECT_EQ(Read(P("to/s.sql")), "new");
    // Nothing temporary is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find(".varnolt-"), std::string::npos) << entry.path();
}

TEST_F(SqlExplorerTreeTest, MoveAcrossFileSystemsCopiesCompletelyBeforeTheSourceGoes)
{
    Mkdir("src/tree");
    Mkdir("dst");
    Touch("src/tree/a.sql", "a");
    Touch("src/tree/b.sql", "b");
    fs::create_symlink("a.sql", P("src/tree/link"));
    // Used without the tree here, so its results and reports can be checked directly.
    CShellFileOperation op;
    std::vector<std::string> reports;
    op.m_report = [&](const std::string& text, int) { reports.push_back(text); };
    // rename(2) answers as it does between file systems.
    CShellFileOperation::SetFaultHook([](std::string_view step, const std::string&) { return step == "move" ? EXDEV : 0; });
    // The result counts the transferred entries from the list, not the files inside them: one
    // folder with three entries gives 1.
    EXPECT_EQ(op.TransferInto(CShellFileOperation::Transfer::Move, {P("src/tree")}, P("dst")), 1);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(Read(P("dst/tree/a.sql")), "a");
    EXPECT_EQ(Read(P("dst/tree/b.sql")), "b");
    // The link arrives as a link and not as a copy of the file it leads to.
    EXPECT_TRUE(fs::is_symlink(P("dst/tree/link")));
    EXPECT_FALSE(fs::exists(P("src/tree")));

    // A copy that fails part way leaves the source and no half-made target.
    Mkdir("src/again");
    Touch("src/again/c.sql", "c");
    // The failed move leads to the copy, and the copy then runs out of disk space, so both steps
    // have to fail in this order.
    CShellFileOperation::SetFaultHook([](std::string_view step, const std::string&) {
        return step == "move" ? EXDEV : step == "copy" ? ENOSPC : 0;
    });
    // Nothing counts as transferred, and the one failure is reported once.
    EXPECT_EQ(op.TransferInto(CShellFileOperation::Transfer::Move, {P("src/again")}, P("dst")), 0);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(Read(P("src/again/c.sql")), "c");
    EXPECT_FALSE(fs::exists(P("dst/again")));
}

TEST_F(SqlExplorerTreeTest, DropsFollowTheKeysAndDoNothingOnAFile)
{
    struct Case {
        Qt::KeyboardModifiers keys;
        Qt::DropAction effect;
    };
    // Without keys a drop moves, Ctrl copies, Ctrl with Shift links, and Shift alone moves as
    // well.
    const Case cases[] = {{Qt::NoModifier, Qt::MoveAction},
                          {Qt::ControlModifier, Qt::CopyAction},
                          {Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
                          {Qt::ShiftModifier, Qt::MoveAction}};
    for (const Case& c : cases)
        EXPECT_EQ(Tree::EffectForKeys(c.keys), c.effect);
    // A source that allows only linking (the file-system root) is linked.
    EXPECT_EQ(Tree::DropActionFor(Qt::NoModifier, Qt::LinkAction), Qt::LinkAction);

    Mkdir("target");
    Touch("file.sql", "f");
    Touch("other.sql", "o");
    m_tree->BuildTree();
    // The caller owns the drag data, so the same object can be dropped several times below.
    std::unique_ptr<QMimeData> data(m_tree->DragData(Item("file.sql")));
    // A file is no place to drop into: the result is false and neither file changes, even though a
    // move was asked for.
    EXPECT_FALSE(m_tree->DropFiles(Item("other.sql"), data.get(), Qt::MoveAction));
    EXPECT_EQ(Read(P("file.sql")), "f");
    EXPECT_EQ(Read(P("other.sql")), "o");

    EXPECT_TRUE(m_tree->DropFiles(Item("target"), data.get(), Qt::CopyAction));
    EXPECT_EQ(Read(P("target/file.sql")), "f");
    // "target/file.sql" exists from the copy just made, so this drop meets a name already taken.
    m_tree->DropFiles(Item("target"), data.get(), Qt::LinkAction);
    EXPECT_EQ(m_host.m_errors.size(), 1u) << "a link onto the copied name is refused";
    EXPECT_FALSE(fs::is_symlink(P("target/file.sql")));
    std::unique_ptr<QMimeData> other(m_tree->DragData(Item("other.sql")));
    EXPECT_TRUE(m_tree->DropFiles(Item("target"), other.get(), Qt::LinkAction));
    // The link stores the full path of the source, so it does not depend on the folder the link
    // lies in.
    EXPECT_EQ(fs::read_symlink(P("target/other.sql")), P("other.sql"));
    // A move onto that name asks first; not answering Yes keeps both.
    m_answers = {platform::BoxAnswer::No};
    m_tree->DropFiles(Item("target"), other.get(), Qt::MoveAction);
    EXPECT_EQ(Read(P("other.sql")), "o");
    // The entry in the target is still the link made above, so the refused move did not replace
    // it.
    EXPECT_TRUE(fs::is_symlink(P("target/other.sql")));
}

TEST_F(SqlExplorerTreeTest, OpeningAFileThatIsNoTextAsksUntilTheBoxIsTicked)
{
    Touch("text.sql", "select 1;");
    // The length is given because the data holds a NUL, at which a plain C string would end after
    // two bytes.
    Touch("image.bin", std::string("PK\0\x01", 4));
    m_tree->BuildTree();
    m_tree->setCurrentItem(Item("text.sql"));
    // Text goes to the host's editor without a question.
    m_tree->OnOpenItem(Item("text.sql"));
    EXPECT_EQ(m_host.m_opened, std::vector<std::string>{P("text.sql")});

    int asked = 0;
    bool tick = false, ok = false;
    // The hook takes the place of the shown dialog. It reads tick and ok by reference at each
    // call, so the test can change the user's answer between two opens.
    COpenConfirmDlg::SetAnswerHook([&](COpenConfirmDlg& dialog) {
        ++asked;
        dialog.m_dont_show = tick;
        return ok ? QDialog::Accepted : QDialog::Rejected;
    });
    m_tree->setCurrentItem(Item("image.bin"));
    m_tree->OnOpenItem(Item("image.bin")); // Cancel: nothing opens
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_desktop.empty());
    // Both are set before the second open: the dialog is accepted and its box ticked, so the file
    // opens and the choice is stored.
    tick = ok = true;
    m_tree->OnOpenItem(Item("image.bin"));
    EXPECT_EQ(m_desktop, std::vector<std::string>{P("image.bin")});
    // The tick means "do not ask again", so it is stored in the host as its opposite, false.
    EXPECT_FALSE(m_host.m_confirm);
    m_tree->OnOpenItem(Item("image.bin"));
    EXPECT_EQ(asked, 2) << "no question once the box was ticked";
    EXPECT_EQ(m_desktop.size(), 2u);
    // Still just the text file: the binary one went to the desktop and not to the editor.
    EXPECT_EQ(m_host.m_opened.size(), 1u);
}

TEST_F(SqlExplorerTreeTest, RunningAScriptWhileAnotherRunsAsksAndCancelsIt)
{
    Touch("run.sql", "select 1;\r\nselect 2;\r\n");
    // 9 bytes, the NUL and 9 more make 19; without the length the string would end at the NUL and
    // hold nothing to refuse.
    Touch("nul.sql", std::string("select 1;\0select 2;", 19));
    m_tree->BuildTree();
    m_host.m_connected = true;
    m_host.m_executing = true;
    // Cancel at the second question: nothing is cancelled, nothing runs.
    m_answers = {platform::BoxAnswer::Ok, platform::BoxAnswer::Cancel};
    Run(Item("run.sql"), Tree::ID_RUN_SCRIPT);
    EXPECT_EQ(m_host.m_cancels, 0);
    EXPECT_TRUE(m_host.m_scripts.empty());
    m_answers = {platform::BoxAnswer::Ok, platform::BoxAnswer::Ok};
    Run(Item("run.sql"), Tree::ID_RUN_SCRIPT);
    // The host's CancelRun also clears m_executing, so the script runs after the old one has
    // ended.
    EXPECT_EQ(m_host.m_cancels, 1);
    // The line ends must reach the host as CR LF, just as they are in the file.
    EXPECT_EQ(m_host.m_scripts, std::vector<std::string>{"select 1;\r\nselect 2;\r\n"});
    // Stops the test here if too few boxes came, because the next line indexes from the end of the
    // list.
    ASSERT_GE(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[m_boxes.size() - 1].text.find("現在他のSQLが実行中です。"), std::string::npos);

    // A script with a NUL is refused, not cut short.
    Run(Item("nul.sql"), Tree::ID_RUN_SCRIPT);
    EXPECT_EQ(m_host.m_scripts.size(), 1u);
    EXPECT_EQ(m_host.m_errors.size(), 1u);
    // Without an SQL window there is only the warning.
    m_host.m_has_window = false;
    // Emptied so that the count covers this run alone: first the question, then the warning.
    m_boxes.clear();
    Run(Item("run.sql"), Tree::ID_RUN_SCRIPT);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].kind, platform::BoxKind::Warning);
    EXPECT_EQ(m_host.m_scripts.size(), 1u);
}

TEST_F(SqlExplorerTreeTest, ContextMenuOffersWhatSuitsTheItem)
{
    Mkdir("dir");
    Touch("f.sql");
    m_tree->BuildTree();
    using V = std::vector<int>;
    // A 0 in these lists is a separator. Without an item there is just the root change and the
    // commands for the pane itself.
    EXPECT_EQ(m_tree->MenuCommands(nullptr), (V{Tree::ID_CHANGE_ROOT, 0, Tree::ID_TOGGLE_DOCKING, Tree::ID_HIDE_PANE}));
    // The root cannot be cut, deleted or renamed, so those commands are absent, while the root
    // change is offered here and not for other folders.
    EXPECT_EQ(m_tree->MenuCommands(m_tree->RootItem()),
              (V{Tree::ID_NEW_FOLDER, Tree::ID_NEW_FILE, 0, Tree::ID_OPEN_IN_EXPLORER, 0, Tree::ID_PASTE, Tree::ID_COPY, 0,
                 Tree::ID_REFRESH, 0, Tree::ID_CHANGE_ROOT, 0, Tree::ID_TOGGLE_DOCKING, Tree::ID_HIDE_PANE}));
    EXPECT_EQ(m_tree->MenuCommands(Item("dir")),
              (V{Tree::ID_NEW_FOLDER, Tree::ID_NEW_FILE, 0, Tree::ID_OPEN_IN_EXPLORER, 0, Tree::ID_PASTE, Tree::ID_COPY,
                 Tree::ID_CUT, 0, Tree::ID_DELETE, Tree::ID_RENAME, 0, Tree::ID_REFRESH, 0, Tree::ID_TOGGLE_DOCKING,
                 Tree::ID_HIDE_PANE}));
    const V fileMenu = {Tree::ID_OPEN_WITH_APPLICATION, 0, Tree::ID_COPY, Tree::ID_CUT, Tree::ID_DELETE,
                        Tree::ID_RENAME, 0, Tree::ID_TOGGLE_DOCKING, Tree::ID_HIDE_PANE};
    EXPECT_EQ(m_tree->MenuCommands(Item("f.sql")), fileMenu);
    m_host.m_connected = true;
    V connected = fileMenu;
    // Index 2 lies just behind the open command and its separator, so the script command forms a
    // group of its own: open, 0, run, 0, copy and so on.
    connected.insert(connected.begin() + 2, {Tree::ID_RUN_SCRIPT, 0});
    EXPECT_EQ(m_tree->MenuCommands(Item("f.sql")), connected);

    // The file-system root can be pasted into but not copied.
    m_host.m_root = "/";
    m_tree->BuildTree();
    const V rootMenu = m_tree->MenuCommands(m_tree->RootItem());
    EXPECT_EQ(std::count(rootMenu.begin(), rootMenu.end(), Tree::ID_COPY), 0);
    EXPECT_TRUE(m_tree->IsDriveOrShareRoot(m_tree->RootItem()));
}

TEST_F(SqlExplorerTreeTest, KeysRunTheirCommandsOnTheSelectedItem)
{
    Touch("k.sql");
    m_tree->BuildTree();
    m_tree->setFocus();
    // Sends the key straight to the tree, so the result does not depend on which window has the
    // focus. sendEvent handles it before returning, and the checks can follow at once.
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(m_tree.get(), &event);
    };
    // Delete on the root is ignored.
    m_tree->setCurrentItem(m_tree->RootItem());
    press(Qt::Key_Delete);
    // No box means that the delete question was never reached.
    EXPECT_TRUE(m_boxes.empty());
    m_tree->setCurrentItem(Item("k.sql"));
    press(Qt::Key_C, Qt::ControlModifier);
    std::vector<std::string> files;
    // Starts as true, so the check below fails unless the call really sets it to false for a copy.
    bool cut = true;
    ASSERT_TRUE(CShellNamespace::ClipboardFiles(files, cut));
    EXPECT_EQ(files, std::vector<std::string>{P("k.sql")});
    EXPECT_FALSE(cut);
    // Cancel keeps the file, which the rename key needs afterwards.
    m_answers = {platform::BoxAnswer::Cancel};
    press(Qt::Key_Delete);
    EXPECT_EQ(m_boxes.size(), 1u);
    press(Qt::Key_F2);
    EXPECT_TRUE(m_tree->IsEditingLabel());
    EndEdit(QString(), Qt::Key_Escape);
    EXPECT_FALSE(m_tree->IsBusy());
}

TEST_F(SqlExplorerTreeTest, InjectedFailuresAreReportedAndChangeNothing)
{
    Mkdir("locked");
    Touch("a.sql", "A");
    m_tree->BuildTree();
    // Each step to fail is paired with the command that reaches it: refreshing lists the folder, a
    // new file is created, a new folder needs mkdir.
    const std::pair<const char*, int> steps[] = {{"list", Tree::ID_REFRESH}, {"create", Tree::ID_NEW_FILE},
                                                 {"mkdir", Tree::ID_NEW_FOLDER}};
    for (const auto& [step, command] : steps) {
        SCOPED_TRACE(step);
        m_host.m_errors.clear();
        // Copied to a string that the hook captures by value, because the hook stays set after
        // this pass of the loop has ended.
        const std::string failing = step;
        CShellFileOperation::SetFaultHook(
            [failing](std::string_view at, const std::string&) { return at == failing ? EACCES : 0; });
        m_tree->setCurrentItem(Item("locked"));
        Run(Item("locked"), command);
        ASSERT_EQ(m_host.m_errors.size(), 1u);
        EXPECT_EQ(m_host.m_errors[0].code, EACCES);
        // The folder was empty before, so any half-made entry would show here.
        EXPECT_TRUE(fs::is_empty(P("locked")));
        // The failure has to release the lock too, otherwise the tree would hold back outside
        // changes from then on.
        EXPECT_FALSE(m_tree->IsBusy());
    }
    // Renaming a label is a step of its own, separate from the "move" step used when files are
    // transferred.
    CShellFileOperation::SetFaultHook([](std::string_view at, const std::string&) { return at == "rename" ? EACCES : 0; });
    m_host.m_errors.clear();
    EXPECT_FALSE(m_tree->RenameItem(Item("a.sql"), QStringLiteral("b.sql")));
    EXPECT_EQ(m_host.m_errors.size(), 1u);
    EXPECT_EQ(Read(P("a.sql")), "A");
}

TEST(ShellNamespace, ParsePathGivesTheHoldingOrTheOwnFolder)
{
    char tmpl[] = "/tmp/varnolt-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/f.sql") << "";
    CShellNamespace shell;
    // The flag own asks for the folder itself instead of the one holding it. For a file both give
    // the holding folder.
    struct Case {
        std::string path;
        bool own;
        std::string folder, name;
        bool is_folder;
    };
    // "sub" without own gives the parent and the name; "sub/" with own gives the folder itself,
    // its name free of the slash. "/" has nothing above it, so both ways give "/" with an empty
    // name.
    const Case cases[] = {
        {dir + "/f.sql", false, dir, "f.sql", false}, {dir + "/f.sql", true, dir, "f.sql", false},
        {dir + "/sub", false, dir, "sub", true},      {dir + "/sub/", true, dir + "/sub", "sub", true},
        {"/", false, "/", "", true},                  {"/", true, "/", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.own ? " own" : " parent"));
        CShellNamespace::CItem item;
        ASSERT_TRUE(shell.ParsePath(c.path, c.own, item));
        EXPECT_EQ(item.folder, c.folder);
        EXPECT_EQ(item.name, c.name);
        EXPECT_EQ(item.is_folder, c.is_folder);
    }
    CShellNamespace::CItem item;
    EXPECT_FALSE(shell.ParsePath(dir + "/missing", false, item));
    // The reason of the last failed call can be read afterwards, as ParsePath itself just returns
    // false.
    EXPECT_EQ(shell.GetLastErrorText(), "SHELLｴﾗｰ。ｵﾌﾞｼﾞｪｸﾄを解析中にｴﾗｰが発生しました。");
    QIcon closed, open;
    EXPECT_TRUE(shell.GetIcons({dir, "sub", true}, &closed, &open));
    EXPECT_FALSE(closed.isNull());
    fs::remove_all(dir);
}

TEST(ShellNamespace, ClipboardFilesKeepTheirBytesAndTheCutMark)
{
    // A space, a non-ASCII letter, a byte that is no UTF-8 and a literal percent sign: each has to
    // be escaped in a URI list and must come back as the same bytes.
    const std::vector<std::string> paths = {"/tmp/a b/caf\xC3\xA9.sql", "/tmp/odd\xFF%.sql"};
    for (bool cut : {false, true}) {
        CShellNamespace::SetClipboardFiles(paths, cut);
        std::vector<std::string> back;
        // Starts as the opposite of what is expected, so a call that leaves it unset fails the
        // comparison.
        bool wasCut = !cut;
        ASSERT_TRUE(CShellNamespace::ClipboardFiles(back, wasCut));
        EXPECT_EQ(back, paths);
        EXPECT_EQ(wasCut, cut);
    }
    // What another program puts there as a plain URI list is copied.
    QMimeData data;
    // The comment line and the http address are skipped. Of the file address the path remains,
    // with %20 turned into a space: "/tmp/x y.sql".
    data.setData(QStringLiteral("text/uri-list"), "# comment\r\nfile:///tmp/x%20y.sql\r\nhttp://host/z\r\n");
    std::vector<std::string> back;
    bool cut = true;
    ASSERT_TRUE(CShellNamespace::FilesFromMimeData(&data, back, &cut));
    EXPECT_EQ(back, std::vector<std::string>{"/tmp/x y.sql"});
    // The list carries no cut mark, so it counts as a copy, and the true set above must have been
    // overwritten.
    EXPECT_FALSE(cut);
    // This test has no fixture to tidy up after it, so it empties the shared clipboard itself.
    QGuiApplication::clipboard()->clear();
}

} // namespace

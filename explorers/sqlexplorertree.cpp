/*
 * Shows a folder of scripts as a tree that is read lazily: an expansion lists one folder, makes
 * its items and then watches it, and later changes on disk are merged into the items already
 * there. An item holds only its own name's bytes, so paths are rebuilt from the root downwards
 * when needed. The menu and the keys set m_target_item and then go through RunCommand. A counted
 * busy lock holds merges back while a command, menu or label edit runs, because a merge may delete
 * the items these still point to.
 */
#include "explorers/sqlexplorertree.h"

#include "explorers/openconfirmdlg.h"
#include "explorers/panedocking.h"
#include "explorers/sqlexplorerhost.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFile>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// One collator serves NameLess and ScanFolder, so a freshly read folder and one sorted again after
// a merge come out in the same order.
QCollator& NameCollator()
{
    static QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// For display and sorting only. Decoding may lose bytes that are not valid in the file-system
// encoding, so paths are built from the stored bytes and not from this text.
QString DisplayName(const std::string& fsName)
{
    return QFile::decodeName(QByteArray::fromStdString(fsName));
}

// Avoids a double slash under the root directory: "/" and "a" give "/a", while "/x" and "a" give
// "/x/a".
std::string Join(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Uses lstat, so a symbolic link whose target is missing still counts as existing and its name is
// not taken for a new item. A path that cannot be examined counts as absent.
bool PathExists(const std::string& fsPath)
{
    struct stat st {};
    return ::lstat(fsPath.c_str(), &st) == 0;
}

// An item of the tree: its kind, its name's file-system bytes and its watched
// mark as members (a large folder makes thousands at once). Sorted folders before
// files, then by the names as the tree shows them.
class CExplorerItem : public QTreeWidgetItem {
public:
    CExplorerItem(int kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}
    // The ordering behind sortChildren. It relies on KIND_FOLDER being the smaller number, and on
    // the tree holding no other item class, since the cast is unchecked.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto& theirs = static_cast<const CExplorerItem&>(other);
        if (m_kind != theirs.m_kind)
            return m_kind < theirs.m_kind;
        return CSqlExplorerTree::NameLess(text(0), m_name, other.text(0), theirs.m_name);
    }
    int m_kind;
    std::string m_name;
    // Set and cleared along with the folder's entry in the tree's m_watched map; a mark left
    // behind would make StartFolderWatcher skip the folder.
    bool m_watched = false;
};

CExplorerItem* Cast(QTreeWidgetItem* item) { return static_cast<CExplorerItem*>(item); }
const CExplorerItem* Cast(const QTreeWidgetItem* item) { return static_cast<const CExplorerItem*>(item); }

// Gives an unread folder one child so that it can be expanded at all. ScanFolder throws it away
// with the other children, and having no item flags it cannot be selected or edited.
void AddPlaceholder(QTreeWidgetItem* folder)
{
    auto* placeholder = new CExplorerItem(CSqlExplorerTree::KIND_PLACEHOLDER, std::string());
    placeholder->setText(0, QString::fromLatin1(CSqlExplorerTree::kPlaceholderText));
    placeholder->setFlags(Qt::NoItemFlags);
    folder->addChild(placeholder);
}

// Label edits end in the tree's commitData, so the model never takes the text.
class CLabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The delegate's parent is the tree, so this routes the editor's events through
    // CSqlExplorerTree::eventFilter.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            editor->installEventFilter(this->parent());
        return editor;
    }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

using platform::CWaitCursor;

} // namespace

// The busy lock for the length of a scope.
class CSqlExplorerTree::CLock {
public:
    // Locks nest. A menu command runs with the count at 2, one from contextMenuEvent and one from
    // RunCommand, and only the release that reaches 0 lets merges through.
    explicit CLock(CSqlExplorerTree* tree) : m_tree(tree) { m_tree->LockTree(); }
    ~CLock() { m_tree->UnlockTree(); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CSqlExplorerTree* m_tree;
};

CSqlExplorerTree::CSqlExplorerTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the already selected item starts an edit. F2 is no trigger of the view here; it
    // comes in by keyPressEvent.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setItemDelegate(new CLabelDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setExpandsOnDoubleClick(true);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &CSqlExplorerTree::OnDirectoryChanged);
    // The signal is delivered directly, so setExpanded(true) on a collapsed item returns only
    // after the folder was read. BuildTree, CreateNewItem and RenameItem count on this.
    connect(this, &QTreeWidget::itemExpanded, this, &CSqlExplorerTree::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CSqlExplorerTree::OnItemCollapsed);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnOpenItem(item); });

    // The host is looked up when an error is reported, not now, because SetHost comes after
    // construction.
    m_file_op.m_report = [this](const std::string& text, int code) {
        if (m_host)
            m_host->ErrorBox(text, code);
    };
    // Only the last path part is shown: "/sql/a.sql" gives "a.sql". Without a slash, npos + 1
    // wraps to 0 and the whole text is used.
    m_file_op.m_ask_replace = [](const std::string& fsTarget) {
        const std::string name = platform::FromFsPath(fsTarget.substr(fsTarget.find_last_of('/') + 1));
        return platform::ShowMessageBox(platform::BoxKind::QuestionYesNo,
                                        "「" + name + "」は既に存在します。\n\n置き換えますか？")
            == platform::BoxAnswer::Yes;
    };
}

// Runs while the watcher, the maps and the items all still exist; the base classes destroy the
// items and the watcher only later.
CSqlExplorerTree::~CSqlExplorerTree() { StopFolderWatchers(); }

// ---- The busy lock ----

void CSqlExplorerTree::LockTree() { ++m_busy; }

void CSqlExplorerTree::UnlockTree()
{
    if (m_busy > 0)
        --m_busy;
    // Changes that came while the tree was busy are merged once the caller is done.
    if (m_busy == 0 && !m_pending.empty() && !m_merge_queued) {
        // The flag keeps it to one timer however many locks are taken and released before the
        // event loop runs. The timer matters too: merging right here could delete items that
        // callers further up the stack still use.
        m_merge_queued = true;
        QTimer::singleShot(0, this, &CSqlExplorerTree::RunPendingMerges);
    }
}

void CSqlExplorerTree::RunPendingMerges()
{
    // Cleared first, so that if the tree is busy again by now, the next unlock can queue a new
    // run.
    m_merge_queued = false;
    if (IsBusy())
        return; // the next unlock queues them again
    // The set is emptied by a swap before the loop because a merge may delete folders, and Unwatch
    // then erases their keys from m_pending, which would break an iteration over it. A key in the
    // local copy whose folder was dropped meanwhile is ignored by MergeWatched.
    std::set<QString> pending;
    pending.swap(m_pending);
    for (const QString& key : pending)
        MergeWatched(key);
}

// ---- Items ----

int CSqlExplorerTree::GetItemKind(const QTreeWidgetItem* item)
{
    // Null gives -1, which is no kind, so callers can test for a folder or a file without a null
    // check of their own.
    return item ? Cast(item)->m_kind : -1;
}

std::string CSqlExplorerTree::GetItemName(const QTreeWidgetItem* item)
{
    return item ? Cast(item)->m_name : std::string();
}

bool CSqlExplorerTree::IsWatched(const QTreeWidgetItem* item)
{
    return item && Cast(item)->m_watched;
}

// Collects the names upwards and joins them downwards. With the root at "/sql", the item a.sql in
// folder x gives the chain a.sql, x and the path "/sql/x/a.sql". The root itself gives the root
// path, but so does null, so callers must rule out null first. The item must still be attached to
// its parents.
std::string CSqlExplorerTree::GetItemPath(const QTreeWidgetItem* item) const
{
    std::vector<const QTreeWidgetItem*> chain;
    for (const QTreeWidgetItem* at = item; at && at != m_root_item; at = at->parent())
        chain.push_back(at);
    std::string path = m_root_fs_path;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        path = Join(path, GetItemName(*at));
    return path;
}

// Compares bytes, so names differing only in case are different children. The placeholder is
// passed over, as it stands for no entry on disk.
QTreeWidgetItem* CSqlExplorerTree::FindChildByName(QTreeWidgetItem* parent, const std::string& fsName)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (GetItemKind(child) != KIND_PLACEHOLDER && Cast(child)->m_name == fsName)
            return child;
    }
    return nullptr;
}

// Follows the path part by part through items already loaded; it expands nothing, so a path below
// an unread folder gives null. With the root "/sql", "/sql/x/a.sql" is looked up as "x" from
// offset 5 and then "a.sql" from offset 7.
QTreeWidgetItem* CSqlExplorerTree::FindItemByPath(const std::string& fsPath) const
{
    if (!m_root_item)
        return nullptr;
    if (fsPath == m_root_fs_path)
        return m_root_item;
    // The closing slash keeps a sibling such as "/sql2/a" from passing as a path below "/sql".
    const std::string prefix = m_root_fs_path.ends_with('/') ? m_root_fs_path : m_root_fs_path + "/";
    if (!fsPath.starts_with(prefix))
        return nullptr;
    QTreeWidgetItem* item = m_root_item;
    size_t at = prefix.size();
    while (item && at < fsPath.size()) {
        const size_t slash = fsPath.find('/', at);
        const size_t end = slash == std::string::npos ? fsPath.size() : slash;
        item = FindChildByName(item, fsPath.substr(at, end - at));
        at = end + 1;
    }
    return item;
}

// Here only the file-system root "/" qualifies, and only while it is the tree's root. It cannot be
// copied, and a drag of it offers a link only.
bool CSqlExplorerTree::IsDriveOrShareRoot(const QTreeWidgetItem* item) const
{
    return item && item == m_root_item && m_root_fs_path == "/";
}

// Names equal without regard to case, such as "A.sql" and "a.sql", are ordered by their bytes, so
// that their order is fixed. The sort in ScanFolder must follow the same rule, or a merge would
// reshuffle the folder.
bool CSqlExplorerTree::NameLess(const QString& a, const std::string& aBytes, const QString& b, const std::string& bBytes)
{
    const int order = NameCollator().compare(a.toCaseFolded(), b.toCaseFolded());
    return order != 0 ? order < 0 : aBytes < bBytes;
}

// With a null parent the item belongs to the caller until it is added somewhere. A new folder
// starts with a placeholder and is not read here.
QTreeWidgetItem* CSqlExplorerTree::NewItem(QTreeWidgetItem* parent, const std::string& fsName, bool folder)
{
    auto* item = new CExplorerItem(folder ? KIND_FOLDER : KIND_FILE, fsName);
    item->setText(0, DisplayName(fsName));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    CShellNamespace::CItem shell{std::string(), fsName, folder};
    QIcon icon;
    if (m_shell.GetIcons(shell, &icon, nullptr))
        item->setIcon(0, icon);
    if (folder)
        AddPlaceholder(item);
    if (parent)
        parent->addChild(item);
    return item;
}

// Drops the watches of an item and everything below it. It must run before the item is detached,
// deleted or renamed, since the watch key is worked out from the current names up to the root. The
// pending entry goes as well, so no late merge is tried for it.
void CSqlExplorerTree::Unwatch(QTreeWidgetItem* item)
{
    if (IsWatched(item)) {
        const QString key = QFile::decodeName(QByteArray::fromStdString(GetItemPath(item)));
        m_watcher->removePath(key);
        m_watched.erase(key);
        m_pending.erase(key);
        Cast(item)->m_watched = false;
    }
    for (int i = 0; i < item->childCount(); ++i)
        Unwatch(item->child(i));
}

// Unwatches while the path can still be built, then clears the pointers that would dangle.
// Deleting the item also takes it out of its parent and deletes its children.
void CSqlExplorerTree::DeleteItem(QTreeWidgetItem* item)
{
    Unwatch(item);
    if (m_target_item == item)
        m_target_item = nullptr;
    if (item == m_root_item)
        m_root_item = nullptr;
    delete item;
}

void CSqlExplorerTree::DeleteChildren(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        Unwatch(item->child(i));
    // The command target may lie anywhere below the item, so its ancestors are searched before the
    // sub-tree is deleted. The item itself survives and may stay the target.
    if (m_target_item && m_target_item != item) {
        for (QTreeWidgetItem* at = m_target_item->parent(); at; at = at->parent())
            if (at == item) {
                m_target_item = nullptr;
                break;
            }
    }
    qDeleteAll(item->takeChildren());
}

// Asks for the icons of a folder without a name, so all folders get the general pair here. When
// the lookup fails the old icon stays.
void CSqlExplorerTree::SetFolderIcon(QTreeWidgetItem* item, bool open)
{
    QIcon closedIcon, openIcon;
    if (m_shell.GetIcons({std::string(), std::string(), true}, &closedIcon, &openIcon))
        item->setIcon(0, open ? openIcon : closedIcon);
}

// To be called straight after the m_shell call that failed, before other work can replace the last
// error.
void CSqlExplorerTree::ReportShellError()
{
    if (m_host)
        m_host->ErrorBox(m_shell.GetLastErrorText(), platform::LastSystemError());
}

// ---- Building and reading ----

void CSqlExplorerTree::BuildTree()
{
    // Comes first because clearing the marks walks down from m_root_item, which is still valid
    // here. The pointers are then reset before clear() deletes the items.
    StopFolderWatchers();
    m_target_item = nullptr;
    m_root_item = nullptr;
    clear();
    m_root_path = m_host ? m_host->RootFolder() : std::string();
    m_root_fs_path = platform::ToFsPath(m_root_path);
    struct stat st {};
    // An empty setting and a missing folder get the same warning and leave the tree without a
    // root. MenuCommands still offers the change of root in that state. stat follows links, so the
    // root may be a symbolic link.
    if (m_root_path.empty() || ::stat(m_root_fs_path.c_str(), &st) != 0) {
        platform::ShowMessageBox(platform::BoxKind::Warning,
                                 "SQLｴｸｽﾌﾟﾛｰﾗのﾙｰﾄﾌｫﾙﾀﾞが見つかりません。\n\nSQLｴｸｽﾌﾟﾛｰﾗを右ｸﾘｯｸするか、"
                                 "又は設定画面で\n\nﾙｰﾄﾌｫﾙﾀﾞを変更して下さい。\n");
        return;
    }
    CShellNamespace::CItem shell;
    if (!m_shell.ParsePath(m_root_fs_path, false, shell)) {
        ReportShellError();
        return;
    }
    // The root keeps an empty name and shows its whole path as text; GetItemPath stops at it and
    // starts from m_root_fs_path instead.
    m_root_item = NewItem(nullptr, std::string(), true);
    m_root_item->setText(0, platform::ToQt("SQL格納ﾌｫﾙﾀﾞ (" + m_root_path + ")"));
    m_root_item->setFlags(m_root_item->flags() & ~Qt::ItemIsEditable);
    addTopLevelItem(m_root_item);
    // This is what reads and watches the root. It needs the item to be in the tree already, as
    // setExpanded has no effect on a detached one, and m_root_item to be set, so that GetItemPath
    // knows where to stop.
    m_root_item->setExpanded(true);
}

// Replaces all children with what is on disk. Expanded folders below come back collapsed and
// unread, while the item's own watch is left alone. The caller starts a watch where there is none.
bool CSqlExplorerTree::ScanFolder(QTreeWidgetItem* item)
{
    if (GetItemKind(item) != KIND_FOLDER)
        return false;
    const std::string path = GetItemPath(item);
    CShellNamespace::CItem shell;
    if (!m_shell.ParsePath(path, true, shell)) {
        ReportShellError();
        return false;
    }
    // A failure before this point leaves the old children in place; a failed listing after it
    // leaves the folder empty.
    DeleteChildren(item);
    std::vector<std::string> folders, files;
    if (!m_file_op.ListFolder(path, folders, files)) {
        if (m_host)
            m_host->ErrorBox("「" + platform::FromFsPath(path) + "」の内容を読み込み中にｴﾗｰが発生しました。",
                             platform::LastSystemError());
        return false;
    }
    // One sort key per name, so a large folder sorts in O(n log n) collations.
    struct Entry {
        QCollatorSortKey key;
        std::string name;
    };
    auto sorted = [](std::vector<std::string>& names) {
        std::vector<Entry> entries;
        entries.reserve(names.size());
        // The braces evaluate from left to right, so the sort key is made before the name is moved
        // away; the order of the members of Entry matters.
        for (std::string& name : names)
            entries.push_back({NameCollator().sortKey(DisplayName(name).toCaseFolded()), std::move(name)});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const int order = a.key.compare(b.key);
            return order != 0 ? order < 0 : a.name < b.name;
        });
        return entries;
    };
    // The items are made detached and added in one call, so a large folder causes one insertion in
    // the view and not one for each entry.
    QList<QTreeWidgetItem*> children;
    children.reserve(int(folders.size() + files.size()));
    for (Entry& entry : sorted(folders))
        children.push_back(NewItem(nullptr, entry.name, true));
    for (Entry& entry : sorted(files))
        children.push_back(NewItem(nullptr, entry.name, false));
    item->addChildren(children);
    SetFolderIcon(item, true);
    return true;
}

// Reads the folder anew at each expansion, even when its children are already there. The lock
// makes a change reported during the read wait, and a folder that could not be read gets no new
// watch.
void CSqlExplorerTree::OnItemExpanded(QTreeWidgetItem* item)
{
    if (GetItemKind(item) != KIND_FOLDER)
        return;
    CLock lock(this);
    CWaitCursor wait;
    if (ScanFolder(item))
        StartFolderWatcher(item);
}

// Only the icon changes. The children and the watch stay, so a collapsed folder is still kept up
// to date.
void CSqlExplorerTree::OnItemCollapsed(QTreeWidgetItem* item)
{
    if (GetItemKind(item) == KIND_FOLDER)
        SetFolderIcon(item, false);
}

// ---- Watching ----

void CSqlExplorerTree::StartFolderWatcher(QTreeWidgetItem* item)
{
    if (GetItemKind(item) != KIND_FOLDER || IsWatched(item))
        return;
    const std::string path = GetItemPath(item);
    const QString key = QFile::decodeName(QByteArray::fromStdString(path));
    // A folder that cannot be watched simply has no watch; a later expansion tries again.
    if (!m_watcher->addPath(key))
        return;
    // The watcher reports changes by the decoded text, from which the exact bytes may not be
    // recoverable, so the map leads back to the real path.
    m_watched[key] = path;
    Cast(item)->m_watched = true;
}

// Drops all watches in one go and then clears the marks on every item. The walk uses its own
// stack, so deep folders cost no recursion.
void CSqlExplorerTree::StopFolderWatchers()
{
    const QStringList watched = m_watcher->directories();
    // Qt prints a warning when removePaths gets an empty list.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watched.clear();
    m_pending.clear();
    std::vector<QTreeWidgetItem*> stack;
    if (m_root_item)
        stack.push_back(m_root_item);
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        Cast(item)->m_watched = false;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
}

QStringList CSqlExplorerTree::WatchedPaths() const { return m_watcher->directories(); }

// While the tree is busy the path is only noted. As m_pending is a set, many changes to one folder
// end in a single merge.
void CSqlExplorerTree::OnDirectoryChanged(const QString& path)
{
    if (IsBusy()) {
        m_pending.insert(path);
        return;
    }
    MergeWatched(path);
}

void CSqlExplorerTree::MergeWatched(const QString& key)
{
    // A notice can arrive after its folder was unwatched; without an entry there is nothing left
    // to do.
    auto found = m_watched.find(key);
    if (found == m_watched.end())
        return;
    const std::string path = found->second;
    QTreeWidgetItem* item = FindItemByPath(path);
    // The path no longer leads to a watched item, so the watch itself is dropped and will not
    // report again.
    if (!item || !IsWatched(item)) {
        m_watcher->removePath(key);
        m_watched.erase(found);
        return;
    }
    // A folder that went away loses its watch; its parent's merge removes the item.
    if (!m_watcher->directories().contains(key)) {
        m_watched.erase(found);
        Cast(item)->m_watched = false;
        return;
    }
    MergeFolder(item, path);
}

// Brings the children in line with the disk without rebuilding them, so unchanged folders keep
// their expansion, their selection and their watches, which ScanFolder would lose. Failures give
// no error box, as this often runs with no user action behind it.
bool CSqlExplorerTree::MergeFolder(QTreeWidgetItem* item, const std::string& fsPath)
{
    CShellNamespace::CItem shell;
    if (!m_shell.ParsePath(fsPath, true, shell))
        return false;
    std::vector<std::string> folders, files;
    if (!m_file_op.ListFolder(fsPath, folders, files))
        return false;
    // The array is indexed by item kind, so KIND_FOLDER must be 0 and KIND_FILE 1.
    std::set<std::string> onDisk[2] = {{folders.begin(), folders.end()}, {files.begin(), files.end()}};
    // Children whose name and kind are still on disk stay as they are.
    std::vector<QTreeWidgetItem*> gone;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const int kind = GetItemKind(child);
        if (kind == KIND_PLACEHOLDER)
            continue;
        // The erase both tests and consumes. With items a.sql and b.sql and the files b.sql and
        // c.sql on disk, a.sql finds nothing and is gone, b.sql is used up, and c.sql remains as
        // the one to add. A file replaced by a folder of the same name is looked for among the
        // files, so it is removed and added as a folder.
        if (onDisk[kind].erase(GetItemName(child)) == 0)
            gone.push_back(child);
    }
    // Deleted in a second loop because a deletion shifts the indexes of the children that follow.
    for (QTreeWidgetItem* child : gone)
        DeleteItem(child);
    bool added = false;
    for (int kind : {KIND_FOLDER, KIND_FILE})
        for (const std::string& name : onDisk[kind]) {
            NewItem(item, name, kind == KIND_FOLDER);
            added = true;
        }
    // Removals keep the order, so only additions, which go to the end, call for a sort.
    if (added)
        item->sortChildren(0, Qt::AscendingOrder);
    viewport()->update();
    return true;
}

// ---- The context menu and the keys ----

std::vector<int> CSqlExplorerTree::MenuCommands(const QTreeWidgetItem* item) const
{
    // A 0 in the list stands for a separator. The root has no cut, delete or rename; a file has no
    // paste or refresh, and its run command appears only while connected. Null gets the commands
    // that need no item.
    const int kind = GetItemKind(item);
    if (!item || kind == KIND_PLACEHOLDER)
        return {ID_CHANGE_ROOT, 0, ID_TOGGLE_DOCKING, ID_HIDE_PANE};
    if (item == m_root_item) {
        std::vector<int> ids = {ID_NEW_FOLDER, ID_NEW_FILE, 0, ID_OPEN_IN_EXPLORER, 0, ID_PASTE};
        if (!IsDriveOrShareRoot(item))
            ids.push_back(ID_COPY);
        ids.insert(ids.end(), {0, ID_REFRESH, 0, ID_CHANGE_ROOT, 0, ID_TOGGLE_DOCKING, ID_HIDE_PANE});
        return ids;
    }
    if (kind == KIND_FOLDER)
        return {ID_NEW_FOLDER, ID_NEW_FILE, 0, ID_OPEN_IN_EXPLORER, 0, ID_PASTE, ID_COPY, ID_CUT, 0,
                ID_DELETE, ID_RENAME, 0, ID_REFRESH, 0, ID_TOGGLE_DOCKING, ID_HIDE_PANE};
    std::vector<int> ids = {ID_OPEN_WITH_APPLICATION, 0};
    if (m_host && m_host->IsConnected())
        ids.insert(ids.end(), {ID_RUN_SCRIPT, 0});
    ids.insert(ids.end(), {ID_COPY, ID_CUT, ID_DELETE, ID_RENAME, 0, ID_TOGGLE_DOCKING, ID_HIDE_PANE});
    return ids;
}

namespace {

// The texts are in the internal encoding and need ToQt before use; "&" marks the access key in the
// menu.
const char* CommandText(int id)
{
    switch (id) {
    case CSqlExplorerTree::ID_NEW_FOLDER: return "ﾌｫﾙﾀﾞの新規作成(&F)";
    case CSqlExplorerTree::ID_NEW_FILE: return "ﾌｧｲﾙの新規作成(&N)";
    case CSqlExplorerTree::ID_OPEN_WITH_APPLICATION: return "外部ｱﾌﾟﾘｹｰｼｮﾝで開く(&O)";
    case CSqlExplorerTree::ID_RUN_SCRIPT: return "SQLｽｸﾘﾌﾟﾄ実行(&B)";
    case CSqlExplorerTree::ID_OPEN_IN_EXPLORER: return "ｴｸｽﾌﾟﾛｰﾗで開く(&A)";
    case CSqlExplorerTree::ID_PASTE: return "貼り付け(&P)";
    case CSqlExplorerTree::ID_COPY: return "ｺﾋﾟｰ(&C)";
    case CSqlExplorerTree::ID_CUT: return "切り取り(&T)";
    case CSqlExplorerTree::ID_DELETE: return "削除(&D)";
    case CSqlExplorerTree::ID_RENAME: return "名前の変更(&M)";
    case CSqlExplorerTree::ID_REFRESH: return "最新の情報に更新(&R)";
    case CSqlExplorerTree::ID_CHANGE_ROOT: return "ﾙｰﾄﾌｫﾙﾀﾞの変更(&R)";
    case CSqlExplorerTree::ID_TOGGLE_DOCKING: return "ﾄﾞｯｷﾝｸﾞ可能(&K)";
    case CSqlExplorerTree::ID_HIDE_PANE: return "非表示(&H)";
    default: return "";
    }
}

} // namespace

void CSqlExplorerTree::contextMenuEvent(QContextMenuEvent* event)
{
    // Held while the menu is open as well: menu.exec runs an event loop, and a merge in it could
    // delete the item the menu was opened for.
    CLock lock(this);
    const QPoint at = event->globalPos();
    // A menu opened by keyboard has no useful mouse position, so it goes to the current item. A
    // click on empty space gives null.
    QTreeWidgetItem* item = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem();
    if (item && GetItemKind(item) == KIND_PLACEHOLDER)
        item = nullptr;
    m_target_item = item;
    if (item)
        setCurrentItem(item);
    QMenu menu(this);
    menu.setTitle(platform::ToQt("SQLｴｸｽﾌﾟﾛｰﾗ"));
    for (int id : MenuCommands(item)) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(platform::ToQt(CommandText(id)));
        action->setData(id);
        if (id == ID_TOGGLE_DOCKING) {
            action->setCheckable(true);
            action->setChecked(panedocking::AllowsDocking(this));
        }
    }
    if (QAction* chosen = menu.exec(at))
        RunCommand(chosen->data().toInt());
    // A rename started from the menu goes on after this point; it finds its item by m_edit_path
    // and does not need the target.
    m_target_item = nullptr;
    event->accept();
}

// Most commands act on m_target_item, so callers set it first; the refresh goes by the current
// item. It takes its own lock because the key path arrives without one.
void CSqlExplorerTree::RunCommand(int id)
{
    CLock lock(this);
    switch (id) {
    case ID_NEW_FOLDER: CreateNewItem(KIND_FOLDER); break;
    case ID_NEW_FILE: CreateNewItem(KIND_FILE); break;
    case ID_OPEN_WITH_APPLICATION: OnOpenWithApplication(); break;
    case ID_RUN_SCRIPT: OnRunScript(); break;
    case ID_OPEN_IN_EXPLORER: OnOpenInExplorer(); break;
    case ID_PASTE: OnPaste(); break;
    case ID_COPY: OnCopyOrCut(false); break;
    case ID_CUT: OnCopyOrCut(true); break;
    case ID_DELETE: OnDelete(); break;
    case ID_RENAME: StartRename(m_target_item); break;
    case ID_REFRESH: OnRefresh(); break;
    case ID_CHANGE_ROOT: OnChangeRoot(); break;
    case ID_TOGGLE_DOCKING: OnToggleDocking(); break;
    case ID_HIDE_PANE:
        if (m_host)
            m_host->HidePane();
        break;
    default: break;
    }
}

// Both event and keyPressEvent ask this, so the keys claimed from the frame are the ones handled
// here. Modifiers must match exactly: Ctrl+Shift+C is not a copy. During a label edit it gives
// false, which leaves the keys to the editor.
bool CSqlExplorerTree::IsShortcutKey(const QKeyEvent* key) const
{
    QTreeWidgetItem* item = currentItem();
    if (!item || GetItemKind(item) == KIND_PLACEHOLDER || state() == EditingState)
        return false;
    const bool root = item == m_root_item, file = GetItemKind(item) == KIND_FILE;
    if (key->modifiers() == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_F2: return !root;
        case Qt::Key_F5: return !file;
        default: return false;
        }
    }
    if (key->modifiers() == Qt::ControlModifier) {
        switch (key->key()) {
        case Qt::Key_C: return !IsDriveOrShareRoot(item);
        case Qt::Key_X: return !root;
        case Qt::Key_V: return !file;
        default: return false;
        }
    }
    return false;
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, which then
// reaches keyPressEvent, instead of firing a shortcut.
bool CSqlExplorerTree::event(QEvent* event)
{
    // The frame's shortcuts must not take the keys the tree has commands for.
    if (event->type() == QEvent::ShortcutOverride && IsShortcutKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}

bool CSqlExplorerTree::eventFilter(QObject* watched, QEvent* event)
{
    // In the label editor Enter, Escape, Delete and Ctrl keys belong to the editor.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape
            || key->key() == Qt::Key_Delete || (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

void CSqlExplorerTree::keyPressEvent(QKeyEvent* event)
{
    if (!IsShortcutKey(event)) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    QTreeWidgetItem* item = currentItem();
    // Reads the current folder again whether or not it is expanded, and watches it if it was not
    // watched yet.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F5) {
        CLock lock(this);
        ScanFolder(item);
        StartFolderWatcher(item);
        QTreeWidget::keyPressEvent(event);
        return;
    }
    m_target_item = item;
    // F5 has returned above, so without modifiers only Delete and F2 are left.
    if (event->modifiers() == Qt::NoModifier)
        RunCommand(event->key() == Qt::Key_Delete ? ID_DELETE : ID_RENAME);
    else
        RunCommand(event->key() == Qt::Key_C ? ID_COPY : event->key() == Qt::Key_X ? ID_CUT : ID_PASTE);
    m_target_item = nullptr;
    event->accept();
}

// ---- Opening ----

void CSqlExplorerTree::OnOpenItem(QTreeWidgetItem* item)
{
    // Double clicks on folders pass by here; the view expands those itself.
    if (!m_host || !item || item != currentItem() || GetItemKind(item) != KIND_FILE)
        return;
    CLock lock(this);
    CWaitCursor wait;
    const std::string path = GetItemPath(item);
    QFile file;
    // Opened by its bytes rather than through a QString, so a name that does not decode properly
    // still opens. Once QFile has taken the descriptor, file.close() closes it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // Saved at once, because the close below may change errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        m_host->ErrorBox("選択されたﾌｧｲﾙをOPEN中にｴﾗｰが発生しました。", code);
        return;
    }
    bool binary = false;
    const bool checked = m_util.CheckBinaryFile(file, binary);
    file.close();
    if (!checked) {
        m_host->ErrorBox("選択されたﾌｧｲﾙのﾊﾞｲﾅﾘ判定中にｴﾗｰが発生しました。", platform::LastSystemError());
        return;
    }
    if (!binary) {
        // The editor names files by internal text: a name it cannot hold exactly
        // would open (and save to) another file.
        const std::string internal = platform::FromFsPath(path);
        if (platform::ToFsPath(internal) != path) {
            m_host->ErrorBox("「" + internal + "」はﾌｧｲﾙ名にSQL編集ｳｨﾝﾄﾞｳで扱えない文字が含まれているため、開くことが出来ません。", 0);
            return;
        }
        m_host->OpenDocument(internal);
        return;
    }
    // The answer is stored only when the dialog was accepted; a cancel opens nothing and keeps the
    // question on.
    if (m_host->ConfirmOpenBinary()) {
        COpenConfirmDlg dialog(this);
        if (dialog.DoModal() != QDialog::Accepted)
            return;
        m_host->SetConfirmOpenBinary(!dialog.m_dont_show);
    }
    if (!platform::OpenWithDesktop(path))
        m_host->ErrorBox("選択されたﾌｧｲﾙに関連付けられたｱﾌﾟﾘｹｰｼｮﾝを起動中にｴﾗｰが発生しました。", platform::LastSystemError());
}

void CSqlExplorerTree::OnOpenInExplorer()
{
    // The desktop picks the program for the path. The host is tested last, so the folder opens
    // even without one and only the error box is skipped.
    if (m_target_item && !platform::OpenWithDesktop(GetItemPath(m_target_item)) && m_host)
        m_host->ErrorBox("ｴｸｽﾌﾟﾛｰﾗ起動時にｴﾗｰが発生しました。", platform::LastSystemError());
}

void CSqlExplorerTree::OnOpenWithApplication()
{
    if (m_target_item && !platform::OpenWithDesktop(GetItemPath(m_target_item)) && m_host)
        m_host->ErrorBox("外部ｱﾌﾟﾘｹｰｼｮﾝ起動時にｴﾗｰが発生しました。", platform::LastSystemError());
}

void CSqlExplorerTree::OnRunScript()
{
    if (!m_host || GetItemKind(m_target_item) != KIND_FILE)
        return;
    // The questions come before the file is read, so the text that runs is the file's content
    // after the user has agreed.
    CWaitCursor wait;
    const std::string path = GetItemPath(m_target_item);
    const std::string shown = platform::FromFsPath(path);
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel,
                                 "「" + shown + "」内のSQL文をﾃﾞｰﾀﾍﾞｰｽに実行してもよろしいですか？")
        != platform::BoxAnswer::Ok)
        return;
    if (!m_host->HasActiveSqlWindow()) {
        platform::ShowMessageBox(platform::BoxKind::Warning,
                                 "SQL編集ｳｨﾝﾄﾞｳがないため、SQLｽｸﾘﾌﾟﾄ実行処理を行うことが出来ません。\n\n"
                                 "SQLｽｸﾘﾌﾟﾄ実行処理を行うにはSQL編集ｳｨﾝﾄﾞｳを開いてください。");
        return;
    }
    // A new run must not start beside the old one; CancelRun comes back only when that has ended.
    if (m_host->IsExecuting()) {
        if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel,
                                     "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙしてSQLｽｸﾘﾌﾟﾄ実行処理を続けますか？\n")
            != platform::BoxAnswer::Ok)
            return;
        m_host->CancelRun();
    }
    std::string text;
    if (!platform::ReadFileUtf8Path(path, text)) {
        m_host->ErrorBox("ﾌｧｲﾙをOPEN中にエラーが発生しました。", platform::LastSystemError());
        return;
    }
    // A NUL would end the script early in every tool that reads it as text.
    if (text.find('\0') != std::string::npos) {
        m_host->ErrorBox("「" + shown + "」にはNUL文字が含まれているため、SQLｽｸﾘﾌﾟﾄとして実行することは出来ません。", 0);
        return;
    }
    m_host->RunScript(text);
}

// ---- New items, rename and delete ----

void CSqlExplorerTree::CreateNewItem(int kind)
{
    QTreeWidgetItem* target = m_target_item;
    if (!m_host || GetItemKind(target) != KIND_FOLDER)
        return;
    CWaitCursor wait;
    const std::string folder = GetItemPath(target);
    const std::string base = platform::ToFsPath(kind == KIND_FILE ? kNewScriptName : kNewFolderName);
    const std::string suffix = kind == KIND_FILE ? ".sql" : "";
    std::string name = base + suffix;
    // Tries the plain name first and then counts up: with the base "n" for a file it tries
    // "n.sql", "n (1).sql", "n (2).sql" and so on. The number goes before the extension so that
    // the file stays a script.
    for (int counter = 1; PathExists(Join(folder, name)); ++counter)
        name = base + " (" + std::to_string(counter) + ")" + suffix;
    const std::string path = Join(folder, name);
    if (kind == KIND_FILE ? !m_file_op.CreateEmptyFile(path) : !m_file_op.CreateFolder(path)) {
        m_host->ErrorBox(kind == KIND_FILE ? "新規ﾌｧｲﾙ作成時にｴﾗｰが発生しました。" : "新規ﾌｫﾙﾀﾞ作成時にｴﾗｰが発生しました。",
                         platform::LastSystemError());
        return;
    }
    if (!target->isExpanded())
        target->setExpanded(true); // reads the folder and watches it
    // If the folder was just expanded, the read has already brought the new item in. If it was
    // open before, the lock holds the watch's merge back, so the item is added by hand; the later
    // merge finds it on disk and leaves it.
    QTreeWidgetItem* item = FindChildByName(target, name);
    if (!item) {
        item = NewItem(target, name, kind == KIND_FOLDER);
        target->sortChildren(0, Qt::AscendingOrder);
    }
    setCurrentItem(item);
    StartRename(item);
}

// Scrolls first so that the editor opens in view. editItem arrives at the edit override below,
// which takes the lock.
void CSqlExplorerTree::StartRename(QTreeWidgetItem* item)
{
    if (!item || item == m_root_item || GetItemKind(item) == KIND_PLACEHOLDER)
        return;
    scrollToItem(item);
    editItem(item, 0);
}

bool CSqlExplorerTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item || item == m_root_item || GetItemKind(item) == KIND_PLACEHOLDER)
        return false;
    // The view calls this for many clicks and keys that start nothing, so the lock is taken only
    // once an editor has really opened.
    if (!QTreeWidget::edit(index, trigger, event))
        return false;
    // The edit holds the busy lock until it ends; an edit again after a refused
    // rename keeps the hold of the first one.
    if (!m_edit_again)
        LockTree();
    m_edit_again = false;
    // Kept as a path and not as a pointer, since the rename finishes later from the event loop and
    // looks the item up again.
    m_edit_path = GetItemPath(item);
    m_target_item = item;
    return true;
}

void CSqlExplorerTree::commitData(QWidget* editor)
{
    // The rename waits until the editor has closed: a box shown while it is open
    // would take its focus and end the same edit a second time.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || m_edit_path.empty())
        return;
    // Only stores the text. Enter commits and then closes the editor, while Escape closes it
    // without a commit; closeEditor tells the two apart by the flag.
    m_edit_text = line->text();
    m_edit_committed = true;
}

void CSqlExplorerTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeWidget::closeEditor(editor, hint);
    if (m_edit_path.empty())
        return; // not an edit of ours, or one that has been closed already
    const std::string path = m_edit_path;
    // Emptied at once, so a second close of the same edit returns early and cannot release the
    // lock twice.
    m_edit_path.clear();
    // A cancelled edit gives its lock back here. A committed one keeps it until FinishRename, so
    // no merge comes in between.
    if (!m_edit_committed) {
        UnlockTree();
        return;
    }
    m_edit_committed = false;
    QMetaObject::invokeMethod(
        this, [this, path, text = m_edit_text] { FinishRename(path, text); }, Qt::QueuedConnection);
}

// Ends an edit with exactly one unlock. An item that cannot be found any more is simply let go; a
// refused name opens the editor again and leaves the unlock to that edit, unless no editor could
// be opened.
void CSqlExplorerTree::FinishRename(const std::string& path, const QString& text)
{
    QTreeWidgetItem* item = FindItemByPath(path);
    if (item && !RenameItem(item, text)) {
        // The refused name is edited again, under the lock the first edit took.
        if (m_host)
            m_host->ActivatePane();
        setCurrentItem(item);
        m_edit_again = true;
        editItem(item, 0);
        if (IsEditingLabel())
            return;
        m_edit_again = false;
    }
    UnlockTree();
}

// Works on bytes: besides the two directory names, only "/" and NUL are excluded. The length is
// not checked here.
bool CSqlExplorerTree::IsValidName(const std::string& fsName)
{
    return !fsName.empty() && fsName != "." && fsName != ".." && fsName.find('/') == std::string::npos
        && fsName.find('\0') == std::string::npos;
}

// True means the edit is over, also when there was nothing to change; false means the user has
// seen an error box and should edit again.
bool CSqlExplorerTree::RenameItem(QTreeWidgetItem* item, const QString& text)
{
    if (!item || item == m_root_item || GetItemKind(item) == KIND_PLACEHOLDER)
        return true; // nothing to rename, nothing to edit again
    // Compared as shown text, so pressing Enter on a name that does not decode properly leaves its
    // bytes alone.
    if (text == item->text(0))
        return true;
    CWaitCursor wait;
    const std::string name = QFile::encodeName(text).toStdString();
    if (!IsValidName(name) || text.contains(QChar(0))) {
        if (m_host)
            m_host->ErrorBox("「" + platform::FromQt(text)
                                 + "」は名前として使えません。\n\n空の名前、\".\"、\"..\"、\"/\"を含む名前は付けられません。",
                             EINVAL);
        return false;
    }
    const std::string from = GetItemPath(item);
    const size_t slash = from.find_last_of('/');
    // For "/x/a" the last slash is at 2 and the folder is "/x". For "/a" it is at 0, where substr
    // would give an empty folder, so "/" is put in.
    const std::string to = Join(slash == 0 ? std::string("/") : from.substr(0, slash), name);
    if (from == to)
        return true;
    if (!m_file_op.Rename(from, to)) {
        if (m_host)
            m_host->ErrorBox("「" + platform::FromFsPath(GetItemName(item)) + "」の名前を「" + platform::FromQt(text)
                                 + "」に変更中にｴﾗｰが発生しました。",
                             platform::LastSystemError());
        return false;
    }
    QTreeWidgetItem* parent = item->parent();
    // A folder's watches were by its old path: they are dropped with its sub-tree.
    if (GetItemKind(item) == KIND_FOLDER) {
        const bool expanded = item->isExpanded();
        // Must precede the change of m_name, because the old watch keys are worked out from the
        // old name. The sub-tree is then dropped for a placeholder and read again under the new
        // path.
        Unwatch(item);
        DeleteChildren(item);
        AddPlaceholder(item);
        Cast(item)->m_name = name;
        item->setText(0, DisplayName(name));
        if (expanded) {
            // Expanding an expanded item sends no signal, so it is collapsed first to make
            // OnItemExpanded read and watch the folder again.
            item->setExpanded(false);
            item->setExpanded(true);
        }
    } else {
        Cast(item)->m_name = name;
        item->setText(0, DisplayName(name));
        // The extension may have changed and the icon with it. A failed lookup keeps the old one.
        QIcon icon;
        if (m_shell.GetIcons({std::string(), name, false}, &icon, nullptr))
            item->setIcon(0, icon);
    }
    if (parent)
        parent->sortChildren(0, Qt::AscendingOrder);
    return true;
}

void CSqlExplorerTree::OnDelete()
{
    QTreeWidgetItem* item = m_target_item;
    if (!m_host || !item || item == m_root_item || GetItemKind(item) == KIND_PLACEHOLDER)
        return;
    // Taken before the question; the lock held by RunCommand keeps the item alive while the box is
    // open.
    const std::string path = GetItemPath(item);
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel,
                                 "「" + platform::FromFsPath(GetItemName(item)) + "」を削除します。よろしいですか？")
        != platform::BoxAnswer::Ok)
        return;
    CWaitCursor wait;
    if (!m_file_op.Delete(path)) {
        m_host->ErrorBox("「" + platform::FromFsPath(GetItemName(item)) + "」を削除中にｴﾗｰが発生しました。",
                         platform::LastSystemError());
        // Part of a folder may be gone: show what is left.
        if (QTreeWidgetItem* parent = item->parent(); parent && IsWatched(parent))
            MergeFolder(parent, GetItemPath(parent));
        return;
    }
    // Removed directly instead of waiting for the watch; the merge that follows finds nothing more
    // to do.
    DeleteItem(item);
}

// ---- Clipboard ----

void CSqlExplorerTree::OnCopyOrCut(bool cut)
{
    QTreeWidgetItem* item = m_target_item;
    // The root may be copied but not cut, and when it is "/" it may not be copied either.
    if (!item || GetItemKind(item) == KIND_PLACEHOLDER || (cut && item == m_root_item)
        || (!cut && IsDriveOrShareRoot(item)))
        return;
    if (!m_shell.InvokeVerb(GetItemPath(item), cut ? "cut" : "copy", m_file_op))
        ReportShellError();
}

void CSqlExplorerTree::OnPaste()
{
    // A target that is not watched is left as it is, and its next expansion shows what was pasted.
    QTreeWidgetItem* item = m_target_item;
    if (GetItemKind(item) != KIND_FOLDER)
        return;
    CWaitCursor wait;
    const std::string path = GetItemPath(item);
    if (!m_shell.InvokeVerb(path, "paste", m_file_op)) {
        ReportShellError();
        return;
    }
    // The watch would bring the result in as well; merging now shows it at once.
    if (IsWatched(item))
        MergeFolder(item, path);
}

void CSqlExplorerTree::OnRefresh()
{
    // Goes by the current item, not the command target. With a file or nothing current, the whole
    // tree is read again from the root.
    QTreeWidgetItem* item = currentItem();
    if (!item || GetItemKind(item) != KIND_FOLDER)
        item = m_root_item;
    if (item && ScanFolder(item))
        StartFolderWatcher(item);
}

// ---- Root and pane ----

std::string CSqlExplorerTree::RootForSetting(const std::string& path)
{
    // "/a/b//" becomes "/a/b"; the size test leaves "/" itself whole.
    std::string stored = path;
    while (stored.size() > 1 && stored.ends_with('/'))
        stored.pop_back();
    return stored;
}

void CSqlExplorerTree::OnChangeRoot()
{
    if (!m_host)
        return;
    std::string chosen;
    if (!m_host->BrowseFolder(this, "SQLｴｸｽﾌﾟﾛｰﾗのﾙｰﾄﾌｫﾙﾀﾞを選択して下さい", chosen))
        return;
    // Stored before the rebuild, since BuildTree asks the host for the root. A cancelled dialog
    // leaves the setting and the tree untouched.
    m_host->SetRootFolder(RootForSetting(chosen));
    StopFolderWatchers();
    BuildTree();
}

void CSqlExplorerTree::OnToggleDocking() { panedocking::Toggle(this); }

// ---- Drag and drop ----

Qt::DropAction CSqlExplorerTree::EffectForKeys(Qt::KeyboardModifiers keys)
{
    // Ctrl with Shift links, Ctrl alone copies, and all else moves, Shift alone included.
    const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
    if (ctrl && shift)
        return Qt::LinkAction;
    return ctrl ? Qt::CopyAction : Qt::MoveAction;
}

// The keys decide when the source allows it; otherwise the first permitted of move, copy and link
// is taken. With no keys and a source that offers only a copy, the result is a copy. IgnoreAction
// means that none of the three is offered.
Qt::DropAction CSqlExplorerTree::DropActionFor(Qt::KeyboardModifiers keys, Qt::DropActions possible)
{
    const Qt::DropAction wanted = EffectForKeys(keys);
    if (possible & wanted)
        return wanted;
    for (Qt::DropAction action : {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction})
        if (possible & action)
            return action;
    return Qt::IgnoreAction;
}

QMimeData* CSqlExplorerTree::DragData(QTreeWidgetItem* item) const
{
    if (!item || GetItemKind(item) == KIND_PLACEHOLDER)
        return nullptr;
    return CShellNamespace::MimeDataForFiles({GetItemPath(item)}, false);
}

// DragData gives null for no item and for a placeholder, so past that check the item is valid. The
// drag takes over the data.
void CSqlExplorerTree::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    QMimeData* data = DragData(item);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    // The outcome is not needed: the watches bring the tree up to date.
    drag->exec(IsDriveOrShareRoot(item) ? Qt::LinkAction : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
               Qt::MoveAction);
}

// Marks one item as the drop target and clears the mark on the one before. The index is persistent
// because no lock is held during a drag: if a merge deletes the row, it turns invalid and no
// dangling pointer remains. dropEvent takes its target from it.
void CSqlExplorerTree::SetDropItem(QTreeWidgetItem* item)
{
    if (QTreeWidgetItem* old = itemFromIndex(m_drop_index); old && old != item)
        old->setBackground(0, QBrush());
    m_drop_index = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (item)
        item->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(150));
}

// Data without files is refused at once; for the rest the action shown already follows the keys.
void CSqlExplorerTree::dragEnterEvent(QDragEnterEvent* event)
{
    std::vector<std::string> files;
    if (!CShellNamespace::FilesFromMimeData(event->mimeData(), files, nullptr)) {
        event->ignore();
        return;
    }
    event->setDropAction(DropActionFor(event->modifiers(), event->possibleActions()));
    event->accept();
}

void CSqlExplorerTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && GetItemKind(item) == KIND_PLACEHOLDER)
        item = item->parent();
    if (item)
        SetDropItem(item);
    // Near an edge the tree scrolls by one line (and one column).
    const QPoint at = event->position().toPoint();
    const QRect area = viewport()->rect();
    // The border is 10 pixels deep. In a view 200 high, bottom() is 199, so scrolling down starts
    // at y = 190.
    if (at.y() > area.bottom() - 10)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (at.y() < area.top() + 10)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.x() < area.left() + 10)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.x() > area.right() - 10)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Over a file (or nothing) the move effect shows, but a drop there does nothing.
    if (GetItemKind(item) != KIND_FOLDER) {
        event->setDropAction(event->possibleActions() & Qt::MoveAction ? Qt::MoveAction
                                                                         : DropActionFor({}, event->possibleActions()));
        event->accept();
        return;
    }
    const Qt::DropAction action = DropActionFor(event->modifiers(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CSqlExplorerTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    SetDropItem(nullptr);
    event->accept();
}

// The target is read before the mark is cleared, since clearing also resets m_drop_index. The
// view's own drop handling is not called, so it does not move items itself.
void CSqlExplorerTree::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* item = itemFromIndex(m_drop_index);
    SetDropItem(nullptr);
    const Qt::DropAction action = DropActionFor(event->modifiers(), event->possibleActions());
    if (!DropFiles(item, event->mimeData(), action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// False means the drop was refused before anything was touched: no folder, no action or no files.
// True says only that the transfer was carried out as far as it went, as its outcome is not
// examined here. New items come in through the folder's watch.
bool CSqlExplorerTree::DropFiles(QTreeWidgetItem* item, const QMimeData* data, Qt::DropAction action)
{
    std::vector<std::string> files;
    if (GetItemKind(item) != KIND_FOLDER || action == Qt::IgnoreAction
        || !CShellNamespace::FilesFromMimeData(data, files, nullptr))
        return false;
    const std::string folder = GetItemPath(item);
    CWaitCursor wait;
    const auto kind = action == Qt::LinkAction   ? CShellFileOperation::Transfer::Link
                      : action == Qt::CopyAction ? CShellFileOperation::Transfer::Copy
                                                 : CShellFileOperation::Transfer::Move;
    m_file_op.TransferInto(kind, files, folder);
    return true;
}

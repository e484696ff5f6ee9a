// The SQL explorer's tree: the folders and files under the script folder (the
// root item), folders before files, each group by name without regard to case.
// A folder is read when it is expanded (until then it carries one placeholder
// child, so that it shows an expand button) and is watched from then on: one
// QFileSystemWatcher follows every expanded folder, and a change on disk is merged
// into the tree, keeping the items that did not change with their sub-trees.
//
// Items are identified by the exact bytes of their names in the file system (a
// case-sensitive one: "a.sql" and "A.sql" are two items); each item keeps those
// bytes and every path is built from them, never from the text shown. Watches are
// by path, and a change looks its folder up by path when it arrives, so nothing
// refers to an item that has been deleted meanwhile.
//
// The busy lock spans each user operation that changes or depends on the items
// (a context-menu command, a key's command, a label edit); a change on disk that
// arrives meanwhile is merged when the lock is released. It counts, so a command
// that starts a label edit hands the edit its own hold.
//
// Owned by the SQL explorer pane. The workspace is reached only through the host
// the pane sets. UI thread only.
#pragma once

#include "explorers/shellfileoperation.h"
#include "explorers/shellnamespace.h"
#include "util/utility.h"

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

class CSqlExplorerHost;
class QFileSystemWatcher;
class QMimeData;

class CSqlExplorerTree : public QTreeWidget {
    Q_OBJECT
public:
    // The commands of the context menu (0 in a menu list is a separator).
    enum Command : int {
        ID_NEW_FOLDER = 32779,
        ID_NEW_FILE = 32780,
        ID_OPEN_WITH_APPLICATION = 32858,
        ID_RUN_SCRIPT = 32888,
        ID_OPEN_IN_EXPLORER = 32857,
        ID_PASTE = 32855,
        ID_COPY = 32859,
        ID_CUT = 32856,
        ID_DELETE = 32777,
        ID_RENAME = 32778,
        ID_REFRESH = 32783,
        ID_CHANGE_ROOT = 32861,
        ID_TOGGLE_DOCKING = 32814,
        ID_HIDE_PANE = 32815,
    };
    enum ItemKind { KIND_FOLDER = 0, KIND_FILE = 1, KIND_PLACEHOLDER = 2 };

    static constexpr const char* kPlaceholderText = "workitem";
    static constexpr const char* kNewScriptName = "新規SQLｽｸﾘﾌﾟﾄ";
    static constexpr const char* kNewFolderName = "新しいフォルダ";

    explicit CSqlExplorerTree(QWidget* parent = nullptr);
    ~CSqlExplorerTree() override;

    void SetHost(CSqlExplorerHost* host) { m_host = host; }
    CSqlExplorerHost* Host() const { return m_host; }

    // ---- Building, reading and watching ----
    // Builds the tree anew from the host's root folder (watchers stopped first).
    void BuildTree();
    // Reads one folder anew: its children are replaced by what is on disk.
    bool ScanFolder(QTreeWidgetItem* item);
    void StartFolderWatcher(QTreeWidgetItem* item);
    // Ends every watch (the frame calls it when it closes, a root change before it
    // rebuilds).
    void StopFolderWatchers();
    QStringList WatchedPaths() const;
    // Brings the children of a folder item in line with the disk.
    bool MergeFolder(QTreeWidgetItem* item, const std::string& fsPath);

    void LockTree();
    void UnlockTree();
    bool IsBusy() const { return m_busy > 0; }
    bool IsEditingLabel() const { return state() == EditingState; }

    // ---- Items ----
    QTreeWidgetItem* RootItem() const { return m_root_item; }
    static int GetItemKind(const QTreeWidgetItem* item);
    static std::string GetItemName(const QTreeWidgetItem* item); // the file system's bytes
    static bool IsWatched(const QTreeWidgetItem* item);
    std::string GetItemPath(const QTreeWidgetItem* item) const;  // the file system's bytes
    const std::string& RootPath() const { return m_root_path; } // internal text
    QTreeWidgetItem* FindItemByPath(const std::string& fsPath) const;
    static QTreeWidgetItem* FindChildByName(QTreeWidgetItem* parent, const std::string& fsName);
    // The root is the file system's root ("/"), which can only be linked.
    bool IsDriveOrShareRoot(const QTreeWidgetItem* item) const;
    // Orders names as the tree shows them: without case first, then by the bytes.
    static bool NameLess(const QString& a, const std::string& aBytes, const QString& b, const std::string& bBytes);

    // ---- Commands ----
    // The commands the context menu offers on `item` (null: empty space).
    std::vector<int> MenuCommands(const QTreeWidgetItem* item) const;
    void SetTargetItem(QTreeWidgetItem* item) { m_target_item = item; }
    QTreeWidgetItem* TargetItem() const { return m_target_item; }
    // Runs one command on the target item, with the busy lock held.
    void RunCommand(int id);
    // The double click on an item: a text file opens as an SQL document, another
    // file with the desktop's application after a question.
    void OnOpenItem(QTreeWidgetItem* item);
    // Renames the item to `text` (an edited label). False when refused: the error
    // has been shown and the caller edits the label again.
    bool RenameItem(QTreeWidgetItem* item, const QString& text);
    // Refuses empty names, ".", "..", and names with "/" or NUL.
    static bool IsValidName(const std::string& fsName);
    // A chosen root folder as the setting keeps it: without a trailing "/" ("/" stays).
    static std::string RootForSetting(const std::string& path);

    // ---- Drag and drop ----
    // Ctrl+Shift links, Ctrl copies, anything else moves.
    static Qt::DropAction EffectForKeys(Qt::KeyboardModifiers keys);
    // The action a drop on `item` with `keys` takes among those the source allows
    // (Qt::IgnoreAction when none fits).
    static Qt::DropAction DropActionFor(Qt::KeyboardModifiers keys, Qt::DropActions possible);
    // Copies, moves or links the files of `data` into the folder `item`; false
    // when the item is no folder (nothing is done then).
    bool DropFiles(QTreeWidgetItem* item, const QMimeData* data, Qt::DropAction action);
    // The files a drag of `item` offers.
    QMimeData* DragData(QTreeWidgetItem* item) const;

    CShellFileOperation& FileOperation() { return m_file_op; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class CLock;

    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const std::string& fsName, bool folder);
    void DeleteItem(QTreeWidgetItem* item);
    void DeleteChildren(QTreeWidgetItem* item);
    void Unwatch(QTreeWidgetItem* item);
    void SetFolderIcon(QTreeWidgetItem* item, bool open);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnItemCollapsed(QTreeWidgetItem* item);
    void OnDirectoryChanged(const QString& path);
    void MergeWatched(const QString& key);
    void RunPendingMerges();
    bool IsShortcutKey(const QKeyEvent* key) const;
    void ReportShellError();
    void SetDropItem(QTreeWidgetItem* item);

    void CreateNewItem(int kind);
    void StartRename(QTreeWidgetItem* item);
    void FinishRename(const std::string& path, const QString& text);
    void OnDelete();
    void OnCopyOrCut(bool cut);
    void OnPaste();
    void OnRefresh();
    void OnOpenInExplorer();
    void OnOpenWithApplication();
    void OnRunScript();
    void OnChangeRoot();
    void OnToggleDocking();

    CUtility m_util;
    CSqlExplorerHost* m_host = nullptr;
    QTreeWidgetItem* m_target_item = nullptr; // valid during one command only
    int m_busy = 0;
    std::string m_root_path;    // internal text, as the setting holds it
    std::string m_root_fs_path; // the same in the file system's bytes
    CShellNamespace m_shell;
    CShellFileOperation m_file_op;
    QTreeWidgetItem* m_root_item = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    std::map<QString, std::string> m_watched; // watch key -> folder path
    std::set<QString> m_pending;              // changes that wait for the lock
    bool m_merge_queued = false;
    // The label being edited (by path), the text it ended with, and whether it is
    // edited again after a refused rename.
    std::string m_edit_path;
    QString m_edit_text;
    bool m_edit_committed = false;
    bool m_edit_again = false;
    QPersistentModelIndex m_drop_index;
};

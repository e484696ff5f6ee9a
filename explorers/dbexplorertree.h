// The DB explorer's tree: the connected server (root), one folder per object kind
// the companion driver offers plus the favourites folder, and the objects of each
// kind, fetched lazily on worker threads when a folder is first expanded. Selecting
// an item fetches its properties into the property pane on a worker as well.
//
// Every use of the companion driver passes one gate (CFetchGate): the newest
// request wins, a running fetch is asked to stop and its query cancelled, and
// older waiting requests give up. A worker's fetch lasts as long as its hold.
// User-interface code that uses the companion driver itself takes a CFetchHold
// from StopFetch: while the hold lives no fetch starts (requests made meanwhile
// wait and are served after it, newest first).
//
// Ownership: the DB explorer pane owns the tree; the tree owns its workers and
// joins them (waiting with the event loop running) before it goes. Threads: the
// widget and every item belong to the UI thread. Workers never hold an item
// pointer: they name items by id and every change they make is a call sent to the
// UI thread, which first looks the id up, so an item deleted meanwhile is skipped.
#pragma once

#include "explorers/dbexplorermenu.h"
#include "explorers/fetchgate.h"
#include "util/utility.h"

#include <QTreeWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CDbDriver;
class CFileDialogEx;
class CPropertyBar;
namespace platform {
class CWorkerThread;
}

class CDbExplorerTree : public QTreeWidget {
    Q_OBJECT
public:
    // Exclusive use of the companion driver, for as long as the value lives: a
    // worker's fetch or user-interface code (StopFetch). Holds taken while one is
    // held nest. False when a newer request replaced this one (then nothing is held).
    using CFetchHold = CFetchGate::CHold;

    static constexpr const char* kFetchingSuffix = " (データ取得中...)";
    static constexpr int kNameBatch = 256; // names handed to the UI per sent call

    explicit CDbExplorerTree(QWidget* parent = nullptr);
    ~CDbExplorerTree() override;

    void SetPropertyBar(CPropertyBar* bar) { m_property_bar = bar; }
    CPropertyBar* PropertyBar() const;

    // ---- Building ----
    void BuildTree();
    void ClearTree();
    // The refresh command on the item the context menu was opened on.
    void OnRefresh();
    void RefreshItem(QTreeWidgetItem* item);
    void SetContextItem(QTreeWidgetItem* item);
    // The definition-document commands on the item the context menu was opened on:
    // one object's definition, or the folder's list and definitions (`select`: of
    // the objects the user picks).
    void OnOutputDefinition();
    void OutputDefinitions(bool select);
    // A large object to select when its folder has been fetched.
    void SetPendingSelectName(const std::string& name) { m_pending_select_name = name; }
    // Deletes the work files of opened large objects (the frame's close).
    static void DeleteLobWorkFiles();

    // ---- The context menu and its commands ----
    // The menu for `item` (null: the root) as a right click builds it; the item
    // becomes the context item and the selected one.
    std::vector<CDbExplorerMenu::Item> PrepareMenu(QTreeWidgetItem* item);
    // Commands of parts not wired in yet stay in the menu, disabled.
    bool IsCommandEnabled(int id) const;
    // Runs a command of the menu on the context item.
    void RunCommand(int id);
    QTreeWidgetItem* ContextItem() const { return ItemFromId(m_context_item); }
    // Answers the CSV commands' file dialogs in place of the user (tests): it sees
    // the dialog as set up and gives the path and the 1-based filter; false is Cancel.
    using FileChooser = std::function<bool(const CFileDialogEx& dialog, std::string& path, int& filterIndex)>;
    void SetFileChooser(FileChooser chooser) { m_file_chooser = std::move(chooser); }
    // The context item's name as it stands in SQL, quoted by the current driver
    // for its kind (an ODBC name "owner.name" quoted part by part).
    std::string QuotedName(const std::string& name) const;

    // ---- The fetch gate ----
    // True when the caller now holds the companion driver; false when a newer
    // request replaced this one. `pump`: dispatch events while waiting (UI thread).
    // `generation` receives this request's number.
    bool AcquireFetch(bool pump, int* generation = nullptr);
    // A request's number taken when it is made (the UI thread starting a worker),
    // so that requests rank by when the user made them, not by when their
    // workers reach the gate; the worker then takes the gate with that number.
    int NewRequest();
    // End of a worker's fetch: the item (id; 0 for none) gets `text` back, and
    // the gate is free.
    void EndFetch(int item, const std::string& text);
    // For user-interface code about to use the companion driver: a running fetch
    // is cancelled and waited out, and no new one starts while the hold lives.
    CFetchHold StopFetch();
    // A newer request than `generation` has come to the gate.
    bool IsStale(int generation) const { return m_gate.IsStale(generation); }
    int FetchGeneration() const { return m_gate.Generation(); }
    bool IsFetchBusy() const { return m_gate.IsBusy(); }
    bool IsFetchCancelRequested() const { return m_gate.IsCancelRequested(); }
    // Waits (events dispatched) until every fetch worker has ended. UI thread.
    void WaitForFetches();
    // Makes every running and waiting fetch give up and waits for their workers.
    // The owner calls it while the windows the workers report to still stand.
    void CancelFetches();
    bool IsFetching() const;

    // ---- Items ----
    int GetItemLevel(QTreeWidgetItem* item) const;
    int GetObjectKind(QTreeWidgetItem* item) const;
    std::string GetObjectName(QTreeWidgetItem* item) const;
    std::string GetItemText(QTreeWidgetItem* item) const;
    static int GetItemData(QTreeWidgetItem* item);
    static int GetItemImage(QTreeWidgetItem* item);
    void SortFavourites(QTreeWidgetItem* folder);
    QTreeWidgetItem* Root() const { return ItemFromId(m_root); }
    QTreeWidgetItem* FolderOfKind(int kind) const;
    QTreeWidgetItem* ItemFromId(int id) const;
    static int IdOf(QTreeWidgetItem* item);
    bool IsKindLoaded(int kind) const;
    // Items are made and deleted only through these, which keep the id map that
    // workers name items by. `parent` null: a top-level item; `after` null: last.
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const std::string& text, int image,
                             int data);
    void AddDummyChild(QTreeWidgetItem* folder);
    void DeleteItem(QTreeWidgetItem* item);
    // The icon of image index 0 to 63 (the object kind; 16 is also the server).
    static QIcon ImageIcon(int index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct ItemInfo;
    struct PropertyFetch;

    void DeleteChildren(QTreeWidgetItem* item);
    void Unregister(QTreeWidgetItem* item);
    void SetItemText(QTreeWidgetItem* item, const std::string& text);
    // Item `id` (0: none) gets `text` back, from any thread.
    void RestoreText(int id, const std::string& text);
    CDbDriver* Companion() const;

    void OnItemExpanded(QTreeWidgetItem* item);
    void OnDoubleClicked();

    // Commands (on the context item).
    bool BeginDataCommand(const char* noWindow, const char* running);
    void OpenAllData(bool readOnly);
    void OnNewRecord();
    void OpenWithCondition(bool readOnly);
    bool RunConditionDialog(std::string& sql, bool& allColumns);
    void OnExportAllData();
    void OnExportWithCondition();
    void OnImportData();
    bool ChooseFile(bool open, const std::string& fileName, const char* filter, const char* title, std::string& path,
                    int& filterIndex);
    void OnCopyObjectName();
    void OnFlushPrivileges();
    void OnKillProcess();
    void OnKillSession();
    void RunAdministrativeStatement(QTreeWidgetItem* item, const std::string& sql, const std::string& done,
                                    const char* failed);
    void OnShowSystemObjects();
    void OnAddFavourite();
    void OnRemoveFavourite();
    void OnClearFavourites();
    void ErrorBox(const std::string& text, CDbDriver* driver);
    // The commands of other parts, one place per part where it is wired in.
    bool IsGroupReady(CDbExplorerMenu::Group group) const;
    void RunCsvCommand(int id);
    void RunConditionCommand(int id);
    void RunLargeObjectCommand(int id);
    void RunDefinitionCommand(int id);
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void StartWorker(std::function<void()> job);
    void FetchChildrenThread(int folder, int generation);
    void FetchPropertiesThread(int item, int generation);
    // The steps of a property fetch, one per tab of the pane; false ends the
    // fetch (a failure, reported in `fetch`, or a cancel).
    bool FetchPropertyList(PropertyFetch& fetch);
    bool FetchFields(PropertyFetch& fetch);
    bool FetchIndexes(PropertyFetch& fetch);
    bool FetchStatistics(PropertyFetch& fetch);
    bool FetchSubLists(PropertyFetch& fetch);
    bool ReadItem(int id, ItemInfo& info);
    void ReportError(std::string& report);
    static void ShowReport(const std::string& report);

    CUtility m_util;
    CPropertyBar* m_property_bar = nullptr;
    FileChooser m_file_chooser;
    int m_context_item = 0;
    int m_root = 0;
    int m_expanding_item = 0;
    std::atomic<int> m_selected_item{0};
    std::array<std::atomic<uint8_t>, 64> m_kind_loaded{};
    std::atomic<uint8_t> m_skip_expand{0};
    CFetchGate m_gate;
    std::string m_pending_select_name;

    std::unordered_map<int, QTreeWidgetItem*> m_items; // UI thread only
    int m_next_id = 0;
    std::list<std::unique_ptr<platform::CWorkerThread>> m_workers; // UI thread only
};

/*
 * Shows a connection as a tree of server, kind folders and objects, fills the property pane for
 * the current item and runs the context-menu commands. Expanding a folder or changing the current
 * item takes a request number on the UI thread and starts a worker, which takes the gate, reads
 * the companion driver and passes results back through calls sent to the UI thread. Workers know
 * items by integer id and look them up again on arrival, since an item may be deleted meanwhile.
 * UI code that rebuilds the tree takes the same gate first. Data commands go another way: they set
 * SQL in the current driver and send messages to the active SQL view.
 */
#include "explorers/dbexplorertree.h"

#include "controls/filedialogex.h"
#include "drivers/dbdriver.h"
#include "explorers/bookmarkstore.h"
#include "explorers/definitioncommands.h"
#include "explorers/explorerhost.h"
#include "explorers/lobcommands.h"
#include "explorers/lobprogressdlg.h"
#include "explorers/objectkindicon.h"
#include "explorers/panedocking.h"
#include "explorers/propertybar.h"
#include "explorers/searchconditiondlg.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "platform/uicall.h"
#include "platform/workerthread.h"
#include "util/dbkinds.h"
#include "util/definitionlayout.h"
#include "util/objkinds.h"
#include "util/viewmessages.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <iterator>

namespace {

// The data is a kind for folders and favourites, and 0 for the root and for ordinary objects,
// which take their kind from their folder.
constexpr int kDataRole = Qt::UserRole;
// Key of the item in m_items, and the form in which workers and the context menu remember an item.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kServerImage = 16;
constexpr const char* kFetchError = "ｵﾌﾞｼﾞｪｸﾄ情報取得中にｴﾗｰが発生しました。";

// Takes off one trailing suffix and leaves other text as it is. With a text of 10 bytes and a
// suffix of 4, the comparison starts at byte 6 and the first 6 bytes remain.
std::string StripSuffix(std::string text)
{
    const std::string suffix = CDbExplorerTree::kFetchingSuffix;
    // The length test has to come first: on a shorter text the unsigned subtraction would wrap
    // round.
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    return text;
}

using platform::CWaitCursor;

} // namespace

// What a worker learns of an item in one sent call.
struct CDbExplorerTree::ItemInfo {
    std::string name; // text without the fetching suffix
    // 0 for the root, 1 for a folder, 2 for an object below a folder.
    int level = 0;
    // The raw item data, which is 0 for an ordinary object; kind below is the resolved value.
    int data = 0;
    int kind = OBJKIND_SERVER;
};

// ---------------------------------------------------------------- construction

CDbExplorerTree::CDbExplorerTree(QWidget* parent)
    : QTreeWidget(parent), m_gate([this] {
          // The gate's cancel action. The companion driver is looked up at the time of the call,
          // because the host may have none, and an idle driver gets no cancel.
          if (CDbDriver* driver = Companion(); driver && driver->IsBusy())
              driver->CancelQuery();
      })
{
    setObjectName(QStringLiteral("DbExplorerTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setAnimated(false);
    setExpandsOnDoubleClick(true);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    connect(this, &QTreeWidget::itemExpanded, this, &CDbExplorerTree::OnItemExpanded);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClicked(); });
}

// Workers capture this and use m_items, so they must have ended before the members go. The
// disconnect keeps the base class, which tears down the items later, from calling handlers on
// members that no longer exist.
CDbExplorerTree::~CDbExplorerTree()
{
    CancelFetches();
    disconnect(this, nullptr, this, nullptr);
}

// The cancel request must stand until the last worker has been joined. Cleared earlier, a worker
// that had not looked at it yet would read on to the end of its list.
void CDbExplorerTree::CancelFetches()
{
    m_gate.CancelAll();
    WaitForFetches();
    m_gate.ClearCancel();
}

// A pane set on this tree goes before the host's. The result can be null, so callers test it.
CPropertyBar* CDbExplorerTree::PropertyBar() const
{
    if (m_property_bar)
        return m_property_bar;
    return CExplorerHost::Get().PropertyBar();
}

// The driver the tree reads through, apart from the current driver that serves the SQL window. It
// is null when the host has none.
CDbDriver* CDbExplorerTree::Companion() const { return CExplorerHost::Get().CompanionDriver(); }

QIcon CDbExplorerTree::ImageIcon(int index)
{
    // Each kind its own glyph, the same wherever the kind is shown.
    static_assert(kServerImage == CObjectKindIcon::kServerImage);
    return CObjectKindIcon::Get(index);
}

// ---------------------------------------------------------------- items

QTreeWidgetItem* CDbExplorerTree::NewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const std::string& text,
                                          int image, int data)
{
    // With a parent alone the item goes to the end of its children, with a sibling given it goes
    // right behind that sibling, and without a parent it becomes a top-level item and the sibling
    // is ignored.
    QTreeWidgetItem* item = nullptr;
    if (parent)
        item = after ? new QTreeWidgetItem(parent, after) : new QTreeWidgetItem(parent);
    else
        item = new QTreeWidgetItem(this);
    // Ids count up and are not handed out again after a delete, so a worker that comes back late
    // with the id of a deleted item finds nothing instead of somebody else's item.
    const int id = ++m_next_id;
    item->setText(0, platform::ToQt(text));
    item->setIcon(0, ImageIcon(image));
    item->setData(0, kDataRole, data);
    item->setData(0, kIdRole, id);
    item->setData(0, kImageRole, image);
    m_items[id] = item;
    return item;
}

// Gives an unfetched folder a child so that it shows an expand button. The fetch removes it
// together with the old children before it adds real names.
void CDbExplorerTree::AddDummyChild(QTreeWidgetItem* folder) { NewItem(folder, nullptr, "workitem", 0, 0); }

// Removes the item and its whole subtree from the id map but frees nothing. It must run while the
// items still exist, because the ids are read from them.
void CDbExplorerTree::Unregister(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        Unregister(item->child(i));
    m_items.erase(IdOf(item));
}

void CDbExplorerTree::DeleteItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Deleting an item also deletes its children, so the map has to forget the subtree first or
    // ItemFromId would return dangling pointers.
    Unregister(item);
    delete item;
}

void CDbExplorerTree::DeleteChildren(QTreeWidgetItem* item)
{
    // The children are detached as one list before the first delete, so the loop doesn't walk a
    // list that shrinks under it.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    for (QTreeWidgetItem* child : children)
        DeleteItem(child);
}

void CDbExplorerTree::SetItemText(QTreeWidgetItem* item, const std::string& text)
{
    item->setText(0, platform::ToQt(text));
}

// Returns null for an id that is unknown or already deleted. The map has no lock, which is why
// workers call this inside a call sent to the UI thread.
QTreeWidgetItem* CDbExplorerTree::ItemFromId(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

int CDbExplorerTree::IdOf(QTreeWidgetItem* item) { return item ? item->data(0, kIdRole).toInt() : 0; }

int CDbExplorerTree::GetItemData(QTreeWidgetItem* item) { return item ? item->data(0, kDataRole).toInt() : 0; }

// A missing item gives -1 here and not 0, because 0 is an image index in use.
int CDbExplorerTree::GetItemImage(QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

std::string CDbExplorerTree::GetItemText(QTreeWidgetItem* item) const
{
    return item ? platform::FromQt(item->text(0)) : std::string();
}

// The level follows from the parent: none means 0, the root means 1, anything else means 2. It
// depends on m_root being set before folders are added. A null item also gives 0, so callers that
// must tell it from the root test for null themselves.
int CDbExplorerTree::GetItemLevel(QTreeWidgetItem* item) const
{
    if (!item || !item->parent())
        return 0;
    return IdOf(item->parent()) == m_root ? 1 : 2;
}

// An object takes the kind of its folder, except under the favourites, where kinds are mixed and
// the entry's own data counts. For a folder this would return the root's data, 0, so ReadItem and
// PrepareMenu read GetItemData at level 1.
int CDbExplorerTree::GetObjectKind(QTreeWidgetItem* item) const
{
    if (!item || !item->parent())
        return OBJKIND_SERVER;
    const int folder = GetItemData(item->parent());
    return folder == OBJKIND_FAVOURITES ? GetItemData(item) : folder;
}

// The name as the database knows it, also while a fetch has its suffix on the displayed text. Use
// this and not GetItemText for statements and driver calls.
std::string CDbExplorerTree::GetObjectName(QTreeWidgetItem* item) const { return StripSuffix(GetItemText(item)); }

QTreeWidgetItem* CDbExplorerTree::FolderOfKind(int kind) const
{
    QTreeWidgetItem* root = Root();
    for (int i = 0; root && i < root->childCount(); ++i)
        if (GetItemData(root->child(i)) == kind)
            return root->child(i);
    return nullptr;
}

bool CDbExplorerTree::IsKindLoaded(int kind) const
{
    // The range test guards the array index, and a kind outside the range counts as not loaded.
    return kind >= 0 && kind < OBJKIND_COUNT && m_kind_loaded[static_cast<size_t>(kind)] != 0;
}

void CDbExplorerTree::SortFavourites(QTreeWidgetItem* folder)
{
    if (!folder)
        return;
    // The children are taken out, ordered as a plain list and put back, so the items and their ids
    // stay the same and only their positions change.
    QList<QTreeWidgetItem*> children = folder->takeChildren();
    // By text first, then stably by kind: low 16 bits of the data, then high 16 bits.
    std::stable_sort(children.begin(), children.end(),
                     [](QTreeWidgetItem* a, QTreeWidgetItem* b) { return a->text(0) < b->text(0); });
    // The second pass keeps the text order within a kind because it is stable. For example B of
    // kind 1, A of kind 2, A of kind 1 become A2, A1, B1 by text and then A1, B1, A2 by kind.
    std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // The unsigned cast makes the right shift bring in zeros, where a negative value would
        // bring in its sign.
        const auto da = static_cast<uint32_t>(GetItemData(a));
        const auto db = static_cast<uint32_t>(GetItemData(b));
        if ((da & 0xFFFF) != (db & 0xFFFF))
            return (da & 0xFFFF) < (db & 0xFFFF);
        return (da >> 16) < (db >> 16);
    });
    folder->addChildren(children);
    viewport()->repaint();
}

// ---------------------------------------------------------------- building

void CDbExplorerTree::BuildTree()
{
    // Without a companion driver nothing is built. An existing tree has to be removed first, since
    // this adds a new root and moves m_root to it.
    CDbDriver* driver = Companion();
    if (!driver)
        return;
    // Held while the names and kinds are read, so no worker uses the driver between two steps of
    // the enumeration.
    CFetchHold hold = StopFetch();
    std::string server, user;
    driver->GetServerName(server);
    driver->GetLoginUser(user);
    QTreeWidgetItem* root = NewItem(nullptr, nullptr, server + " (ﾕｰｻﾞ:" + user + ")", kServerImage, 0);
    m_root = IdOf(root);
    // The folder inserted last. Passing it on keeps the folders in the driver's order, behind the
    // favourites if they are shown.
    QTreeWidgetItem* previous = nullptr;
    if (CExplorerHost::Get().ShowsFavourites()) {
        previous = NewItem(root, nullptr, "お気に入り", OBJKIND_FAVOURITES, OBJKIND_FAVOURITES);
        AddDummyChild(previous);
        m_kind_loaded[OBJKIND_FAVOURITES] = 0;
    }
    int kind = 0;
    // The driver keeps the position of this enumeration, so a second build finds nothing unless
    // RewindObjectKinds was called in between.
    while (driver->NextObjectKind(kind) == DBRES_OK) {
        // A kind outside the range would index past m_kind_loaded, so it gets no folder.
        if (kind < 0 || kind >= OBJKIND_COUNT)
            continue;
        std::string name;
        driver->GetObjectKindName(kind, name);
        previous = NewItem(root, previous, name, kind, kind);
        AddDummyChild(previous);
        m_kind_loaded[static_cast<size_t>(kind)] = 0;
    }
    if (CPropertyBar* bar = PropertyBar())
        bar->SetFieldGridColumns();
    // Given up before the selection below, whose worker needs the gate. Expanding the root starts
    // no fetch, because the expansion handler ignores level 0.
    hold.Release();
    root->setExpanded(true);
    setCurrentItem(root); // starts the fetch of the connection's properties
}

// Brings the tree back to the state BuildTree starts from: no items, no root id, no kind marked as
// loaded and the driver's kind enumeration at its start. The gate is held throughout.
void CDbExplorerTree::ClearTree()
{
    CFetchHold hold = StopFetch();
    DeleteItem(Root());
    m_root = 0;
    for (auto& loaded : m_kind_loaded)
        loaded = 0;
    if (CPropertyBar* bar = PropertyBar())
        bar->Reset();
    if (CDbDriver* driver = Companion())
        driver->RewindObjectKinds();
}

// Kept as an id and not as a pointer: if the item is deleted before the command runs, the lookup
// gives null.
void CDbExplorerTree::SetContextItem(QTreeWidgetItem* item) { m_context_item = IdOf(item); }

void CDbExplorerTree::OnRefresh() { RefreshItem(ItemFromId(m_context_item)); }

void CDbExplorerTree::OnOutputDefinition() { CDefinitionCommands(*this).OutputDefinition(ItemFromId(m_context_item)); }

void CDbExplorerTree::OutputDefinitions(bool select)
{
    CDefinitionCommands(*this).OutputDefinitions(ItemFromId(m_context_item), select);
}

// What is refreshed depends on the level: an object has its properties read again, a folder is
// replaced and fetched anew, and the root has the whole tree rebuilt.
void CDbExplorerTree::RefreshItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    switch (GetItemLevel(item)) {
    case 2: {
        // The selected item is read here, not the argument. From the context menu the two are the
        // same, as PrepareMenu has made the context item current.
        const int selected = m_selected_item.load();
        const int generation = NewRequest();
        StartWorker([this, selected, generation] { FetchPropertiesThread(selected, generation); });
        break;
    }
    case 1: {
        QTreeWidgetItem* copy = nullptr;
        {
            CWaitCursor wait;
            // Taken and given back at once: this stops the running fetch, while the gate must be
            // free for the worker that the expansion below starts.
            StopFetch().Release();
            setUpdatesEnabled(false);
            const int kind = GetItemData(item);
            // The copy goes in right behind the old folder before that one is deleted, so the
            // position is kept. It has a new id, so a worker still holding the old id finds no
            // item to write to.
            copy = NewItem(item->parent(), item, GetObjectName(item), GetItemImage(item), kind);
            AddDummyChild(copy);
            DeleteItem(item);
            // With the flag left at 1 the expansion handler would take the folder as loaded and
            // show just the dummy child.
            if (kind >= 0 && kind < OBJKIND_COUNT)
                m_kind_loaded[static_cast<size_t>(kind)] = 0;
            // A leftover skip mark would make the handler let the next expansion through without a
            // fetch.
            m_skip_expand = 0;
            setUpdatesEnabled(true);
        }
        copy->setExpanded(true); // refused by the expansion handler, which starts the fetch
        break;
    }
    default: {
        CFetchHold hold;
        {
            CWaitCursor wait;
            hold = StopFetch();
        }
        // The loaded flags need no reset here, because BuildTree clears the flag of each folder it
        // creates.
        DeleteItem(item);
        m_root = 0;
        if (CDbDriver* driver = Companion())
            driver->RewindObjectKinds();
        BuildTree(); // within the hold: no fetch runs between the rewind and the rebuild
        break;
    }
    }
}

// ---------------------------------------------------------------- gate

bool CDbExplorerTree::AcquireFetch(bool pump, int* generation)
{
    // The number is handed out before the gate is asked for, so the caller has it even if the gate
    // is refused. A successful call is to be paired with EndFetch.
    const int mine = NewRequest();
    if (generation)
        *generation = mine;
    return m_gate.Acquire(mine, pump);
}

int CDbExplorerTree::NewRequest() { return m_gate.NewRequest(); }

void CDbExplorerTree::EndFetch(int item, const std::string& text)
{
    // The text comes first: once the gate is free, another fetch may mark the same item with the
    // suffix, and a late restore would wipe that mark.
    RestoreText(item, text);
    m_gate.End();
}

// Id 0 stands for a fetch that marked no item. An item deleted meanwhile is passed over.
void CDbExplorerTree::RestoreText(int item, const std::string& text)
{
    if (item == 0)
        return;
    // The text can be captured by reference because the sent call has finished before this
    // returns. A posted call would need a copy.
    platform::SendToUi([this, item, &text] {
        if (QTreeWidgetItem* it = ItemFromId(item))
            SetItemText(it, text);
    });
}

// The gate stays taken as long as the returned hold lives, or until its Release. Callers keep it
// in a local, so an early return also gives the gate back.
CDbExplorerTree::CFetchHold CDbExplorerTree::StopFetch() { return m_gate.Hold(); }

// ---------------------------------------------------------------- workers

void CDbExplorerTree::StartWorker(std::function<void()> job)
{
    // Finished workers are collected here, at the start of the next one, so the list doesn't grow
    // with each click. Those still running stay, as the destructor must be able to join them.
    m_workers.remove_if([](const std::unique_ptr<platform::CWorkerThread>& w) {
        if (w->IsRunning())
            return false;
        w->Wait(); // joins at once
        return true;
    });
    auto worker = std::make_unique<platform::CWorkerThread>();
    // A worker that didn't start isn't listed, so nobody waits for it.
    if (worker->Start(std::move(job)))
        m_workers.push_back(std::move(worker));
}

// Joins the workers without asking them to stop. CancelFetches sets the cancel first, or this
// would last as long as the fetches do.
void CDbExplorerTree::WaitForFetches()
{
    for (auto& worker : m_workers)
        worker->Wait();
    m_workers.clear();
}

// Also true while a worker is merely waiting for the gate, because it looks at threads and not at
// the driver.
bool CDbExplorerTree::IsFetching() const
{
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const std::unique_ptr<platform::CWorkerThread>& w) { return w->IsRunning(); });
}

bool CDbExplorerTree::ReadItem(int id, ItemInfo& info)
{
    bool exists = false;
    // The values are read in one call so they belong to the same moment. With separate calls the
    // item could be deleted or renamed between two of them.
    platform::SendToUi([&] {
        QTreeWidgetItem* item = ItemFromId(id);
        if (!item)
            return;
        exists = true;
        info.name = GetObjectName(item);
        info.level = GetItemLevel(item);
        info.data = GetItemData(item);
        // The kind is settled here once for the three levels: the root has no kind of its own, a
        // folder carries it as data, and an object is resolved through its parent.
        info.kind = info.level == 0 ? OBJKIND_SERVER : info.level == 1 ? info.data : GetObjectKind(item);
    });
    return exists;
}

// The report is made while the driver still holds the failure's text; the box is
// shown later by the UI thread, after the gate is free again.
void CDbExplorerTree::ReportError(std::string& report)
{
    // Read before anything else, because later calls may overwrite the system's last error.
    const unsigned code = static_cast<unsigned>(platform::LastSystemError());
    CExplorerHost::Get().BuildErrorText(kFetchError, code, Companion(), report);
}

// Posted and not sent, so the worker ends without waiting for the user to close the box; the
// closure therefore holds its own copy of the text. An empty report means there was no error.
void CDbExplorerTree::ShowReport(const std::string& report)
{
    if (!report.empty())
        platform::PostToUi([report] { platform::ShowMessageBox(platform::BoxKind::Error, report); });
}

// Decides whether an expansion may stand. A folder not loaded yet is closed again and a worker is
// started, and the worker reopens it when the names are in.
void CDbExplorerTree::OnItemExpanded(QTreeWidgetItem* item)
{
    if (GetItemLevel(item) != 1)
        return;
    // The mark is set by the fetch around its own setExpanded, so that this expansion isn't
    // refused as well.
    if (m_skip_expand) {
        m_skip_expand = 0;
        return;
    }
    if (IsKindLoaded(GetItemData(item)))
        return;
    // Refused: the worker expands the folder once it holds the objects.
    m_expanding_item = IdOf(item);
    // This doesn't lead back into the handler, since the collapse signal isn't connected.
    item->setExpanded(false);
    const int folder = m_expanding_item;
    // Numbered here on the UI thread and not in the worker, so the numbers follow the order of the
    // user's actions even if the threads start in another order.
    const int generation = NewRequest();
    StartWorker([this, folder, generation] { FetchChildrenThread(folder, generation); });
}

void CDbExplorerTree::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    // The current item becomes null when the last item goes, for example when the tree is cleared.
    if (!current)
        return;
    const int id = IdOf(current);
    // Remembered so that a refresh of an object can repeat the fetch without the item pointer.
    m_selected_item = id;
    const int generation = NewRequest();
    StartWorker([this, id, generation] { FetchPropertiesThread(id, generation); });
}

void CDbExplorerTree::FetchChildrenThread(int folder, int generation)
{
    // An empty hold means this request didn't get the gate, so the worker ends before it has
    // changed the folder.
    CFetchHold hold = m_gate.Take(generation);
    if (!hold)
        return;
    CDbDriver* driver = Companion();
    ItemInfo info;
    bool exists = false;
    // Name, suffix and clearing go into one call. The name is read without the suffix, so a second
    // fetch on the folder doesn't add it twice.
    platform::SendToUi([&] {
        QTreeWidgetItem* item = ItemFromId(folder);
        if (!item)
            return;
        exists = true;
        info.name = GetObjectName(item);
        info.kind = GetItemData(item);
        SetItemText(item, info.name + kFetchingSuffix);
        DeleteChildren(item);
    });
    if (!exists)
        return;
    // Registered once the suffix is on, so however the hold ends, the folder gets its plain text
    // back. The name is copied because the closure is kept by the hold.
    hold.OnRelease([this, folder, name = info.name] { RestoreText(folder, name); });
    const int kind = info.kind;
    std::vector<std::pair<int, std::string>> batch;
    // Counts across the batches, because flush empties the list each time.
    int count = 0;
    // Every name read goes into the folder, also when a newer request is waiting:
    // a cancelled fetch keeps what it read.
    auto flush = [&] {
        if (batch.empty())
            return;
        platform::SendToUi([&] {
            QTreeWidgetItem* item = ItemFromId(folder);
            if (!item)
                return;
            // A favourite stores its kind as data, as its folder can't tell it. Other objects
            // store 0 and rely on the folder.
            for (const auto& [image, name] : batch)
                NewItem(item, nullptr, name, image, kind == OBJKIND_FAVOURITES ? image : 0);
        });
        batch.clear();
    };

    // Stays true just when the list was read to its end; it decides below whether the folder may
    // be marked as loaded.
    bool complete = driver != nullptr;
    std::string report;
    if (!driver) {
        // Nothing to read from: the folder is left as an unfetched one below.
    } else if (kind == OBJKIND_FAVOURITES) {
        // The store's own reading into a list of this worker: the UI thread may
        // change the favourites meanwhile.
        if (CBookMarkStore* store = CExplorerHost::Get().Bookmarks())
            batch = store->Entries();
        // Taken before flush, which empties the batch.
        count = static_cast<int>(batch.size());
        flush();
        platform::SendToUi([&] { SortFavourites(ItemFromId(folder)); });
    } else {
        // The kind must be chosen before the loop, because NextObjectName walks the names of the
        // kind last selected.
        driver->SelectObjectKind(kind);
        std::string name;
        for (;;) {
            // Looked at before each name, so a cancel takes effect within one row. The break still
            // reaches the flush after the loop.
            if (m_gate.IsCancelRequested()) {
                complete = false;
                break;
            }
            const int rc = driver->NextObjectName(name);
            if (rc == DBRES_END_OF_LIST)
                break;
            if (rc == DBRES_ERROR)
                ReportError(report);
            if (rc == DBRES_ERROR || rc == DBRES_CANCELLED) {
                complete = false;
                break;
            }
            batch.emplace_back(kind, name);
            ++count;
            // Names go over in batches to spare a thread switch per name. If kNameBatch were 100,
            // a list of 250 names would take three calls with 100, 100 and 50 names, the last one
            // from the flush after the loop.
            if (static_cast<int>(batch.size()) >= kNameBatch)
                flush();
        }
        flush();
    }

    int select = 0;
    platform::SendToUi([&] {
        QTreeWidgetItem* item = ItemFromId(folder);
        if (!item)
            return;
        if (!complete) {
            // Ended early: not loaded, so the next expansion fetches again; a folder
            // left without children gets its dummy back, or it would lose its button.
            if (item->childCount() == 0)
                AddDummyChild(item);
            return;
        }
        // A folder that turned out empty is neither expanded nor marked as loaded. It has no
        // children now and so no expand button; a refresh gives it a new dummy.
        if (count > 0 && item->childCount() > 0) {
            // setExpanded calls the handler at once, which clears the mark. It is cleared again
            // afterwards for the case that the folder was already open and no signal came.
            m_skip_expand = 1;
            item->setExpanded(true);
            m_skip_expand = 0; // consumed by the expansion notice
            if (kind >= 0 && kind < OBJKIND_COUNT)
                m_kind_loaded[static_cast<size_t>(kind)] = 1;
        }
        // A pending name is looked for in the large-object folder and the first match is taken;
        // the fetch of another kind drops the name. Just the id leaves this call, since the
        // selection comes later.
        if (kind == OBJKIND_LARGE_OBJECT && !m_pending_select_name.empty()) {
            for (int i = 0; i < item->childCount(); ++i)
                if (GetItemText(item->child(i)) == m_pending_select_name) {
                    select = IdOf(item->child(i));
                    break;
                }
        } else {
            m_pending_select_name.clear();
        }
    });
    // Before the selection below, as that starts a property fetch which needs the gate. The
    // release also puts the folder's text back.
    hold.Release();
    ShowReport(report);
    if (select != 0)
        platform::SendToUi([&] {
            if (QTreeWidgetItem* item = ItemFromId(select))
                setCurrentItem(item);
        });
}

// What the steps of one property fetch share.
struct CDbExplorerTree::PropertyFetch {
    CDbExplorerTree* tree = nullptr;
    int generation = 0;
    CDbDriver* driver = nullptr;
    CPropertyBar* bar = nullptr;
    // Compared with the new kind to decide whether tabs and grid columns must be set up again.
    int previous = -1; // the pane's kind before this fetch
    ItemInfo info;
    // Tells the steps which parts the kind has; a step without a part to fill returns true at
    // once.
    int layout = DEFLAYOUT_PROPERTIES;
    std::string report; // the error box's text, shown once the gate is free

    // Fills are sent only while no newer request waits; the next fetch redoes them.
    void Fill(const std::function<void()>& call) const
    {
        platform::SendToUi([&] {
            // Tested inside the sent call, right before the fill. The selection handler runs on
            // the same thread, so it can't take a newer number between the test and the fill.
            if (!tree->IsStale(generation))
                call();
        });
    }

    // A failure (reported) or a cancel ends the fetch.
    bool Failed(int rc)
    {
        if (rc == DBRES_ERROR)
            tree->ReportError(report);
        // The end of a list is no failure, so loops may test for it before or after this call.
        return rc == DBRES_ERROR || rc == DBRES_CANCELLED;
    }
};

void CDbExplorerTree::FetchPropertiesThread(int id, int generation)
{
    PropertyFetch fetch;
    fetch.tree = this;
    fetch.generation = generation;
    // The pane is a UI object, so even its present kind is asked for on the UI thread.
    platform::SendToUi([&] {
        fetch.bar = PropertyBar();
        fetch.previous = fetch.bar ? fetch.bar->GetKind() : -1;
    });
    {
        CFetchHold hold = m_gate.Take(generation);
        if (!hold)
            return;
        fetch.driver = Companion();
        // Ends quietly without a pane, without a driver or when the item was deleted while the
        // worker waited for the gate.
        if (!fetch.bar || !fetch.driver || !ReadItem(id, fetch.info))
            return;
        CDbDriver* driver = fetch.driver;
        CPropertyBar* bar = fetch.bar;
        const ItemInfo& info = fetch.info;
        const int kind = info.kind;
        std::string kindText;
        if (info.level == 0)
            kindText = "接続先";
        else if (info.level == 1)
            kindText = "オブジェクトフォルダ";
        else
            driver->GetObjectKindName(kind, kindText);
        const QIcon icon = ImageIcon(kind == OBJKIND_SERVER ? kServerImage : kind);
        // The heading is the name with the kind in brackets, so an object emp of a kind called
        // TABLE appears as "emp [TABLE]".
        fetch.Fill([&] { bar->BeginObject(info.name + " [" + kindText + "]", icon); });

        // A folder has just a heading and the name of its kind, so nothing is selected in the
        // driver and the steps are skipped.
        if (info.level == 1) {
            std::string folderKind;
            driver->GetObjectKindName(info.data, folderKind);
            fetch.Fill([&] { bar->SetFolderKind(folderKind); });
            return;
        }
        // Only objects show the fetching suffix; the root keeps its text.
        if (info.level == 2) {
            platform::SendToUi([&] {
                if (QTreeWidgetItem* it = ItemFromId(id))
                    SetItemText(it, info.name + kFetchingSuffix);
            });
            hold.OnRelease([this, id, name = info.name] { RestoreText(id, name); });
        }

        // The order matters: the kind is set first, then the object within it, and the steps below
        // read whatever the driver has selected.
        driver->SelectObjectKind(kind);
        fetch.layout = m_util.GetDefinitionKind(kind);
        driver->SelectObject(info.name.c_str());

        // One step per tab of the pane; a cancel is seen between the steps.
        using Step = bool (CDbExplorerTree::*)(PropertyFetch&);
        // The steps run in this order on one driver selection, and each returns false to end the
        // whole fetch. A new tab needs a step here.
        static constexpr Step kSteps[] = {&CDbExplorerTree::FetchPropertyList, &CDbExplorerTree::FetchFields,
                                          &CDbExplorerTree::FetchIndexes, &CDbExplorerTree::FetchStatistics,
                                          &CDbExplorerTree::FetchSubLists};
        bool ended = false;
        for (const Step step : kSteps) {
            // The first step runs without a look at the cancel request. For the later ones a
            // cancel short-circuits the call, so the driver isn't asked again.
            ended = (step != kSteps[0] && m_gate.IsCancelRequested()) || !(this->*step)(fetch);
            if (ended)
                break;
        }
        if (!ended)
            platform::SendToUi([&] {
                bar->RecalcLayout();
                // The tabs are rebuilt just on a change of kind, so someone stepping from table to
                // table stays on the tab they were reading.
                if (kind != fetch.previous) {
                    bar->SetTabs(kind);
                    bar->SelectTab(0);
                }
            });
    }
    ShowReport(fetch.report); // after the hold: the box is shown with the gate free
}

bool CDbExplorerTree::FetchPropertyList(PropertyFetch& fetch)
{
    CDbPropertyList list;
    if (fetch.Failed(fetch.driver->GetObjectProperties(list)))
        return false;
    // Source text and member list come with the same driver answer as the properties, so they are
    // filled here and need no step of their own.
    fetch.Fill([&] {
        fetch.bar->SetProperties(list);
        if (LayoutHasSource(fetch.layout))
            fetch.bar->SetSourceText(list.m_source);
        if (LayoutHasMembers(fetch.layout))
            fetch.bar->FillMemberList(list.m_detail);
    });
    return true;
}

bool CDbExplorerTree::FetchFields(PropertyFetch& fetch)
{
    // True means go on: a kind without fields mustn't stop the steps after this one.
    if (!LayoutHasFields(fetch.layout))
        return true;
    CDbDriver* driver = fetch.driver;
    if (fetch.info.kind != fetch.previous)
        fetch.Fill([&] { fetch.bar->SetFieldGridColumns(); });
    // The driver says which optional columns it has, and the row is built to match. With length
    // and comment alone, a row has five cells: name, type, length, not null, comment. The order
    // must stay that of the grid's columns, since cells are placed by position.
    const bool length = driver->HasColumnLength(), deflt = driver->HasColumnDefault();
    const bool key = driver->HasColumnKey(), comment = driver->HasColumnComment();
    std::vector<std::vector<std::string>> rows;
    CDbColumnDef column;
    for (;;) {
        const int rc = driver->NextColumnDefinition(column);
        if (rc == DBRES_END_OF_LIST)
            break;
        // The rows read so far are dropped, so the grid isn't left with half a table.
        if (fetch.Failed(rc))
            return false;
        std::vector<std::string> row = {column.m_name, column.m_type};
        if (length)
            row.push_back(column.m_length);
        row.push_back(column.m_not_null);
        if (deflt)
            row.push_back(column.m_default);
        if (key)
            row.push_back(column.m_key);
        if (comment)
            row.push_back(column.m_comment);
        rows.push_back(std::move(row));
    }
    fetch.Fill([&] { fetch.bar->SetFieldRows(rows); });
    return true;
}

bool CDbExplorerTree::FetchIndexes(PropertyFetch& fetch)
{
    if (!LayoutHasIndexes(fetch.layout))
        return true;
    std::vector<CDbIndexDef> indexes;
    CDbIndexDef index;
    for (;;) {
        const int rc = fetch.driver->NextIndexDefinition(index);
        if (rc == DBRES_END_OF_LIST)
            break;
        if (fetch.Failed(rc))
            return false;
        indexes.push_back(index);
    }
    // The indexes are gathered first and filled in one call, so the pane's list isn't touched
    // until the driver has delivered them without a failure. The array must be created before
    // entries are added.
    fetch.Fill([&] {
        fetch.bar->CreateIndexArray();
        for (const CDbIndexDef& def : indexes)
            fetch.bar->AddIndex(def.m_name, def.m_columns, def.m_primary, def.m_unique);
    });
    return true;
}

bool CDbExplorerTree::FetchStatistics(PropertyFetch& fetch)
{
    CDbDriver* driver = fetch.driver;
    const int kind = fetch.info.kind;
    // Statistics are read for PostgreSQL alone, and there for four kinds. Otherwise the step does
    // nothing and lets the fetch go on.
    if (driver->GetDbKind() != DBKIND_POSTGRESQL || !driver->HasStatistics() ||
        !(kind == OBJKIND_TABLE || kind == OBJKIND_INDEX || kind == OBJKIND_SEQUENCE || kind == OBJKIND_DATABASE))
        return true;
    CDbPropertyList statistics;
    if (fetch.Failed(driver->GetObjectStatistics(statistics)))
        return false;
    fetch.Fill([&] { fetch.bar->SetStatistics(statistics); });
    return true;
}

bool CDbExplorerTree::FetchSubLists(PropertyFetch& fetch)
{
    const int sublists = LayoutSubListCount(fetch.layout);
    for (int j = 0; j < sublists; ++j) {
        fetch.driver->SelectSubList(j);
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> cells;
        int rc = DBRES_OK;
        // The loop ends on the end of the list as well as on an error or a cancel; Failed tells
        // them apart afterwards.
        while ((rc = fetch.driver->NextSubListRow(cells)) == DBRES_OK) {
            // Cells beyond the pane's limit are cut off. If the limit were 8, a row of 10 cells
            // would keep its first 8.
            if (cells.size() > CPropertyBar::SUBLIST_COLUMNS)
                cells.resize(CPropertyBar::SUBLIST_COLUMNS);
            rows.push_back(cells);
        }
        if (fetch.Failed(rc))
            return false;
        fetch.Fill([&] {
            for (const auto& row : rows) {
                fetch.bar->SetSubListColumnCount(j, static_cast<int>(row.size()));
                for (size_t i = 0; i < row.size(); ++i)
                    fetch.bar->AddSubListCell(j, static_cast<int>(i), row[i]);
            }
        });
    }
    // Shown once after the last sub-list, not after each, and left out when the layout has none.
    if (sublists > 0)
        fetch.Fill([&] { fetch.bar->ShowCurrentPage(); });
    return true;
}

void CDbExplorerTree::DeleteLobWorkFiles() { CLobProgressDlg::DeleteWorkFiles(); }

// ---------------------------------------------------------------- context menu

namespace {

using Menu = CDbExplorerMenu;

// Any answer other than Ok counts as no.
bool Ask(const std::string& question)
{
    return platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, question) == platform::BoxAnswer::Ok;
}

// Guards values that are put into a statement as text. "1234" passes, while an empty text, "-5",
// "12 " and a text longer than the limit fail.
bool AllDigits(const std::string& text, size_t most)
{
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Does more than collect entries: it fixes the item the commands will work on and makes it
// current, so the property pane matches the menu. Without a connection just the connection and
// docking states are filled in and the context item stays as it was.
std::vector<CDbExplorerMenu::Item> CDbExplorerTree::PrepareMenu(QTreeWidgetItem* item)
{
    CExplorerHost& host = CExplorerHost::Get();
    CDbDriver* current = host.CurrentDriver();
    Menu::Context context;
    context.connected = current && current->IsConnected();
    context.docking = panedocking::AllowsDocking(this);
    if (context.connected) {
        // A click on no item counts as one on the root, which gives the connection's menu.
        if (!item)
            item = Root();
        m_context_item = IdOf(item);
        if (item && item != currentItem())
            setCurrentItem(item); // starts its property fetch
        context.level = GetItemLevel(item);
        context.kind = context.level == 1 ? GetItemData(item) : GetObjectKind(item);
        context.in_favourites = context.level == 2 && GetItemData(item->parent()) == OBJKIND_FAVOURITES;
        context.db_kind = current->GetDbKind();
        context.favourites = host.ShowsFavourites();
        context.show_system = host.ShowsSystemObjects();
        context.trace = host.TracesSql();
    }
    return Menu::Build(context);
}

bool CDbExplorerTree::IsCommandEnabled(int id) const
{
    // Export with a condition uses both the dialog and the CSV export, so it needs both groups.
    if (id == Menu::ID_EXPORT_WITH_CONDITION && !IsGroupReady(Menu::Group::Csv))
        return false;
    return IsGroupReady(Menu::GroupOf(id));
}

void CDbExplorerTree::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard belongs to the current item, whatever lies under the event's
    // position. A click on empty space also falls back to it.
    QTreeWidgetItem* item = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : nullptr;
    if (!item)
        item = currentItem();
    QMenu menu(this);
    for (const Menu::Item& entry : PrepareMenu(item)) {
        if (entry.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(platform::ToQt(Menu::Text(entry.id)));
        action->setData(entry.id);
        action->setEnabled(IsCommandEnabled(entry.id));
        // The switches are checkable even when off, so that the menu shows them as switches;
        // another entry becomes checkable only when it is checked.
        if (entry.checked || entry.id == Menu::ID_TOGGLE_DOCKING || entry.id == Menu::ID_SHOW_SYSTEM_OBJECTS ||
            entry.id == Menu::ID_TRACE_SQL) {
            action->setCheckable(true);
            action->setChecked(entry.checked);
        }
    }
    // Null when the menu was dismissed.
    if (QAction* chosen = menu.exec(event->globalPos()))
        RunCommand(chosen->data().toInt());
    event->accept();
}

void CDbExplorerTree::RunCommand(int id)
{
    // Asked again although the menu greys out such entries, as the command may be started in
    // another way.
    if (!IsCommandEnabled(id))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    // Commands of a group leave through their own method; those without a group go on to the
    // second switch, where an unknown id does nothing.
    switch (Menu::GroupOf(id)) {
    case Menu::Group::Csv: return RunCsvCommand(id);
    case Menu::Group::Condition: return RunConditionCommand(id);
    case Menu::Group::LargeObject: return RunLargeObjectCommand(id);
    case Menu::Group::Definition: return RunDefinitionCommand(id);
    case Menu::Group::None: break;
    }
    switch (id) {
    case Menu::ID_CONNECT: host.Connect(); break;
    case Menu::ID_DISCONNECT: host.Disconnect(); break;
    case Menu::ID_OPEN_ALL: OpenAllData(false); break;
    case Menu::ID_OPEN_ALL_READ_ONLY: OpenAllData(true); break;
    case Menu::ID_NEW_RECORD: OnNewRecord(); break;
    case Menu::ID_COPY_NAME: OnCopyObjectName(); break;
    case Menu::ID_FLUSH_PRIVILEGES: OnFlushPrivileges(); break;
    case Menu::ID_KILL_PROCESS: OnKillProcess(); break;
    case Menu::ID_KILL_SESSION: OnKillSession(); break;
    case Menu::ID_REFRESH: OnRefresh(); break;
    case Menu::ID_SHOW_SYSTEM_OBJECTS: OnShowSystemObjects(); break;
    case Menu::ID_TRACE_SQL: host.SetTraceSql(!host.TracesSql()); break;
    case Menu::ID_ADD_FAVOURITE: OnAddFavourite(); break;
    case Menu::ID_REMOVE_FAVOURITE: OnRemoveFavourite(); break;
    case Menu::ID_CLEAR_FAVOURITES: OnClearFavourites(); break;
    case Menu::ID_TOGGLE_DOCKING: panedocking::Toggle(this); break;
    case Menu::ID_HIDE_PANE: host.HideDbExplorer(); break;
    default: break;
    }
}

void CDbExplorerTree::OnDoubleClicked()
{
    QTreeWidgetItem* item = currentItem();
    // The comma lets several double clicks build a list, such as "emp,dept,". Folders and the root
    // insert nothing.
    if (GetItemLevel(item) == 2)
        CExplorerHost::Get().InsertTextIntoActiveView(GetObjectName(item) + ",");
}

std::string CDbExplorerTree::QuotedName(const std::string& name) const
{
    CDbDriver* current = CExplorerHost::Get().CurrentDriver();
    if (!current)
        return name;
    std::string quoted;
    const size_t dot = name.find('.');
    // "scott.emp.x" is quoted as scott and emp.x and joined by a plain dot. For other databases
    // the whole name, dots included, is quoted as one identifier.
    if (current->GetDbKind() == DBKIND_ODBC && dot != std::string::npos) {
        // The ODBC catalogue names an owned object "owner.name" (split at the first dot).
        std::string owner, object;
        current->QuoteName(name.substr(0, dot).c_str(), owner);
        current->QuoteName(name.substr(dot + 1).c_str(), object);
        return owner + "." + object;
    }
    current->QuoteName(name.c_str(), quoted);
    return quoted;
}

void CDbExplorerTree::ErrorBox(const std::string& text, CDbDriver* driver)
{
    std::string report;
    // Taken first, before building the text can change the system's last error.
    const unsigned code = static_cast<unsigned>(platform::LastSystemError());
    CExplorerHost::Get().BuildErrorText(text.c_str(), code, driver, report);
    platform::ShowMessageBox(platform::BoxKind::Error, report);
}

// ---------------------------------------------------------------- data commands

// An SQL window must be there; a running statement is cancelled (and waited out by
// the view) only when the user agrees.
bool CDbExplorerTree::BeginDataCommand(const char* noWindow, const char* running)
{
    CExplorerHost& host = CExplorerHost::Get();
    if (!host.HasActiveView() || !host.CurrentDriver()) {
        platform::ShowMessageBox(platform::BoxKind::Warning, noWindow);
        return false;
    }
    // When the user refuses, nothing has been changed yet, and the running statement goes on.
    if (host.IsExecuting()) {
        if (!Ask(running))
            return false;
        host.SendToActiveView(UM_CANCEL_SQL);
    }
    // True tells the caller that a view, a driver and a context item were found, so it uses them
    // without further tests.
    return ContextItem() != nullptr;
}

void CDbExplorerTree::OpenAllData(bool readOnly)
{
    if (!BeginDataCommand("SQL編集ｳｨﾝﾄﾞｳがないため、ﾃﾞｰﾀを開くことが出来ません。\n\n"
                          "ﾃﾞｰﾀを開くにはSQL編集ｳｨﾝﾄﾞｳを開いてください。",
                          "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙして全ﾃﾞｰﾀの取得を続けますか？\n"))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    QTreeWidgetItem* item = ContextItem();
    const std::string sql = "SELECT * FROM " + QuotedName(GetObjectName(item));
    host.CurrentDriver()->SetSQL(sql.c_str());
    // The mode messages go before the run, because the view has to know them when the result
    // arrives. Kinds that can't be written get no row for a new record.
    if (readOnly)
        host.SendToActiveView(UM_SET_READ_ONLY);
    else if (Menu::IsWritableKind(GetObjectKind(item)))
        host.SendToActiveView(UM_SET_NEW_RECORD_ROW);
    host.SendToActiveView(UM_RUN, RUNKIND_RERUN);
}

void CDbExplorerTree::OnNewRecord()
{
    if (!BeginDataCommand("SQL編集ｳｨﾝﾄﾞｳがないため、新規ﾚｺｰﾄﾞを作成することが出来ません。\n\n"
                          "新規ﾚｺｰﾄﾞを作成するにはSQL編集ｳｨﾝﾄﾞｳを開いてください。",
                          "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙして新規ﾚｺｰﾄﾞの作成を続けますか？\n"))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    // The condition is never true, so the result brings the columns and no rows, and the view
    // shows just the row for the new record.
    const std::string sql = "SELECT * FROM " + QuotedName(GetObjectName(ContextItem())) + " WHERE 1=2";
    host.CurrentDriver()->SetSQL(sql.c_str());
    host.SendToActiveView(UM_SET_NEW_RECORD_ROW);
    host.SendToActiveView(UM_RUN, RUNKIND_RERUN);
}

// The table's columns come from the current driver's empty result, fetched by the
// view; then the dialog builds the SELECT. False when any step stops the command.
bool CDbExplorerTree::RunConditionDialog(std::string& sql, bool& allColumns)
{
    CExplorerHost& host = CExplorerHost::Get();
    CDbDriver* current = host.CurrentDriver();
    const std::string table = QuotedName(GetObjectName(ContextItem()));
    // This replaces the statement in the current driver, so callers must set their own SQL after
    // the dialog.
    current->SetSQL(("SELECT * FROM " + table + " WHERE 1=2").c_str());
    // Painted now, because the fetch below keeps the UI thread busy.
    repaint();
    bool fetched = false;
    {
        CWaitCursor wait;
        fetched = host.SendToActiveView(UM_FETCH_TABLE_DEF) != 0;
    }
    if (!fetched)
        return false; // the view has reported the error in the console
    // Tested before the dialog is built. The message spells out the number, so it must change
    // along with kMaxColumns.
    if (current->GetColumnCount() > CSearchCondition::kMaxColumns) {
        platform::ShowMessageBox(platform::BoxKind::Warning,
                                 "ﾌｨｰﾙﾄﾞ数が多すぎる為、検索条件を指定することが出来ません。\n\n\n"
                                 "検索条件を指定することが出来るﾌｨｰﾙﾄﾞ個数は1024までです。");
        return false;
    }
    CSearchConditionDlg dialog(current, window());
    dialog.SetTable(table);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The results are written after the dialog was accepted; on each earlier return they stay as
    // the caller set them.
    dialog.GetSQL(sql);
    allColumns = dialog.IsAllColumnsOutput();
    return true;
}

void CDbExplorerTree::OpenWithCondition(bool readOnly)
{
    if (!BeginDataCommand("SQL編集ｳｨﾝﾄﾞｳがないため、ﾃﾞｰﾀを開くことが出来ません。\n\n"
                          "ﾃﾞｰﾀを開くにはSQL編集ｳｨﾝﾄﾞｳを開いてください。",
                          "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙして全ﾃﾞｰﾀの取得を続けますか？\n"))
        return;
    const int kind = GetObjectKind(ContextItem());
    std::string sql;
    bool allColumns = false;
    if (!RunConditionDialog(sql, allColumns))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    host.CurrentDriver()->SetSQL(sql.c_str());
    // A row for a new record is offered just when the result has all columns of a writable kind,
    // because an insert from a part of them would leave fields out.
    if (readOnly)
        host.SendToActiveView(UM_SET_READ_ONLY);
    else if (Menu::IsWritableKind(kind) && allColumns)
        host.SendToActiveView(UM_SET_NEW_RECORD_ROW);
    host.SendToActiveView(UM_RUN, RUNKIND_RERUN);
}

namespace {

constexpr const char* kNoWindowExport = "SQL編集ｳｨﾝﾄﾞｳがないため、ｴｸｽﾎﾟｰﾄ処理を行うことが出来ません。\n\n"
                                        "ｴｸｽﾎﾟｰﾄ処理を行うにはSQL編集ｳｨﾝﾄﾞｳを開いてください。";
constexpr const char* kRunningExport =
    "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙしてｴｸｽﾎﾟｰﾄ処理を続けますか？\n";
constexpr const char* kSaveTitle = "ファイルの保存先を指定して下さい";
// The position of an entry is the format number sent to the view: 1 plain CSV, 2 CSV with a
// header, 3 INSERT script. Changing the order changes the format.
constexpr const char* kExportFilters =
    "csvﾌｧｲﾙ(*.csv)|*.csv|csvﾌｧｲﾙ-ﾍｯﾀﾞ付(*.csv)|*.csv|insertｽｸﾘﾌﾟﾄ(*.sql)|*.sql||";
// The same first two entries, so the numbers 1 and 2 keep their meaning; the script isn't offered
// for a conditional export.
constexpr const char* kConditionExportFilters = "csvﾌｧｲﾙ(*.csv)|*.csv|csvﾌｧｲﾙ-ﾍｯﾀﾞ付(*.csv)|*.csv||";

} // namespace

bool CDbExplorerTree::ChooseFile(bool open, const std::string& fileName, const char* filter, const char* title,
                                 std::string& path, int& filterIndex)
{
    const unsigned flags = open ? CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagPathMustExist |
                                      CFileDialogEx::FlagFileMustExist
                                : CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt;
    CFileDialogEx dialog(open, "csv", fileName.c_str(), flags, filter, window());
    dialog.SetTitle(title);
    // If set, the chooser takes the place of the modal dialog and gets it fully prepared, with
    // title, filter and flags.
    if (m_file_chooser)
        return m_file_chooser(dialog, path, filterIndex);
    // On a cancel, path and filterIndex keep the caller's values.
    if (dialog.DoModal() != CFileDialogEx::IDOK)
        return false;
    path = dialog.GetPathName();
    filterIndex = dialog.GetFilterIndex();
    return true;
}

void CDbExplorerTree::OnExportAllData()
{
    if (!BeginDataCommand(kNoWindowExport, kRunningExport))
        return;
    const std::string name = GetObjectName(ContextItem());
    std::string path;
    int format = 1;
    if (!ChooseFile(false, name, kExportFilters, kSaveTitle, path, format))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    // Statement, mode and format must be in place before the export message, which starts the
    // work. Name and path then go as raw pointers to locals, which holds because the message is
    // sent and not posted.
    host.CurrentDriver()->SetSQL(("SELECT * FROM " + QuotedName(name)).c_str());
    host.SendToActiveView(UM_SET_EXPORT_MODE, 0);
    host.SendToActiveView(UM_SET_EXPORT_FORMAT, format);
    // The view's export quotes the table name itself (for the INSERT script).
    host.SendToActiveView(UM_EXPORT_CSV, reinterpret_cast<intptr_t>(name.c_str()),
                          reinterpret_cast<intptr_t>(path.c_str()));
}

void CDbExplorerTree::OnExportWithCondition()
{
    if (!BeginDataCommand(kNoWindowExport, kRunningExport))
        return;
    std::string sql;
    bool allColumns = false;
    if (!RunConditionDialog(sql, allColumns))
        return;
    const std::string name = GetObjectName(ContextItem());
    std::string path;
    int format = 1;
    if (!ChooseFile(false, QuotedName(name), kConditionExportFilters, kSaveTitle, path, format))
        return;
    CExplorerHost& host = CExplorerHost::Get();
    // Set here and not earlier, since the dialog step left its own statement in the driver.
    host.CurrentDriver()->SetSQL(sql.c_str());
    // Mode 1 marks the conditional export, where exporting a whole table sends 0.
    host.SendToActiveView(UM_SET_EXPORT_MODE, 1);
    host.SendToActiveView(UM_SET_EXPORT_FORMAT, format);
    host.SendToActiveView(UM_EXPORT_CSV, reinterpret_cast<intptr_t>(name.c_str()),
                          reinterpret_cast<intptr_t>(path.c_str()));
}

void CDbExplorerTree::OnImportData()
{
    if (!BeginDataCommand("SQL編集ｳｨﾝﾄﾞｳがないため、ｲﾝﾎﾟｰﾄ処理を行うことが出来ません。\n\n"
                          "ｲﾝﾎﾟｰﾄ処理を行うにはSQL編集ｳｨﾝﾄﾞｳを開いてください。",
                          "現在他のSQLが実行中です。\n\n実行中のSQLの実行をｷｬﾝｾﾙしてｲﾝﾎﾟｰﾄ処理を続けますか？\n"))
        return;
    const std::string name = GetObjectName(ContextItem());
    std::string path;
    // Needed for the call alone: the import doesn't use which filter was chosen.
    int filter = 1;
    if (!ChooseFile(true, name, "csvﾌｧｲﾙ(*.csv)|*.csv|全てのﾌｧｲﾙ(*.*)|*.*||", "インポートするファイルを指定して下さい",
                    path, filter))
        return;
    // The view's import quotes the table name itself.
    CExplorerHost::Get().SendToActiveView(UM_IMPORT_CSV, reinterpret_cast<intptr_t>(name.c_str()),
                                          reinterpret_cast<intptr_t>(path.c_str()));
}

void CDbExplorerTree::OnCopyObjectName()
{
    if (QTreeWidgetItem* item = ContextItem())
        m_util.CopyToClipboard(GetObjectName(item).c_str());
}

// ---------------------------------------------------------------- administrative commands
// They use the companion driver on the UI thread and keep the fetch gate from the
// first question to the last box, so no fetch runs on that driver meanwhile.

void CDbExplorerTree::RunAdministrativeStatement(QTreeWidgetItem* item, const std::string& sql,
                                                 const std::string& done, const char* failed)
{
    // Callers already hold the gate, as this works on the companion driver from the UI thread.
    CDbDriver* driver = Companion();
    if (!driver)
        return;
    driver->SetSQL(sql.c_str());
    if (driver->Execute() != DBRES_OK) {
        // Built at once, while the driver still has the failure's text.
        ErrorBox(failed, driver);
        return;
    }
    // The entry goes after success alone and before the box, so the tree is already right while
    // the box is open. Statements without a target pass null.
    if (item)
        DeleteItem(item);
    platform::ShowMessageBox(platform::BoxKind::Information, done);
}

void CDbExplorerTree::OnFlushPrivileges()
{
    CFetchHold hold = StopFetch();
    if (!Ask("FLUSH PRIVILEGES を実行して権限情報の再読み込みを行います。よろしいですか？"))
        return;
    RunAdministrativeStatement(nullptr, "FLUSH PRIVILEGES", "権限情報の再読み込みが完了しました。",
                               "FLUSH PRIVILEGES を実行中にDBエラーが発生しました。");
}

void CDbExplorerTree::OnKillProcess()
{
    CFetchHold hold = StopFetch();
    // Kept as an id across the question, because the box runs an event loop during which the item
    // could go; it is looked up again before the delete.
    const int id = m_context_item;
    const std::string name = GetObjectName(ItemFromId(id));
    if (!Ask(name + "をKILLします。よろしいですか？"))
        return;
    // The process list names a process "id (user@host)"; the id goes into the
    // statement, so it must be a number and nothing else.
    const size_t at = name.find(" (");
    // For "42 (root@db1)" the bracket part starts at 2 and leaves "42", giving KILL 42. A name
    // without that part gives an empty text, which the digit test refuses.
    const std::string process = at == std::string::npos ? std::string() : name.substr(0, at);
    if (!AllDigits(process, 20)) {
        ErrorBox("指定されたﾌﾟﾛｾｽのﾌﾟﾛｾｽIDを取得することが出来ませんでした。", Companion());
        return;
    }
    RunAdministrativeStatement(ItemFromId(id), "KILL " + process, name + "のKILL処理が完了しました。",
                               "ﾌﾟﾛｾｽのKILL処理中にｴﾗｰが発生しました。");
}

void CDbExplorerTree::OnKillSession()
{
    CFetchHold hold = StopFetch();
    const int id = m_context_item;
    const std::string name = GetObjectName(ItemFromId(id));
    if (!Ask(name + "を強制切断します。よろしいですか？"))
        return;
    // A session is named "SID-serial"; both go into the statement as numbers.
    const size_t dash = name.find('-');
    // "123-4567" gives 123 and 4567 and becomes '123,4567' in the statement. The split is at the
    // first dash, so "12-3-4" leaves "3-4" as the serial and is refused.
    const std::string sid = dash == std::string::npos ? std::string() : name.substr(0, dash);
    const std::string serial = dash == std::string::npos ? std::string() : name.substr(dash + 1);
    if (!AllDigits(sid, 20) || !AllDigits(serial, 20)) {
        ErrorBox("指定されたｾｯｼｮﾝのSID及びｼﾘｱﾙ番号を取得することが出来ませんでした。", Companion());
        return;
    }
    RunAdministrativeStatement(ItemFromId(id), "ALTER SYSTEM KILL SESSION '" + sid + "," + serial + "'",
                               name + "の強制切断が完了しました。", "ｾｯｼｮﾝの強制切断中にｴﾗｰが発生しました。");
}

void CDbExplorerTree::OnShowSystemObjects()
{
    // The gate first: a fetch worker may be reading the driver's flag.
    CFetchHold hold = StopFetch();
    CExplorerHost& host = CExplorerHost::Get();
    const bool on = !host.ShowsSystemObjects();
    // Both the host and the driver must have the new setting before the rebuild, which reads the
    // objects with it. The hold spans clearing and building, so no fetch sees a half-made tree.
    host.SetShowSystemObjects(on);
    if (CDbDriver* driver = Companion())
        driver->SetShowSystemObjects(on);
    ClearTree();
    BuildTree();
}

// ---------------------------------------------------------------- favourites

void CDbExplorerTree::OnAddFavourite()
{
    CBookMarkStore* store = CExplorerHost::Get().Bookmarks();
    QTreeWidgetItem* item = ContextItem();
    if (!store || GetItemLevel(item) != 2)
        return;
    const int kind = GetObjectKind(item);
    const std::string name = GetObjectName(item);
    std::string error;
    // The store comes first and the tree follows, so a failed write leaves the tree as it was.
    if (!store->Add(kind, name, error)) {
        platform::ShowMessageBox(platform::BoxKind::Error, error);
        return;
    }
    const std::string duplicate = "「" + name + "」は既にお気に入りに登録されています。";
    QTreeWidgetItem* folder = FolderOfKind(OBJKIND_FAVOURITES);
    // An unloaded folder needs no new item, because its next fetch reads the store. Whether the
    // entry was there already is then known from the store alone.
    if (!folder || !IsKindLoaded(OBJKIND_FAVOURITES)) {
        if (store->IsDuplicate())
            platform::ShowMessageBox(platform::BoxKind::Information, duplicate);
        return;
    }
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* child = folder->child(i);
        // Name and kind must both match: a table emp and a view emp are two favourites.
        if (GetItemText(child) == name && GetItemData(child) == kind) {
            platform::ShowMessageBox(platform::BoxKind::Information, duplicate);
            return;
        }
    }
    // The kind goes in as data too, as GetObjectKind reads it from there under the favourites.
    NewItem(folder, nullptr, name, kind, kind);
    SortFavourites(folder);
}

void CDbExplorerTree::OnRemoveFavourite()
{
    CBookMarkStore* store = CExplorerHost::Get().Bookmarks();
    QTreeWidgetItem* item = ContextItem();
    if (!store || GetItemLevel(item) != 2)
        return;
    std::string error;
    // The item's own data is used as the kind, which holds for entries of the favourites folder;
    // elsewhere the data is 0.
    if (!store->Remove(GetItemData(item), GetObjectName(item), error)) {
        platform::ShowMessageBox(platform::BoxKind::Error, error);
        return;
    }
    DeleteItem(item);
}

void CDbExplorerTree::OnClearFavourites()
{
    CBookMarkStore* store = CExplorerHost::Get().Bookmarks();
    QTreeWidgetItem* folder = ContextItem();
    if (!store || !folder)
        return;
    std::string error;
    if (!store->RemoveAll(error)) {
        platform::ShowMessageBox(platform::BoxKind::Error, error);
        return;
    }
    // The context item is taken to be the favourites folder itself, so it stays and just its
    // children go, once the store has been emptied.
    DeleteChildren(folder);
}

// ---------------------------------------------------------------- commands of other parts
// Each group's menu items stay disabled until its part is wired in here.

bool CDbExplorerTree::IsGroupReady(CDbExplorerMenu::Group group) const
{
    // Answering false for a group greys out its menu entries and also makes RunCommand ignore
    // them.
    switch (group) {
    case Menu::Group::Csv: return true;          // CSV export and import of the SQL window
    case Menu::Group::Condition: return true;    // the search-condition dialog
    case Menu::Group::LargeObject: return true;  // the large-object transfer
    case Menu::Group::Definition: return true;   // definition documents
    case Menu::Group::None: break;
    }
    return true;
}

// 32884 export, 32885 import.
void CDbExplorerTree::RunCsvCommand(int id)
{
    if (id == Menu::ID_EXPORT_ALL)
        OnExportAllData();
    else if (id == Menu::ID_IMPORT)
        OnImportData();
}

// 32911 and 32927 open with a condition, 32912 export with a condition.
void CDbExplorerTree::RunConditionCommand(int id)
{
    switch (id) {
    case Menu::ID_OPEN_WITH_CONDITION: OpenWithCondition(false); break;
    case Menu::ID_OPEN_WITH_CONDITION_READ_ONLY: OpenWithCondition(true); break;
    case Menu::ID_EXPORT_WITH_CONDITION: OnExportWithCondition(); break;
    default: break;
    }
}

// 32851 open, 32852 new, 32853 delete, 32854 save.
void CDbExplorerTree::RunLargeObjectCommand(int id)
{
    QTreeWidgetItem* item = ContextItem();
    switch (id) {
    case Menu::ID_LOB_OPEN: CLobCommands::OnOpenLargeObject(*this, item); break;
    case Menu::ID_LOB_SAVE: CLobCommands::OnSaveLargeObject(*this, item); break;
    case Menu::ID_LOB_DELETE: CLobCommands::OnDeleteLargeObject(*this, item); break;
    case Menu::ID_LOB_NEW:
        // Offered on the folder and on its objects: the upload goes into the folder.
        CLobCommands::OnNewLargeObject(*this, GetItemLevel(item) == 2 ? item->parent() : item);
        break;
    default: break;
    }
}

// 32898 one object, 32899 every object of the folder, 32920 chosen objects.
void CDbExplorerTree::RunDefinitionCommand(int id)
{
    // Any other id of the group outputs from the folder, with the flag telling whether the user
    // picks the objects first.
    if (id == Menu::ID_OUTPUT_DEFINITION)
        OnOutputDefinition();
    else
        OutputDefinitions(id == Menu::ID_OUTPUT_CHOSEN_DEFINITIONS);
}

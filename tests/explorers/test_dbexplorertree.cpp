// The DB explorer tree: building and clearing, lazy folder fetches, refresh, the
// fetch gate (newest request wins, a busy holder is cancelled, a UI hold keeps
// fetches out), and fetch errors reported by the UI thread.
#include "explorerfixture.h"

#include "util/objkinds.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <thread>

namespace {

using Tree = CDbExplorerTree;

// Runs the tree against a driver with three kinds, of which the sequences get no names and so
// serve as the empty folder. Expanding a folder starts a worker that must first get the fetch
// gate; it reads names from the driver, and the items appear as the UI thread handles its events,
// which is why the tests call Settle before looking. Tests change the driver's script while no
// fetch is running.
class DbExplorerTreeTest : public ExplorerFixture {
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_VIEW, OBJKIND_SEQUENCE};
        m_driver.m_names[OBJKIND_TABLE] = {"emp", "dept", "bonus"};
        m_driver.m_names[OBJKIND_VIEW] = {"v_emp"};
    }
};

TEST_F(DbExplorerTreeTest, BuildShowsRootFoldersAndOptionalFavourites)
{
    struct Case {
        bool bookmark;
        std::vector<std::string> folders;
    };
    // The folders follow the driver's order of kinds, with the favourites put in front when the
    // host has them switched on.
    const Case cases[] = {
        {false, {"kind0", "kind2", "kind10"}},
        {true, {"お気に入り", "kind0", "kind2", "kind10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bookmark);
        m_host.favourites = c.bookmark;
        Build();
        QTreeWidgetItem* root = m_tree->Root();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(m_tree->GetItemText(root), "testdb (ﾕｰｻﾞ:scott)");
        EXPECT_EQ(Tree::GetItemImage(root), 16);
        EXPECT_TRUE(root->isExpanded());
        EXPECT_EQ(Children(root), c.folders);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* folder = root->child(i);
            // The placeholder child gives an unfetched folder its expand button.
            EXPECT_EQ(Children(folder), std::vector<std::string>{"workitem"});
            // A folder carries its object kind both as data and as image index.
            EXPECT_EQ(Tree::GetItemData(folder), Tree::GetItemImage(folder));
            EXPECT_EQ(m_tree->GetItemLevel(folder), 1);
        }
        if (c.bookmark) {
            EXPECT_EQ(Tree::GetItemData(root->child(0)), OBJKIND_FAVOURITES);
        }
        // Selecting the root at the end fetched the connection's properties.
        EXPECT_EQ(m_bar->CaptionText(), "testdb (ﾕｰｻﾞ:scott) [接続先]");
        // Clearing also has to empty the property pane, which would otherwise go on describing an
        // object of a closed tree.
        m_tree->ClearTree();
        EXPECT_EQ(m_tree->topLevelItemCount(), 0);
        EXPECT_EQ(m_bar->CaptionText(), "--");
    }
}

TEST_F(DbExplorerTreeTest, ExpandFetchesOnceAndRefreshFetchesAgain)
{
    Build();
    Expand(OBJKIND_TABLE);
    EXPECT_FALSE(Folder(OBJKIND_TABLE)->isExpanded()); // refused until the worker has filled it
    Settle();
    QTreeWidgetItem* folder = Folder(OBJKIND_TABLE);
    EXPECT_EQ(Children(folder), (std::vector<std::string>{"emp", "dept", "bonus"}));
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_TRUE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_EQ(m_tree->GetItemText(folder), "kind0");
    QTreeWidgetItem* emp = Child(OBJKIND_TABLE, "emp");
    EXPECT_EQ(m_tree->GetItemLevel(emp), 2);
    EXPECT_EQ(m_tree->GetObjectKind(emp), OBJKIND_TABLE);

    // Taken after the first fetch, so any further NextObjectName call shows up as a difference.
    const int calls = m_driver.m_name_calls;
    folder->setExpanded(false);
    // A loaded folder opens at once from the items it has, without asking the driver.
    folder->setExpanded(true);
    Settle();
    EXPECT_EQ(m_driver.m_name_calls, calls);
    EXPECT_TRUE(folder->isExpanded());

    m_driver.m_names[OBJKIND_TABLE].push_back("salgrade");
    m_tree->RefreshItem(folder);
    Settle();
    EXPECT_GT(m_driver.m_name_calls, calls);
    // The folder is looked up again, because a refresh puts a fresh copy in the old item's place
    // and the pointer taken before must not be used any more.
    EXPECT_EQ(Children(Folder(OBJKIND_TABLE)), (std::vector<std::string>{"emp", "dept", "bonus", "salgrade"}));
    EXPECT_EQ(Children(m_tree->Root()), (std::vector<std::string>{"kind0", "kind2", "kind10"})); // same place
    // Set by the driver if two threads were ever inside it together, which the fetch gate has to
    // prevent.
    EXPECT_FALSE(m_driver.m_overlap);
}

TEST_F(DbExplorerTreeTest, EmptyFolderLosesItsButtonUntilRefresh)
{
    Build();
    Expand(OBJKIND_SEQUENCE);
    Settle();
    QTreeWidgetItem* folder = Folder(OBJKIND_SEQUENCE);
    // Even the placeholder is gone, so the user sees no button on a folder known to be empty.
    EXPECT_EQ(folder->childCount(), 0);
    EXPECT_FALSE(folder->isExpanded());
    // An empty result does not count as loaded, which is why expanding the folder further down
    // asks the driver again and finds seq1.
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_SEQUENCE));
    m_tree->RefreshItem(folder);
    Settle();
    // The fresh copy was fetched again and found nothing again.
    EXPECT_EQ(Folder(OBJKIND_SEQUENCE)->childCount(), 0);
    m_driver.m_names[OBJKIND_SEQUENCE] = {"seq1"};
    Folder(OBJKIND_SEQUENCE)->setExpanded(true);
    Settle();
    EXPECT_EQ(Children(Folder(OBJKIND_SEQUENCE)), std::vector<std::string>{"seq1"});
}

TEST_F(DbExplorerTreeTest, RefreshOfRootRebuildsTheTree)
{
    Build();
    Expand(OBJKIND_TABLE);
    Settle();
    // Changed while the tree still shows the old kinds; the rebuild has to drop views and
    // sequences and add the new folder.
    m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_INDEX};
    m_tree->RefreshItem(m_tree->Root());
    Settle();
    EXPECT_EQ(Children(m_tree->Root()), (std::vector<std::string>{"kind0", "kind1"}));
    // The table folder had been loaded before, and the rebuild has to forget that along with the
    // items.
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_EQ(Children(Folder(OBJKIND_TABLE)), std::vector<std::string>{"workitem"});
}

TEST_F(DbExplorerTreeTest, LongFolderArrivesInBatchesAndWhole)
{
    std::vector<std::string> names;
    // Three full batches and a rest of seven, so both the edges between batches and a last, partly
    // filled batch are covered.
    for (int i = 0; i < 3 * Tree::kNameBatch + 7; ++i)
        names.push_back("t" + std::to_string(i));
    m_driver.m_names[OBJKIND_TABLE] = names;
    Build();
    Expand(OBJKIND_TABLE);
    Settle();
    // Compared in order, so a name lost, doubled or moved at a batch edge fails.
    EXPECT_EQ(Children(Folder(OBJKIND_TABLE)), names);
}

TEST_F(DbExplorerTreeTest, FetchErrorIsShownByTheUiThreadWithTheDriverText)
{
    Build();
    // The driver counts its calls from 1 over its whole life, so the target is relative: one more
    // call would fail the first name, two let emp through and fail the next.
    m_driver.m_fail_names_at = m_driver.m_name_calls + 2; // the second name fails
    Expand(OBJKIND_TABLE);
    Settle();
    QTreeWidgetItem* folder = Folder(OBJKIND_TABLE);
    EXPECT_EQ(m_tree->GetItemText(folder), "kind0");
    // A folder filled in part must not count as loaded, or the missing names would not be fetched
    // on the next expand.
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_FALSE(folder->isExpanded());
    EXPECT_EQ(Children(folder), std::vector<std::string>{"emp"}); // what came before stays
    // The error path has to give the gate back as well, or later fetches would find it taken.
    EXPECT_FALSE(m_tree->IsFetchBusy());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].kind, platform::BoxKind::Error);
    // The worker meets the error, but the box has to be opened by the UI thread.
    EXPECT_TRUE(m_boxes[0].on_ui_thread);
    EXPECT_EQ(m_boxes[0].text, "ｵﾌﾞｼﾞｪｸﾄ情報取得中にｴﾗｰが発生しました。|catalogue failure");
}

TEST_F(DbExplorerTreeTest, FavouritesAreGroupedByKind)
{
    m_host.favourites = true;
    std::string error;
    // Added with kinds and names mixed; the folder shows tables before views, and the names in
    // order within each kind.
    for (const auto& [kind, name] : std::vector<std::pair<int, std::string>>{
             {OBJKIND_VIEW, "b_view"}, {OBJKIND_TABLE, "z_table"}, {OBJKIND_VIEW, "a_view"}, {OBJKIND_TABLE, "a_table"}})
        ASSERT_TRUE(m_bookmarks.Add(kind, name, error)) << error;
    Build();
    Expand(OBJKIND_FAVOURITES);
    Settle();
    QTreeWidgetItem* folder = Folder(OBJKIND_FAVOURITES);
    EXPECT_EQ(Children(folder), (std::vector<std::string>{"a_table", "z_table", "a_view", "b_view"}));
    EXPECT_EQ(m_tree->GetObjectKind(folder->child(2)), OBJKIND_VIEW);
    EXPECT_EQ(Tree::GetItemImage(folder->child(0)), OBJKIND_TABLE);
    EXPECT_EQ(m_driver.m_select_kind_calls.load(), 1); // only the root's property fetch
}

TEST_F(DbExplorerTreeTest, RefetchedLargeObjectFolderSelectsThePendingObject)
{
    m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_LARGE_OBJECT};
    m_driver.m_names[OBJKIND_LARGE_OBJECT] = {"16401", "16402"};
    Build();
    for (const char* pending : {"16402", "16401"}) { // the first child too
        SCOPED_TRACE(pending);
        // Set before the refresh, since the fetch it starts is what looks for the name, and set
        // anew for each pass.
        m_tree->SetPendingSelectName(pending);
        m_tree->RefreshItem(Folder(OBJKIND_LARGE_OBJECT));
        Settle();
        // An ASSERT, because the next lines dereference the current item.
        ASSERT_NE(m_tree->currentItem(), nullptr);
        EXPECT_EQ(m_tree->GetItemText(m_tree->currentItem()), pending);
        EXPECT_EQ(m_tree->currentItem()->parent(), Folder(OBJKIND_LARGE_OBJECT));
    }
}

TEST_F(DbExplorerTreeTest, RefreshOfAnObjectFetchesItsPropertiesAgain)
{
    m_driver.m_objects["emp"].properties = {{"ｵｰﾅｰ", "scott"}};
    Build();
    Expand(OBJKIND_TABLE);
    Settle();
    QTreeWidgetItem* emp = Child(OBJKIND_TABLE, "emp");
    m_tree->setCurrentItem(emp);
    Settle();
    EXPECT_EQ(m_bar->PropertyGrid()->GetCellText(0, 1), "scott");
    // The selection stays on emp, so no change of selection can bring the new value in; it has to
    // come from OnRefresh.
    m_driver.m_objects["emp"].properties = {{"ｵｰﾅｰ", "king"}};
    // Tells OnRefresh which item it is to work on.
    m_tree->SetContextItem(emp);
    m_tree->OnRefresh();
    Settle();
    EXPECT_EQ(m_bar->PropertyGrid()->GetCellText(0, 1), "king");
}

// ---------------------------------------------------------------- the gate

TEST_F(DbExplorerTreeTest, OfThreeWaitingRequestsTheNewestWins)
{
    // Held by the UI thread so that all three requests below have to wait.
    Tree::CFetchHold hold = m_tree->StopFetch();
    ASSERT_TRUE(hold);
    bool results[3] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // The generation rises when a request has registered. Waiting for that before starting the
        // next thread fixes the order, so that request 2 is the newest for certain.
        const int before = m_tree->FetchGeneration();
        threads.emplace_back([this, &results, i] { results[i] = m_tree->AcquireFetch(false); });
        ASSERT_TRUE(WaitUntil([&] { return m_tree->FetchGeneration() > before; }));
    }
    hold.Release();
    for (auto& t : threads)
        t.join();
    // The older requests come back refused instead of waiting for their turn.
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_TRUE(results[2]);
    // The gate belongs to the winning request and not to its thread, which has already ended, so
    // EndFetch has to give it back.
    EXPECT_TRUE(m_tree->IsFetchBusy());
    EXPECT_EQ(m_driver.m_cancel_calls.load(), 0); // a UI hold is waited for, not cancelled
    m_tree->EndFetch(0, {});
    EXPECT_FALSE(m_tree->IsFetchBusy());
}

TEST_F(DbExplorerTreeTest, RequestAgainstBusyHolderCancelsIt)
{
    Build();
    // Far longer than the fetch may take here, so the name call ends in time because it is
    // cancelled.
    m_driver.m_name_delay_ms = 10000;
    Expand(OBJKIND_TABLE);
    // The cancel is meant to meet a worker inside the driver, not one still waiting to start.
    ASSERT_TRUE(WaitUntil([&] { return m_driver.m_in_call.load() > 0; }));
    {
        // Returns after the old holder has left the driver, so the checks in this block need no
        // waiting.
        Tree::CFetchHold hold = m_tree->StopFetch();
        EXPECT_TRUE(hold);
        EXPECT_GE(m_driver.m_cancel_calls.load(), 1);
        EXPECT_FALSE(m_tree->IsFetchCancelRequested()); // cleared by the new holder
        EXPECT_EQ(m_driver.m_in_call.load(), 0);        // the fetch is over
    }
    Settle();
    EXPECT_FALSE(m_tree->IsFetchBusy());
    EXPECT_EQ(m_tree->GetItemText(Folder(OBJKIND_TABLE)), "kind0");
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_TRUE(m_boxes.empty()); // a cancel is silent
}

TEST_F(DbExplorerTreeTest, FolderCancelledBeforeItsFirstBatchKeepsWhatWasReadAndFetchesAgain)
{
    std::vector<std::string> names;
    for (int i = 0; i < 26; ++i)
        names.push_back("t" + std::to_string(i));
    m_driver.m_names[OBJKIND_TABLE] = names;
    struct Case {
        const char* name;
        int delay_ms;
        int calls_before_cancel; // the cancel comes during this call
    };
    // When the third call has begun, two names have been read, so the first case has something to
    // keep. In the second case the very first call is interrupted.
    const Case cases[] = {
        {"some names read", 200, 3},
        {"no name read", 10000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // Taken after Build, since the driver's counter keeps running from case to case.
        const int calls = m_driver.m_name_calls;
        m_driver.m_name_delay_ms = c.delay_ms;
        Expand(OBJKIND_TABLE);
        ASSERT_TRUE(WaitUntil([&] { return m_driver.m_name_calls.load() >= calls + c.calls_before_cancel; }));
        // Cancels the fetch and frees the gate at once, so that the later fetch can get it.
        m_tree->StopFetch().Release();
        Settle();
        m_driver.m_name_delay_ms = 0;
        QTreeWidgetItem* folder = Folder(OBJKIND_TABLE);
        const std::vector<std::string> kept = Children(folder);
        // How many names got through depends on timing, so the check asks for a proper, non-empty
        // prefix of the list and not for a number.
        if (c.calls_before_cancel > 1) {
            ASSERT_FALSE(kept.empty());
            ASSERT_LT(kept.size(), names.size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), names.begin())) << kept.back();
        } else {
            EXPECT_EQ(kept, std::vector<std::string>{"workitem"}); // the button stays
        }
        EXPECT_EQ(m_tree->GetItemText(folder), "kind0");
        EXPECT_FALSE(folder->isExpanded());
        EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));

        m_tree->setCurrentItem(folder);
        Settle();
        // In a tree view the right arrow key opens the current item if it has children, so this
        // takes the user's way and relies on the names or the placeholder left in the folder.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(m_tree.get(), &right);
        Settle();
        // Exactly the full list: the names kept from the cancelled fetch are replaced and not
        // added to.
        EXPECT_EQ(Children(Folder(OBJKIND_TABLE)), names);
        EXPECT_TRUE(m_tree->IsKindLoaded(OBJKIND_TABLE));
        m_tree->ClearTree();
    }
}

TEST_F(DbExplorerTreeTest, ExpandingSecondFolderCancelsTheFirst)
{
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back("t" + std::to_string(i));
    m_driver.m_names[OBJKIND_TABLE] = many;
    Build();
    // At 1 ms a name, 5000 names take at least five seconds, so the first fetch is still running
    // when the second folder is expanded.
    m_driver.m_name_delay_ms = 1;
    Expand(OBJKIND_TABLE);
    // Waits for a first batch on screen, so the cancelled folder has items to keep.
    ASSERT_TRUE(WaitUntil([&] { return Folder(OBJKIND_TABLE)->childCount() >= Tree::kNameBatch; }));
    Expand(OBJKIND_VIEW);
    Settle();
    QTreeWidgetItem* first = Folder(OBJKIND_TABLE);
    EXPECT_EQ(m_tree->GetItemText(first), "kind0");
    EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_FALSE(first->isExpanded());
    // With the next check: some names arrived but not all, so the fetch was really cut short.
    EXPECT_GT(first->childCount(), 0);
    EXPECT_LT(first->childCount(), 5000);
    EXPECT_TRUE(m_tree->IsKindLoaded(OBJKIND_VIEW));
    EXPECT_TRUE(Folder(OBJKIND_VIEW)->isExpanded());
    EXPECT_EQ(Children(Folder(OBJKIND_VIEW)), std::vector<std::string>{"v_emp"});
    EXPECT_FALSE(m_driver.m_overlap);
}

TEST_F(DbExplorerTreeTest, HoldKeepsFetchesOutUntilReleased)
{
    Build();
    const int calls = m_driver.m_name_calls;
    {
        Tree::CFetchHold hold = m_tree->StopFetch();
        ASSERT_TRUE(hold);
        {
            // Asked for by the thread that already holds the gate, so it has to succeed at once;
            // waiting here would wait for itself.
            Tree::CFetchHold nested = m_tree->StopFetch(); // UI code the holder calls
            EXPECT_TRUE(nested);
        }
        EXPECT_TRUE(m_tree->IsFetchBusy()); // the inner release kept the outer hold
        Expand(OBJKIND_TABLE);
        // The condition is not met on purpose, so events are handled for the full time and a fetch
        // that slipped past the hold would show.
        platform::WaitWithEvents([] { return false; }, 150);
        EXPECT_EQ(m_driver.m_name_calls, calls);
        EXPECT_FALSE(m_tree->IsKindLoaded(OBJKIND_TABLE));
        // A waiting worker must not cancel the UI thread's hold as it would a running fetch.
        EXPECT_EQ(m_driver.m_cancel_calls.load(), 0);
    }
    // The hold ended with the block above, and the request that was waiting goes through without a
    // second Expand.
    Settle();
    EXPECT_TRUE(m_tree->IsKindLoaded(OBJKIND_TABLE));
    EXPECT_EQ(Children(Folder(OBJKIND_TABLE)).size(), 3u);
}

TEST_F(DbExplorerTreeTest, ClearWhileFetchingLeavesNoWorkerOnDeletedItems)
{
    Build();
    // At 2 ms a name, 2000 names take at least four seconds, so the clear comes in the middle of
    // the fetch.
    m_driver.m_name_delay_ms = 2;
    std::vector<std::string> many(2000, "x");
    m_driver.m_names[OBJKIND_TABLE] = many;
    Expand(OBJKIND_TABLE);
    ASSERT_TRUE(WaitUntil([&] { return m_driver.m_in_call.load() > 0; }));
    // Deletes the items the worker is filling, so the fetch has to be stopped first and batches
    // already on their way must not touch them.
    m_tree->ClearTree();
    Settle();
    // Checked after Settle, so a late batch that put something back into the cleared tree would be
    // seen.
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    EXPECT_FALSE(m_tree->IsFetchBusy());
    EXPECT_FALSE(m_driver.m_overlap);
}

} // namespace

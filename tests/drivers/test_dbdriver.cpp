// The driver base class (an object without a database), its row cache, trace and
// busy hold, the property list and the object-kind tables.
#include "recordingsinks.h"

#include <gtest/gtest.h>

#include "drivers/dbdriver.h"
#include "drivers/sqltracesink.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- defaults of the base object ------------------------------------------

struct IntCase {
    // Printed when a case fails, since the table shares one EXPECT line.
    const char* name;
    // Flags are cast to int so that they fit in one table with the counts and status codes.
    std::function<int(CDbDriver&)> call;
    // For flags this is 0 or 1, otherwise the plain number or DBRES status.
    int expected;
};

// A derived driver that does not override one of these methods inherits the value listed here, so
// changing a default changes that driver too.
TEST(DbDriverDefaults, ValuesOfAnObjectWithoutDatabase)
{
    const std::vector<IntCase> cases = {
        {"LoadClientLibrary", [](CDbDriver& d) { return int(d.LoadClientLibrary()); }, 1},
        {"IsClientLibraryLoaded", [](CDbDriver& d) { return int(d.IsClientLibraryLoaded()); }, 1},
        {"Connect", [](CDbDriver& d) { return int(d.Connect("u", "p", "s")); }, 1},
        {"Disconnect", [](CDbDriver& d) { return int(d.Disconnect()); }, 1},
        {"Execute", [](CDbDriver& d) { return d.Execute(); }, DBRES_OK},
        {"FetchNext", [](CDbDriver& d) { return d.FetchNext(); }, DBRES_OK},
        {"GetColumnCount", [](CDbDriver& d) { return d.GetColumnCount(); }, 0},
        {"IsEOF", [](CDbDriver& d) { return int(d.IsEOF()); }, 1},
        {"GetRowCount", [](CDbDriver& d) { return d.GetRowCount(); }, 0},
        {"GetColumnType", [](CDbDriver& d) { return d.GetColumnType(0); }, 0},
        {"GetStatementKind", [](CDbDriver& d) { return d.GetStatementKind(); }, STMTKIND_ROWS},
        {"IsConnected", [](CDbDriver& d) { return int(d.IsConnected()); }, 0},
        {"IsBusy", [](CDbDriver& d) { return int(d.IsBusy()); }, 0},
        {"GetErrorOffset", [](CDbDriver& d) { return d.GetErrorOffset(); }, 0},
        {"CancelQuery", [](CDbDriver& d) { return int(d.CancelQuery()); }, 1},
        {"GetObjectProperties", [](CDbDriver& d) { CDbPropertyList l; return d.GetObjectProperties(l); }, DBRES_OK},
        {"GetObjectStatistics", [](CDbDriver& d) { CDbPropertyList l; return d.GetObjectStatistics(l); }, DBRES_OK},
        {"UpdateRow", [](CDbDriver& d) { return d.UpdateRow(1); }, DBRES_OK},
        {"InsertRow", [](CDbDriver& d) { return d.InsertRow(nullptr); }, DBRES_OK},
        {"DeleteRow", [](CDbDriver& d) { return d.DeleteRow(1); }, DBRES_OK},
        {"IsEditable", [](CDbDriver& d) { return int(d.IsEditable()); }, 0},
        {"CheckPrimaryKey", [](CDbDriver& d) { return d.CheckPrimaryKey(); }, DBRES_OK},
        {"HasPrimaryKey", [](CDbDriver& d) { return int(d.HasPrimaryKey()); }, 0},
        {"HasKeyColumnsInResult", [](CDbDriver& d) { return int(d.HasKeyColumnsInResult()); }, 0},
        {"HasNewRecordRow", [](CDbDriver& d) { return int(d.HasNewRecordRow()); }, 0},
        {"NeedsPrimaryKey", [](CDbDriver& d) { return int(d.NeedsPrimaryKey()); }, 1},
        {"GetReservedFlag", [](CDbDriver& d) { return int(d.GetReservedFlag()); }, 0},
        {"BeginTransaction", [](CDbDriver& d) { return d.BeginTransaction(); }, DBRES_OK},
        {"Rollback", [](CDbDriver& d) { return d.Rollback(); }, DBRES_OK},
        {"Commit", [](CDbDriver& d) { return d.Commit(); }, DBRES_OK},
        {"DeleteLargeObject", [](CDbDriver& d) { return d.DeleteLargeObject("1"); }, DBRES_OK},
        {"DoDeleteLargeObject", [](CDbDriver& d) { return d.DoDeleteLargeObject("1"); }, DBRES_OK},
        {"GetDbKind", [](CDbDriver& d) { return d.GetDbKind(); }, DBKIND_NONE},
        {"HasColumnLength", [](CDbDriver& d) { return int(d.HasColumnLength()); }, 1},
        {"HasColumnKey", [](CDbDriver& d) { return int(d.HasColumnKey()); }, 1},
        {"HasColumnDefault", [](CDbDriver& d) { return int(d.HasColumnDefault()); }, 1},
        {"HasColumnComment", [](CDbDriver& d) { return int(d.HasColumnComment()); }, 0},
        {"CanBeginTransaction", [](CDbDriver& d) { return int(d.CanBeginTransaction()); }, 1},
        {"CanCommit", [](CDbDriver& d) { return int(d.CanCommit()); }, 1},
        {"CanRollback", [](CDbDriver& d) { return int(d.CanRollback()); }, 1},
        {"CanCancel", [](CDbDriver& d) { return int(d.CanCancel()); }, 1},
        {"ViewHasSource", [](CDbDriver& d) { return int(d.ViewHasSource()); }, 1},
        {"FunctionHasSource", [](CDbDriver& d) { return int(d.FunctionHasSource()); }, 1},
        {"TriggerHasSource", [](CDbDriver& d) { return int(d.TriggerHasSource()); }, 0},
        {"ProcedureHasSource", [](CDbDriver& d) { return int(d.ProcedureHasSource()); }, 0},
        {"IndexHasSource", [](CDbDriver& d) { return int(d.IndexHasSource()); }, 1},
        {"TypeHasSource", [](CDbDriver& d) { return int(d.TypeHasSource()); }, 0},
        {"CanExplain", [](CDbDriver& d) { return int(d.CanExplain()); }, 1},
        {"HasErrorOffset", [](CDbDriver& d) { return int(d.HasErrorOffset()); }, 0},
        {"HasStatistics", [](CDbDriver& d) { return int(d.HasStatistics()); }, 0},
    };
    // One object serves all cases in table order. Connect therefore runs before IsConnected, which
    // must still answer 0 although Connect reported success.
    CDbDriver driver;
    for (const IntCase& c : cases)
        EXPECT_EQ(c.call(driver), c.expected) << c.name;
    // The setters and the statement leave the object without a connection.
    driver.SetDatabaseName("db");
    // Even with a statement set and executed, IsEOF stays true, so a loop that reads rows until
    // IsEOF ends without reading one.
    driver.SetSQL("SELECT 1");
    EXPECT_EQ(driver.Execute(), DBRES_OK);
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_TRUE(driver.IsEOF());
}

// Like IntCase, but the call also gets a string, so that a method writing to its output can be
// caught.
struct TextCase {
    const char* name;
    std::function<int(CDbDriver&, std::string&)> call; // status, or -1 for none
    int expected;
};

// Each call gets a freshly filled string and must leave it alone; even clearing it would fail. A
// caller that reuses one string across calls therefore has to empty it itself, as QueryRows does
// before GetValue.
TEST(DbDriverDefaults, TextOutputsAreLeftAsTheyWere)
{
    const std::vector<TextCase> cases = {
        {"GetLoginUser", [](CDbDriver& d, std::string& s) { d.GetLoginUser(s); return -1; }, -1},
        {"GetServerName", [](CDbDriver& d, std::string& s) { d.GetServerName(s); return -1; }, -1},
        {"GetSQL", [](CDbDriver& d, std::string& s) { d.SetSQL("SELECT 1"); d.GetSQL(s); return -1; }, -1},
        {"GetValue", [](CDbDriver& d, std::string& s) { d.GetValue(0, s); return -1; }, -1},
        {"GetErrorMessage", [](CDbDriver& d, std::string& s) { d.GetErrorMessage(s); return -1; }, -1},
        {"GetColumnName", [](CDbDriver& d, std::string& s) { d.GetColumnName(0, s); return -1; }, -1},
        {"GetServerVersion", [](CDbDriver& d, std::string& s) { d.GetServerVersion(s); return -1; }, -1},
        {"FormatLiteral", [](CDbDriver& d, std::string& s) { d.FormatLiteral(0, "1", s); return -1; }, -1},
        {"GetObjectKindName", [](CDbDriver& d, std::string& s) { d.GetObjectKindName(OBJKIND_TABLE, s); return -1; }, -1},
        {"Explain", [](CDbDriver& d, std::string& s) { return d.Explain(s); }, DBRES_OK},
        {"ImportLargeObject", [](CDbDriver& d, std::string& s) { return d.ImportLargeObject("/tmp/x", s, nullptr); }, DBRES_OK},
        {"DoImportLargeObject", [](CDbDriver& d, std::string& s) { return d.DoImportLargeObject("/tmp/x", s, nullptr); }, DBRES_OK},
        {"GetDbmsName", [](CDbDriver& d, std::string& s) { d.GetDbmsName(s); return -1; }, -1},
        {"GetDatabaseName", [](CDbDriver& d, std::string& s) { d.GetDatabaseName(s); return -1; }, -1},
        {"GetConnectionCaption", [](CDbDriver& d, std::string& s) { d.GetConnectionCaption(s); return -1; }, -1},
        {"GetConnectionKey", [](CDbDriver& d, std::string& s) { d.GetConnectionKey(s); return -1; }, -1},
        // An object without a database has nothing to enumerate.
        {"NextObjectName", [](CDbDriver& d, std::string& s) { return d.NextObjectName(s); }, DBRES_END_OF_LIST},
    };
    CDbDriver driver;
    for (const TextCase& c : cases) {
        std::string text = "before\x83\x5C"; // ends in ソ, whose trail byte is a backslash
        EXPECT_EQ(c.call(driver, text), c.expected) << c.name;
        EXPECT_EQ(text, "before\x83\x5C") << c.name;
    }
}

// Each output is filled with a recognisable value first, so that an end-of-list answer which also
// wrote to its output would be noticed.
TEST(DbDriverDefaults, EnumerationsEndAtOnceAndTouchNothing)
{
    CDbDriver driver;
    driver.RewindObjectKinds();
    int kind = 77;
    EXPECT_EQ(driver.NextObjectKind(kind), DBRES_END_OF_LIST);
    EXPECT_EQ(kind, 77);

    CDbColumnDef col;
    col.m_key = "PRI";
    EXPECT_EQ(driver.NextColumnDefinition(col), DBRES_END_OF_LIST);
    EXPECT_EQ(col.m_key, "PRI");

    CDbIndexDef index;
    index.m_name = "ix";
    EXPECT_EQ(driver.NextIndexDefinition(index), DBRES_END_OF_LIST);
    EXPECT_EQ(index.m_name, "ix");

    std::vector<std::string> cells = {"a"};
    EXPECT_EQ(driver.NextSubListRow(cells), DBRES_END_OF_LIST);
    EXPECT_EQ(cells, std::vector<std::string>{"a"});

    // Exporting is not an enumeration: it reports DBRES_OK, yet the flag keeps the value it had.
    bool isText = false;
    EXPECT_EQ(driver.ExportLargeObject("1", "/tmp/x", nullptr, isText), DBRES_OK);
    EXPECT_FALSE(isText);
}

// The defaults table expects this flag to start at 0; here the base object has to remember both
// settings.
TEST(DbDriverDefaults, NewRecordRowFlagIsKept)
{
    CDbDriver driver;
    driver.SetNewRecordRow(true);
    EXPECT_TRUE(driver.HasNewRecordRow());
    driver.SetNewRecordRow(false);
    EXPECT_FALSE(driver.HasNewRecordRow());
}

// ---- trace -----------------------------------------------------------------

TEST(DbDriverTrace, AppendsOnlyWhenOnWithASinkAndAStatement)
{
    // The expected text is everything the sink received. An empty statement still writes its line
    // end, while a null one writes nothing at all.
    struct Case {
        const char* name;
        bool enabled;
        bool withSink;
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"on", true, true, "SELECT 1", "SELECT 1\r\n"},
        {"empty statement", true, true, "", "\r\n"},
        {"off", false, true, "SELECT 1", ""},
        {"no sink", true, false, "SELECT 1", ""},
        {"null statement", true, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        // A new driver and sink for each case keep one case's switch or text out of the next.
        CDbDriver driver;
        CRecordingTrace sink;
        driver.SetTraceEnabled(c.enabled);
        driver.SetTraceWindow(c.withSink ? &sink : nullptr);
        driver.TraceSQL(c.sql);
        EXPECT_EQ(sink.Text(), c.expected) << c.name;
    }
}

TEST(DbDriverTrace, KeepsTheOrderOfStatementsAndStopsWhenSwitchedOff)
{
    CDbDriver driver;
    CRecordingTrace sink;
    driver.SetTraceWindow(&sink);
    driver.SetTraceEnabled(true);
    driver.TraceSQL("BEGIN TRANSACTION");
    // In Shift-JIS both characters end in the byte 0x5C, the backslash, so treating the statement
    // as escaped text would alter it.
    driver.TraceSQL("SELECT 'ソ表'");
    driver.SetTraceEnabled(false);
    driver.TraceSQL("COMMIT");
    EXPECT_FALSE(driver.IsTraceEnabled());
    EXPECT_EQ(sink.Text(), "BEGIN TRANSACTION\r\nSELECT 'ソ表'\r\n");
    // Now the switch is on but the sink is gone, the reverse of the step before. The text staying
    // the same shows that either condition stops the trace.
    driver.SetTraceEnabled(true);
    driver.SetTraceWindow(nullptr);
    driver.TraceSQL("ROLLBACK");
    EXPECT_EQ(sink.Text(), "BEGIN TRANSACTION\r\nSELECT 'ソ表'\r\n");
}

// ---- row cache -------------------------------------------------------------

TEST(DbDriverRowCache, PlaceholderAndCount)
{
    CDbDriver driver;
    EXPECT_EQ(driver.GetCachedRowCount(), 0);
    driver.ClearRowCache();
    // This puts in row 0, a placeholder that the row count leaves out, so that data rows are
    // numbered from 1.
    driver.AddNullCacheRow();
    EXPECT_EQ(driver.GetCachedRowCount(), 0);
    EXPECT_TRUE(driver.GetCachedRow(0).empty());
    // The new row has two columns whose values are null until something is stored in them.
    driver.AddCacheRow(2);
    EXPECT_EQ(driver.GetCachedRowCount(), 1);
    EXPECT_EQ(driver.GetCachedColumnCount(1), 2);
    EXPECT_EQ(driver.GetCachedValue(1, 0), nullptr);
    driver.FreeCachedRows();
    EXPECT_EQ(driver.GetCachedRowCount(), 0);
}

TEST(DbDriverRowCache, CachingBeyondTheEndAppendsNullRows)
{
    CDbDriver driver;
    driver.AddNullCacheRow();
    // Only the placeholder exists, so storing row 3 first has to create rows 1 and 2. They take
    // the width of the stored row, three columns, and hold nulls.
    ASSERT_TRUE(driver.StoreCachedRow(3, {"1", "O''Brien", nullptr}));
    ASSERT_EQ(driver.GetCachedRowCount(), 3);
    for (int row = 1; row <= 2; ++row) {
        ASSERT_EQ(driver.GetCachedColumnCount(row), 3);
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(driver.GetCachedValue(row, col), nullptr) << row << "," << col;
    }
    EXPECT_STREQ(driver.GetCachedValue(3, 0), "1");
    // The doubled quote comes back doubled: the cache keeps texts as given and does not unescape
    // them.
    EXPECT_STREQ(driver.GetCachedValue(3, 1), "O''Brien");
    EXPECT_EQ(driver.GetCachedValue(3, 2), nullptr);
    // Re-caching a row replaces it and appends nothing.
    ASSERT_TRUE(driver.StoreCachedRow(2, {"2", "", "x"}));
    EXPECT_EQ(driver.GetCachedRowCount(), 3);
    // The empty text replaced a null here and must read back as text of length zero, not as null.
    EXPECT_STREQ(driver.GetCachedValue(2, 1), "");
    // A cache that lost its placeholder gets it back, so row numbers still match.
    driver.ClearRowCache();
    ASSERT_TRUE(driver.StoreCachedRow(1, {"a"}));
    EXPECT_EQ(driver.GetCachedRowCount(), 1);
    EXPECT_STREQ(driver.GetCachedValue(1, 0), "a");
    // Row 0 belongs to the placeholder, so storing there is refused.
    EXPECT_FALSE(driver.StoreCachedRow(0, {"a"}));
}

TEST(DbDriverRowCache, NullIsNotEmptyAndOutOfRangeIsNull)
{
    CRowCache cache;
    cache.AddNullRow();
    // The row mixes empty, null and filled values and ends in an empty one, so a lost last value
    // or a null stored as empty text would show.
    ASSERT_TRUE(cache.StoreRow(1, {"", nullptr, "表\x5C", ""}));
    EXPECT_FALSE(cache.IsNull(1, 0));
    EXPECT_STREQ(cache.Value(1, 0), "");
    EXPECT_TRUE(cache.IsNull(1, 1));
    EXPECT_EQ(cache.View(1, 2), std::string_view("表\x5C"));
    EXPECT_FALSE(cache.IsNull(1, 3));
    EXPECT_STREQ(cache.Value(1, 3), "");
    // In order: before the first column, past the fourth, the placeholder, past the last row, and
    // a negative row. Value answers nullptr for these just as for a stored null, so a caller that
    // must tell them apart has to check the range itself.
    const std::pair<int, int> outside[] = {{1, -1}, {1, 4}, {0, 0}, {2, 0}, {-1, 0}};
    for (auto [row, col] : outside)
        EXPECT_EQ(cache.Value(row, col), nullptr) << row << "," << col;
    // SetRow changes existing data rows and does not append, unlike StoreRow; row 2 does not exist
    // yet and row 0 is the placeholder.
    EXPECT_FALSE(cache.SetRow(2, {"x"}));
    EXPECT_FALSE(cache.SetRow(0, {"x"}));
}

TEST(DbDriverRowCache, RowsTakeTheWidthOfTheResult)
{
    CDbDriver driver;
    driver.AddNullCacheRow();
    std::vector<std::string> texts;
    for (int col = 0; col < CRowCache::MAX_COLUMNS; ++col)
        texts.push_back("v" + std::to_string(col));
    // These pointers lead into texts, so they are collected after texts is complete. Growing that
    // vector later could move the strings and leave the pointers dangling.
    std::vector<const char*> values;
    for (const std::string& t : texts)
        values.push_back(t.c_str());
    ASSERT_TRUE(driver.StoreCachedRow(1, values));
    const std::vector<const char*> back = driver.GetCachedRow(1);
    ASSERT_EQ(back.size(), 255u);
    for (int col = 0; col < 255; ++col)
        EXPECT_EQ(std::string(back[col]), texts[col]);
    // Width belongs to each row: a one-column row after a 255-column one neither inherits that
    // width nor shrinks the earlier row.
    ASSERT_TRUE(driver.StoreCachedRow(2, {"only"}));
    EXPECT_EQ(driver.GetCachedColumnCount(2), 1);
    EXPECT_EQ(driver.GetCachedColumnCount(1), 255);
}

TEST(DbDriverRowCache, AMillionNarrowRowsStaySmall)
{
    constexpr int ROWS = 1000000;
    // mallinfo2 is glibc's count of heap bytes in use; the growth from here on is taken as the
    // cache's cost.
    const std::size_t before = mallinfo2().uordblks;
    {
        CRowCache cache;
        cache.AddNullRow();
        // The three values need 10 bytes of text with terminators, 6 for "12345" and 4 for "abc".
        // The limit of 80 bytes a row leaves the rest for bookkeeping.
        for (int row = 1; row <= ROWS; ++row)
            cache.StoreRow(row, {"12345", "abc", nullptr});
        ASSERT_EQ(cache.RowCount(), ROWS);
        EXPECT_STREQ(cache.Value(ROWS, 1), "abc");
        const std::size_t used = mallinfo2().uordblks - before;
        // A fixed 255-pointer row alone would be 2040 bytes; this one holds 3 values.
        EXPECT_LT(used / ROWS, 80u) << used << " bytes";
    }
    // The cache has been destroyed by now, so its memory must be back. One megabyte of slack
    // allows for what the allocator or the test itself keeps.
    EXPECT_LT(mallinfo2().uordblks, before + 1024 * 1024);
}

// ---- busy hold -------------------------------------------------------------

// A driver whose operations hold the connection the way the real drivers do.
class CHoldingDriver : public CDbDriver {
public:
    int Execute() override
    {
        // The hold is taken before the counter is touched, so the counter shows whether the hold
        // really keeps other threads out.
        CBusyHold hold(*this);
        // fetch_add returns the old value, so the first thread in sees 1; a second one inside at
        // the same time would see 2.
        const int inside = m_inside.fetch_add(1) + 1;
        if (inside > m_most_inside.load())
            m_most_inside.store(inside);
        // Giving up the processor while inside gives another thread the chance to enter, should
        // the hold let it.
        std::this_thread::yield();
        m_inside.fetch_sub(1);
        return DBRES_OK;
    }
    // An operation that runs another one on the same connection.
    int Explain(std::string& out) override
    {
        // Execute takes a second hold on the same thread, so holds must nest; otherwise this call
        // would wait for itself.
        CBusyHold hold(*this);
        const int status = Execute();
        // Read after Execute's hold has ended and while this one lasts, so it must be true.
        m_busy_after_inner = IsBusy();
        return status;
    }
    // Cancelling takes no hold of its own. It waits until no other thread holds the connection,
    // then reports success.
    bool CancelQuery() override
    {
        WaitWhileBusy();
        return true;
    }

    // Number of threads inside Execute at this moment.
    std::atomic<int> m_inside{0};
    // Highest value m_inside has reached, read by the test after both threads have ended.
    std::atomic<int> m_most_inside{0};
    // A plain bool is enough because it is written under the hold, even when two threads run
    // Explain.
    bool m_busy_after_inner = false;
};

TEST(DbDriverBusyHold, NestedHoldsKeepTheConnectionBusyUntilTheOutermostEnds)
{
    CHoldingDriver driver;
    std::string plan;
    EXPECT_EQ(driver.Explain(plan), DBRES_OK);
    EXPECT_TRUE(driver.m_busy_after_inner);
    EXPECT_FALSE(driver.IsBusy());
    {
        CDbDriver::CBusyHold outer(driver);
        {
            CDbDriver::CBusyHold inner(driver);
            EXPECT_TRUE(driver.IsBusy());
        }
        // The inner hold has ended, but the connection stays busy until the outer one ends too.
        EXPECT_TRUE(driver.IsBusy());
        // A cancel from the holding thread itself must not wait for itself.
        EXPECT_TRUE(driver.CancelQuery());
    }
    EXPECT_FALSE(driver.IsBusy());
}

TEST(DbDriverBusyHold, TwoThreadsNeverUseTheConnectionAtOnce)
{
    CHoldingDriver driver;
    // Each thread alternates 10,000 plain calls with 10,000 nested ones, so both kinds of hold
    // compete for the connection. The plan string is local to each thread.
    auto work = [&driver] {
        std::string plan;
        for (int i = 0; i < 20000; ++i)
            (i % 2 ? driver.Execute() : driver.Explain(plan));
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    // Exactly 1 says that Execute did run and that two threads were not seen in it together.
    EXPECT_EQ(driver.m_most_inside.load(), 1);
    EXPECT_FALSE(driver.IsBusy());
}

TEST(DbDriverBusyHold, CancelFromAnotherThreadWaitsForTheHolder)
{
    CHoldingDriver driver;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<bool> released{false};
    // The worker takes the hold, reports it through held, and keeps it until release is set.
    std::thread worker([&] {
        CDbDriver::CBusyHold hold(driver);
        held = true;
        while (!release)
            std::this_thread::yield();
        // Set while the hold is still in scope, as its destructor runs after this line. A cancel
        // that really waited for the hold to end must therefore find it true.
        released = true;
    });
    // Without this wait the cancel could run before the worker has the connection, find it free
    // and return at once.
    while (!held)
        std::this_thread::yield();
    EXPECT_TRUE(driver.IsBusy());
    // This thread is about to wait inside CancelQuery, so another thread has to tell the worker to
    // let go.
    std::thread releaser([&] { release = true; });
    EXPECT_TRUE(driver.CancelQuery()); // waits with events on this (the UI) thread
    EXPECT_TRUE(released.load());
    releaser.join();
    worker.join();
    // Checked after the join, when the worker's hold has certainly been destroyed.
    EXPECT_FALSE(driver.IsBusy());
}

TEST(DbDriverBusyHold, UiThreadWaitingForAHoldServesTheHoldersCalls)
{
    CHoldingDriver driver;
    std::atomic<bool> held{false};
    // No atomic is needed: the call writes it on the UI thread, the same thread that reads it
    // below.
    bool servedOnUi = false;
    std::thread worker([&] {
        CDbDriver::CBusyHold hold(driver);
        held = true;
        // A worker that holds the connection and waits for the UI thread.
        platform::SendToUi([&] { servedOnUi = platform::IsUiThread(); });
    });
    while (!held)
        std::this_thread::yield();
    {
        // The worker cannot let go until its call has been served here. Waiting without handling
        // events would leave both threads stuck for good.
        CDbDriver::CBusyHold hold(driver); // must not block the UI thread's events
        // Getting the hold means the worker has finished its call, so the flag must already be
        // set.
        EXPECT_TRUE(servedOnUi);
        EXPECT_TRUE(driver.IsBusy());
    }
    worker.join();
    EXPECT_FALSE(driver.IsBusy());
}

// ---- property list ---------------------------------------------------------

TEST(DbPropertyList, HoldsAtMostOneHundredRows)
{
    CDbPropertyList list;
    // Rows are numbered from 0, so the hundredth is label99 at index 99.
    for (int i = 0; i < CDbPropertyList::MAX_ROWS; ++i)
        ASSERT_TRUE(list.Add("label" + std::to_string(i), "value" + std::to_string(i))) << i;
    EXPECT_EQ(list.m_count, 100);
    // A full list refuses the row and keeps its count, so callers have to check the result to
    // notice a dropped row.
    EXPECT_FALSE(list.Add("extra", "x"));
    EXPECT_EQ(list.m_count, 100);
    EXPECT_EQ(list.m_label[99], "label99");
    EXPECT_EQ(list.m_value[99], "value99");
    list.m_source = "SELECT 1";
    list.m_detail = "a\nb";
    list.Clear();
    EXPECT_EQ(list.m_count, 0);
    // Clear has to empty the texts as well as the count, or old labels, source and detail would
    // remain readable.
    EXPECT_TRUE(list.m_label[0].empty());
    EXPECT_TRUE(list.m_value[99].empty());
    EXPECT_TRUE(list.m_source.empty());
    EXPECT_TRUE(list.m_detail.empty());
    // After Clear the list takes rows again, and an empty value is acceptable.
    EXPECT_TRUE(list.Add("名前", ""));
    EXPECT_EQ(list.m_count, 1);
}

// ---- object kinds ----------------------------------------------------------

std::vector<int> KindsOffered(int dbKind, ObjectKindContext context)
{
    // Collects the kinds in the order offered by asking for position 0, 1, 2 and so on until
    // ObjectKindAt returns false. Positions must have no gaps, since the first refusal ends the
    // list.
    std::vector<int> kinds;
    int kind = 0;
    for (int position = 0; ObjectKindAt(dbKind, position, context, kind); ++position)
        kinds.push_back(kind);
    return kinds;
}

TEST(ObjectKinds, OrderPerDriverAndCondition)
{
    struct Case {
        const char* name;
        int dbKind;
        // As the cases below use it: whether the additional kinds are shown, then the server's
        // major and minor version.
        ObjectKindContext context;
        std::vector<int> expected;
    };
    // PostgreSQL's list depends on the version: 7.2 adds 33, and 7.3 adds 63 and 32 after it. An
    // unknown version, 0.0, gets this base list even with the first flag set.
    const std::vector<int> pgBase = {0, 1, 2, 4, 7, 9, 10, 26, 17, 37, 19, 20, 21, 22, 25};
    // The vector is passed by value, so the base lists stay unchanged for the other cases.
    auto with = [](std::vector<int> v, std::initializer_list<int> more) {
        v.insert(v.end(), more);
        return v;
    };
    const std::vector<int> mysqlBase = {0, 26, 34, 32, 33, 61};
    const std::vector<int> oracleBase = {0, 1, 2, 3, 4, 5, 6, 7, 8, 39, 38, 40, 9, 10,
                                         11, 12, 13, 14, 15, 18, 16, 56, 50, 51, 52, 53, 54, 55};
    const std::vector<Case> cases = {
        {"postgresql 7.1", DBKIND_POSTGRESQL, {false, 7, 1}, pgBase},
        {"postgresql unknown", DBKIND_POSTGRESQL, {true, 0, 0}, pgBase},
        {"postgresql 7.2", DBKIND_POSTGRESQL, {false, 7, 2}, with(pgBase, {33})},
        {"postgresql 7.3", DBKIND_POSTGRESQL, {false, 7, 3}, with(pgBase, {33, 63, 32})},
        {"postgresql 15.0", DBKIND_POSTGRESQL, {false, 15, 0}, with(pgBase, {33, 63, 32})},
        {"mysql hidden", DBKIND_MYSQL, {false, 0, 0}, mysqlBase},
        {"mysql shown", DBKIND_MYSQL, {true, 0, 0}, with(mysqlBase, {27, 28, 29, 30, 31, 60, 4})},
        {"odbc", DBKIND_ODBC, {true, 0, 0}, {0, 2, 3, 36, 35}},
        {"oracle hidden", DBKIND_ORACLE, {false, 0, 0}, oracleBase},
        {"oracle shown", DBKIND_ORACLE, {true, 0, 0},
         with(oracleBase, {41, 32, 58, 59, 48, 49, 57, 42, 47, 43, 46, 44, 45})},
        {"none", DBKIND_NONE, {true, 15, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindsOffered(c.dbKind, c.context), c.expected) << c.name;
    // 6 base kinds plus 7 additional ones make 13; for Oracle below, 28 plus 13 make 41.
    EXPECT_EQ(KindsOffered(DBKIND_MYSQL, {true, 0, 0}).size(), 13u);
    EXPECT_EQ(KindsOffered(DBKIND_ORACLE, {true, 0, 0}).size(), 41u);
    int kind = 5;
    // A refused position leaves the output as it was, so the kind is meaningful only when the
    // result is true.
    EXPECT_FALSE(ObjectKindAt(DBKIND_ODBC, -1, {}, kind));
    EXPECT_EQ(kind, 5);
}

TEST(ObjectKinds, EveryOfferedKindIsNamedAndNoOtherIs)
{
    for (int dbKind : {DBKIND_POSTGRESQL, DBKIND_MYSQL, DBKIND_ODBC, DBKIND_ORACLE}) {
        // Showing the additional kinds and using major version 99, above the 7.3 step, gives the
        // longest list for each driver.
        const std::vector<int> offered = KindsOffered(dbKind, {true, 99, 0});
        // Starting at -1 also checks that a number below the first kind has no name.
        for (int kind = -1; kind < OBJKIND_COUNT; ++kind) {
            const bool isOffered = std::find(offered.begin(), offered.end(), kind) != offered.end();
            // The order and name tables must agree per driver: adding a kind to one and forgetting
            // the other fails here.
            EXPECT_EQ(ObjectKindName(dbKind, kind) != nullptr, isOffered) << dbKind << ":" << kind;
        }
        // These four must not turn up in the list of any of the four drivers.
        for (int never : std::vector<int>{OBJKIND_SERVER, 23, 24, OBJKIND_FAVOURITES})
            EXPECT_EQ(std::count(offered.begin(), offered.end(), never), 0) << dbKind << ":" << never;
    }
    EXPECT_EQ(ObjectKindName(DBKIND_NONE, OBJKIND_TABLE), nullptr);
}

TEST(ObjectKinds, DisplayNamesDifferPerDriver)
{
    struct Case {
        int dbKind;
        int kind;
        const char* name;
    };
    // The same kind can have another caption in each driver, as OBJKIND_PARAMETER has three here,
    // so a name cannot be looked up by kind alone. The two user kinds differ in just the final
    // long vowel mark.
    const Case cases[] = {
        {DBKIND_POSTGRESQL, OBJKIND_TABLE, "テーブル"},
        {DBKIND_POSTGRESQL, OBJKIND_DATABASE, "データベース"},
        {DBKIND_MYSQL, OBJKIND_DATABASE, "DB一覧"},
        {DBKIND_POSTGRESQL, OBJKIND_PARAMETER, "実行時パラメータ"},
        {DBKIND_MYSQL, OBJKIND_PARAMETER, "システム変数"},
        {DBKIND_ORACLE, OBJKIND_PARAMETER, "システムパラメータ"},
        {DBKIND_ODBC, OBJKIND_ALIAS, "テーブル別名/シノニム"},
        {DBKIND_ORACLE, OBJKIND_V_DICTIONARY, "V$ディクショナリ"},
        {DBKIND_ORACLE, OBJKIND_ORACLE_USER, "ユーザ"},
        {DBKIND_POSTGRESQL, OBJKIND_USER, "ユーザー"},
    };
    // EXPECT_STREQ accepts null pointers, so a missing name is reported as a failed case instead
    // of crashing the test.
    for (const Case& c : cases)
        EXPECT_STREQ(ObjectKindName(c.dbKind, c.kind), c.name) << c.dbKind << ":" << c.kind;
}

} // namespace

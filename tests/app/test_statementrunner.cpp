// The engine's body on its own: a fake driver, a recording console and a
// recording grid, and the run-state flags as plain atomics. Nothing of the
// application object or the widgets is involved.
#include "fakedriver.h"
#include "recordingsinks.h"

#include "app/gridrowsink.h"
#include "app/statementrunner.h"
#include "util/viewmessages.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Keeps what the engine hands to the grid, as text: "begin a|b", "rows 2",
// "size 0", "end", "editable 1", "new record row", "show"; and the rows.
class CRecordingGrid : public CGridRowSink {
public:
    // The first name is joined by a space and later ones by a bar, chosen by whether the line is
    // still the bare word "begin". An empty first name still adds its space, so the names "", "a"
    // and "b" give "begin |a|b". The column count stored here sizes the rows that NextRow makes.
    void Begin(const std::vector<std::string>& names) override
    {
        std::string line = "begin";
        for (const std::string& n : names)
            line += (line == "begin" ? " " : "|") + n;
        calls.push_back(line);
        m_columns = names.size();
        rows.clear();
    }
    // Adds a pending row of m_columns empty cells and returns its first cell for the caller to
    // fill. The row's data becomes one extra cell at index m_columns, so the caller must stay
    // below that index. The pointer is taken after push_back because that call may move the cells.
    std::string* NextRow(std::intptr_t data) override
    {
        m_pending.emplace_back(m_columns);
        m_pending.back().push_back(std::to_string(data));
        return m_pending.back().data();
    }
    // A batch is two rows, small enough for a three-row result to show both a full batch and a
    // remainder. The test is for equality, so the caller has to flush before it asks for a third
    // row.
    bool Full() const override { return m_pending.size() == 2; }
    // An empty flush leaves no entry, so a "rows N" entry stands for rows really delivered.
    // Clearing the pending rows also invalidates the pointers NextRow handed out.
    void Flush() override
    {
        if (m_pending.empty())
            return;
        calls.push_back("rows " + std::to_string(m_pending.size()));
        for (auto& r : m_pending)
            rows.push_back(r);
        m_pending.clear();
    }
    void AutoSizeColumn(int col) override { calls.push_back("size " + std::to_string(col)); }
    void End() override { calls.push_back("end"); }
    void SetEditable(bool editable) override { calls.push_back(std::string("editable ") + (editable ? "1" : "0")); }
    void AddNewRecordRow() override { calls.push_back("new record row"); }
    void Show() override { calls.push_back("show"); }

    std::vector<std::string> calls;
    // Each row's cells, then its data.
    std::vector<std::vector<std::string>> rows;

private:
    size_t m_columns = 0;
    std::vector<std::vector<std::string>> m_pending;
};

class StatementRunnerTest : public ::testing::Test {
protected:
    // The context holds addresses of fixture members, so a test can script the driver or raise
    // m_cancel before or during a run and read the outcome afterwards. m_show_grid is read here,
    // so a test must set it before this call.
    CStatementRunner Runner()
    {
        CRunContext context;
        context.driver = &m_driver;
        context.cancel_requested = &m_cancel;
        context.error_pos_valid = &m_error_pos;
        context.has_result = &m_has_result;
        context.console = &m_console;
        context.grid = &m_grid;
        context.show_grid_on_rows = m_show_grid;
        return CStatementRunner(context);
    }
    static CStatementRunner::Request Execute(bool readOnly = false, bool rerun = false)
    {
        CStatementRunner::Request r;
        r.kind = RUNKIND_EXECUTE;
        r.read_only = readOnly;
        r.rerun = rerun;
        return r;
    }
    // The console's texts joined, with every time as "T".
    std::string Console()
    {
        std::string all;
        for (const std::string& t : m_console.Texts())
            all += t;
        // Elapsed times differ between runs. Turning a figure such as "0.001234秒" into "T秒" lets a
        // test compare the whole console text.
        static const std::regex time("[0-9]+\\.[0-9]{6}秒");
        return std::regex_replace(all, time, "T秒");
    }

    CFakeDriver m_driver;
    CRecordingConsole m_console;
    CRecordingGrid m_grid;
    std::atomic<uint8_t> m_cancel{0};
    std::atomic<uint8_t> m_error_pos{0};
    std::atomic<int> m_has_result{0};
    bool m_show_grid = false;
};

TEST_F(StatementRunnerTest, ASelectGoesToTheGridInBatchesWithItsConsoleBlock)
{
    CFakeResult rows = CFakeResult::Rows({"a", "b"}, {{"1", "x"}, {"2", std::nullopt}, {"3", "z"}});
    rows.editable = true;
    m_driver.Script("select", rows);
    m_driver.SetSQL("select a, b from t");
    m_show_grid = true;
    Runner().Run(Execute(), true);

    EXPECT_EQ(Console(), "SQL>\r\nselect a, b from t\r\n\r\nSQLを実行中です...\r\n\r\nSQL応答時間 : T秒\r\n\r\n"
                         "取得データ出力時間 : T秒\r\n\r\n3行が選択されました。\r\n\r\n");
    // Three rows in batches of two arrive as "rows 2" and "rows 1". The nameless leading column
    // makes three columns out of a and b, hence sizes 0 to 2, and sizing waits until the last
    // batch is in.
    EXPECT_EQ(m_grid.calls, (std::vector<std::string>{"editable 1", "begin |a|b", "rows 2", "rows 1", "size 0", "size 1",
                                                      "size 2", "end", "show", "new record row"}));
    ASSERT_EQ(m_grid.rows.size(), 3u);
    EXPECT_EQ(m_grid.rows[1], (std::vector<std::string>{"", "2", "", "2"}));  // NULL as empty text, data 2
    EXPECT_EQ(m_has_result.load(), 1);
    EXPECT_EQ(m_driver.m_cache_row_calls, 3);
    EXPECT_TRUE(m_driver.HasNewRecordRow());
}

// The scripted result says it is editable, so "editable 0" has to come from the request's
// read_only flag.
TEST_F(StatementRunnerTest, AReadOnlyResultIsNeitherEditableNorCached)
{
    CFakeResult rows = CFakeResult::Rows({"a"}, {{"1"}});
    rows.editable = true;
    m_driver.Script("select", rows);
    m_driver.SetSQL("select a from t");
    EXPECT_EQ(Runner().RunStatement(Execute(true)), DBRES_OK);
    EXPECT_EQ(m_grid.calls.front(), "editable 0");
    EXPECT_EQ(m_driver.m_cache_row_calls, 0);
    EXPECT_EQ(m_driver.m_set_column_value_calls, 0);
}

// The row callback raises the flag partway through ten rows, so the fetch is already under way
// when the cancel is seen. The grid must still get its End, and the result flag stays 0.
TEST_F(StatementRunnerTest, ACancelDuringTheFetchEndsTheGridAndLeavesNoResult)
{
    std::vector<CFakeResult::Row> many(10, CFakeResult::Row{"v"});
    m_driver.Script("select", CFakeResult::Rows({"a"}, many));
    m_driver.m_on_row = [this](int row) {
        if (row == 4)
            m_cancel = 1;
    };
    m_driver.SetSQL("select a from t");
    EXPECT_EQ(Runner().RunStatement(Execute()), DBRES_CANCELLED);
    EXPECT_EQ(m_grid.calls.back(), "end");
    EXPECT_EQ(m_has_result.load(), 0);
    EXPECT_NE(Console().find("SQLの実行がキャンセルされました。"), std::string::npos);
}

TEST_F(StatementRunnerTest, AnErrorPositionOnlyForAFirstExecuteOfADriverWithOffsetsTable)
{
    struct Case {
        int kind;
        bool rerun;
        bool offsets;
        uint8_t flag;
    };
    // The first case meets all three conditions and each other case breaks just one, so a wrong
    // flag points at the condition that was mishandled.
    const Case cases[] = {
        {RUNKIND_EXECUTE, false, true, 1},
        {RUNKIND_EXECUTE, true, true, 0},
        {RUNKIND_EXECUTE, false, false, 0},
        {RUNKIND_EXPLAIN, false, true, 0},
    };
    for (const Case& c : cases) {
        CFakeDriver driver;
        driver.m_has_error_offset = c.offsets;
        driver.Script("", CFakeResult::Error("syntax error", 3));
        driver.SetSQL("selec 1");
        // No grid, cancel flag or result flag is assigned here, so the error path has to work
        // without them.
        CRunContext context;
        context.driver = &driver;
        context.error_pos_valid = &m_error_pos;
        context.console = &m_console;
        // The cases share this flag. Without the reset, the 1 left by the first case would still
        // be there for the later ones, which expect 0.
        m_error_pos = 0;
        CStatementRunner::Request r;
        r.kind = c.kind;
        r.rerun = c.rerun;
        EXPECT_EQ(CStatementRunner(context).RunStatement(r), DBRES_ERROR);
        EXPECT_EQ(m_error_pos.load(), c.flag) << c.kind << c.rerun << c.offsets;
    }
    EXPECT_NE(Console().find("SQL実行中に以下のエラーが発生しました。\r\nsyntax error\r\n"), std::string::npos);
}

TEST_F(StatementRunnerTest, ABatchGoesOnAfterAnErrorAndStopsAtACancel)
{
    // "update b" contains both scripted keys; the batch sees an error only if this narrower one
    // answers it.
    m_driver.Script("update b", CFakeResult::Error("no table b"));
    m_driver.Script("update", CFakeResult::Dml(1));
    Runner().RunBatch("update a; update b; ; update c", Execute());
    // The blank piece between two semicolons is not sent, and the recorded statements have no
    // leading blank.
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"update a", "update b", "update c"}));
    EXPECT_NE(Console().find("SQLの一括実行が完了しましたが一つ以上のSQL文の実行時にエラーが発生しています。\r\n\r\n"),
              std::string::npos)
        << Console();

    // A second driver starts with an empty statement list, as m_driver already holds three. The
    // flag is up before the batch begins, so not even the first statement may go out.
    CFakeDriver driver;
    driver.Script("update", CFakeResult::Dml(1));
    CRunContext context;
    context.driver = &driver;
    context.cancel_requested = &m_cancel;
    context.console = &m_console;
    m_cancel = 1;
    CStatementRunner(context).RunBatch("update a; update b", Execute());
    EXPECT_TRUE(driver.Statements().empty());
}

TEST_F(StatementRunnerTest, ABatchEndsAtTheStatementThatLostTheConnection)
{
    CFakeResult gone = CFakeResult::Error("ERROR 2013: Lost connection to server during query");
    // This mark is what separates the case from the ordinary error above, after which the batch
    // went on to "update c".
    gone.loses_connection = true;
    m_driver.Script("update b", gone);
    m_driver.Script("update", CFakeResult::Dml(1));
    Runner().RunBatch("update a; update b; update c; update d", Execute());
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"update a", "update b"}));
    const std::string console = Console();
    const size_t error = console.find("Lost connection");
    // Must hold before the next search: npos + 1 wraps to 0, and that search would then find
    // nothing and pass for the wrong reason.
    ASSERT_NE(error, std::string::npos) << console;
    EXPECT_EQ(console.find("Lost connection", error + 1), std::string::npos) << console; // told once
    EXPECT_NE(console.find("SQLの一括実行が完了しましたが一つ以上のSQL文の実行時にエラーが発生しています。\r\n\r\n"),
              std::string::npos)
        << console;
}

} // namespace

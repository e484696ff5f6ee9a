// A script of many INSERTs through the batch path (the SQL window's run of a script
// file: the engine's worker, every statement echoed into the console log) against
// `PGCLIENTENCODING=SJIS psql -X -q -f SCRIPT` on the same private server.
//
// Starts a server with tests/servers/pg_server.sh, builds the program's frame offscreen
// (profile in a temporary folder), writes a CP932 script of `statements` INSERTs
// (default 10,000; 243,607 make the 20 MB script), then times psql and the batch, each
// into an emptied table. The program reads the script file as psql does, and the
// benchmark holds no copy of it meanwhile, so the peak is the program's. The
// batch's statements are timed as the driver sends them, so the rows a second of
// its first and last tenth compare. Last, a second batch is cancelled 0.3 s in,
// timing the end of the run from the cancel.
//
// With --execute, the script is put into an SQL window, the caret at its end as a
// paste leaves it, and run by its Execute command (Ctrl+E) instead; psql does not run.
// Printed are how long the command kept the UI thread, the longest stall of the
// event loop during the run, the run's time and the peak memory; then the same for a
// one-line statement run after it (the script stays in the history).
//
// usage: bench_batch [statements] [--execute]      (QT_QPA_PLATFORM defaults to offscreen)
#include "bench/benchframe.h"
#include "bench/benchsupport.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/syntaxcoloreditor.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "drivers/sqltracesink.h"
#include "platform/fileaccess.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace bench;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// When each statement went to the server (the driver's trace, on the worker).
class CStatementClock : public CSqlTraceSink {
public:
    explicit CStatementClock(size_t capacity) : m_times(capacity) {}
    void AppendTrace(const std::string&) override
    {
        const size_t i = m_count.fetch_add(1);
        if (i < m_times.size())
            m_times[i] = Clock::now();
    }
    void Reset() { m_count = 0; }
    size_t Count() const { return std::min(m_count.load(), m_times.size()); }
    // Statements a second over [from, to) of the statements sent.
    double Rate(size_t from, size_t to) const
    {
        const double s = std::chrono::duration<double>(m_times[to - 1] - m_times[from]).count();
        return s > 0 ? double(to - 1 - from) / s : 0;
    }

private:
    std::vector<Clock::time_point> m_times;
    std::atomic<size_t> m_count{0};
};

// One batch as the SQL window starts it; `during` is tested while the UI thread waits.
double RunBatch(CMainFrame* frame, CQelView* view, const std::string& scriptPath,
                const std::function<void()>& during = {})
{
    const auto start = Clock::now();
    if (!view->RunScriptFile(scriptPath))
        std::fprintf(stderr, "the script could not be read\n");
    CConsoleLogEdit* log = frame->m_console_bar->m_log;
    platform::WaitWithEvents([&] {
        if (during) during();
        return frame->m_executing.load() == 0 && !view->IsRunning() && !log->HasQueued();
    }, -1, 1);
    const double seconds = Since(start);
    frame->m_cancel_requested = 0;
    return seconds;
}

long Rows(CPostgreSQLDriver& driver)
{
    driver.SetSQL("SELECT count(*) FROM bench_batch");
    if (driver.Execute() != DBRES_OK || driver.FetchNext() != DBRES_OK)
        return -1;
    std::string value;
    driver.GetValue(0, value);
    return std::atol(value.c_str());
}

bool Sql(CPostgreSQLDriver& driver, const char* sql)
{
    driver.SetSQL(sql);
    return driver.Execute() == DBRES_OK;
}

// One Execute command of the window as the keys give it: how long the command kept
// the UI thread, the longest stall of the event loop until the run ended, the run.
struct ExecuteTimes {
    double command = 0, stall = 0, total = 0;
};

ExecuteTimes Execute(CMainFrame* frame, CQelView* view)
{
    ExecuteTimes t;
    const auto start = Clock::now();
    view->OnCommand(IDM_SQL_EXECUTE);
    t.command = Since(start);
    CConsoleLogEdit* log = frame->m_console_bar->m_log;
    auto last = Clock::now();
    platform::WaitWithEvents([&] {
        t.stall = std::max(t.stall, Since(last));
        last = Clock::now();
        return frame->m_executing.load() == 0 && !view->IsRunning() && !log->HasQueued();
    }, -1, 1);
    t.total = Since(start);
    return t;
}

// The script in the window, run by its Execute command; then a one-line statement,
// whose history entry comes on top of the script's.
int RunExecute(CMainFrame* frame, CQelView* view, CPostgreSQLDriver& driver, const std::string& script,
               const std::function<void()>& cleanUp)
{
    view->SetAllText(script);
    // The caret where a paste of the script leaves it.
    view->Editor()->moveCursor(QTextCursor::End);
    Sql(driver, "TRUNCATE bench_batch");
    const long baseKb = SelfPeakKb();
    const ExecuteTimes big = Execute(frame, view);
    const long peak = SelfPeakKb();
    const long rows = Rows(driver);
    view->SetAllText("SELECT 1");
    const ExecuteTimes small = Execute(frame, view);
    cleanUp();
    std::printf("script: %ld bytes, run by Execute\n", long(script.size()));
    std::printf("the command kept the UI thread      : %.3f s\n", big.command);
    std::printf("longest event-loop stall in the run : %.3f s\n", big.stall);
    std::printf("run to its end                      : %.3f s, rows %ld\n", big.total, rows);
    std::printf("peak memory                         : %ld MB (%ld MB before)\n", peak / 1024, baseKb / 1024);
    std::printf("then SELECT 1: command %.3f s, longest stall %.3f s, run to its end %.3f s\n", small.command,
                small.stall, small.total);
    QApplication::exit(0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const long statements = argc > 1 && argv[1][0] != '-' ? std::atol(argv[1]) : 10000;
    const bool execute = std::string(argv[argc - 1]) == "--execute";
    UseOffscreenUnlessSet();
    char profile[] = "/tmp/varnolt-bench-profile-XXXXXX";
    if (!mkdtemp(profile)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", profile, 1);
    setenv("HOME", profile, 1);
    // The frame's start may change the working folder: the stop script by its full path.
    const std::string serverScript = kServerScript;
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;

    const std::string scriptPath = state + "/script.sql";
    size_t scriptBytes = 0;
    {
        std::ofstream file(scriptPath, std::ios::binary);
        for (long i = 1; i <= statements; ++i) {
            const std::string line = "INSERT INTO bench_batch (id, name, note) VALUES (" + std::to_string(i) +
                                     ", '名前" + std::to_string(i) + "', 'メモ：一括実行の行');\n";
            file << line;
            scriptBytes += line.size();
        }
    }

    QApplication app(argc, argv);
    CMainFrame* frame = StartFrame();
    if (!frame)
        return 1;
    frame->resize(1200, 800);
    frame->show();
    CPostgreSQLDriver driver;
    if (!ConnectDriver(driver, server))
        return 1;
    if (!Sql(driver, "CREATE TABLE bench_batch (id integer, name text, note text)"))
        return 1;

    double psqlBest = 1e9;
    long psqlPeak = 0;
    // Execute prints no ratio: psql runs only for the batch.
    for (int i = 0; i < (execute ? 0 : 2); ++i) {
        Sql(driver, "TRUNCATE bench_batch");
        const ChildRun run = RunChild({"psql", "-X", "-q", "-h", server["host"], "-p", server["port"], "-U",
                                       server["user"], "-d", server["db_utf8"], "-f", scriptPath},
                                      {"PGPASSWORD=" + server["password"], "PGCLIENTENCODING=SJIS"});
        if (run.status != 0) {
            std::fprintf(stderr, "psql failed\n");
            return 1;
        }
        psqlBest = std::min(psqlBest, run.seconds);
        psqlPeak = std::max(psqlPeak, run.peakKb);
    }
    const long psqlRows = Rows(driver);

    CDbDriver* previous = theApp.m_current_driver;
    theApp.m_current_driver = &driver;
    auto* view = new CQelView();
    CStatementClock clock(size_t(statements) + 16);
    driver.SetTraceWindow(&clock);
    driver.SetTraceEnabled(true);
    const auto cleanUp = [&] {
        driver.SetTraceWindow(nullptr);
        delete view;
        theApp.m_current_driver = previous;
        driver.Disconnect();
        RunChild({"bash", serverScript, "stop", state}, {}, true);
        std::filesystem::remove_all(state);
        std::filesystem::remove_all(profile);
    };
    if (execute) {
        std::string script;
        platform::ReadFileBytes(scriptPath, script);
        return RunExecute(frame, view, driver, script, cleanUp);
    }
    const long baseKb = SelfPeakKb();
    Sql(driver, "TRUNCATE bench_batch");
    frame->m_console_bar->ClearLog();
    clock.Reset();
    const double batchTime = RunBatch(frame, view, scriptPath);
    const long batchPeak = SelfPeakKb();
    const size_t sent = clock.Count();
    const size_t tenth = std::max<size_t>(2, sent / 10);
    const double firstRate = sent >= 4 ? clock.Rate(0, tenth) : 0;
    const double lastRate = sent >= 4 ? clock.Rate(sent - tenth, sent) : 0;
    const std::string logText = frame->m_console_bar->m_log->GetText();
    const size_t logBytes = logText.size();
    const long logLines = long(std::count(logText.begin(), logText.end(), '\n'));
    driver.SetTraceEnabled(false);
    const long batchRows = Rows(driver);

    // Cancel 0.3 s in: the run must end before the next statement.
    Sql(driver, "TRUNCATE bench_batch");
    frame->m_console_bar->ClearLog();
    Clock::time_point cancelAt;
    bool cancelled = false;
    const auto cancelStart = Clock::now();
    RunBatch(frame, view, scriptPath, [&] {
        if (!cancelled && Since(cancelStart) > 0.3) {
            cancelled = true;
            cancelAt = Clock::now();
            frame->m_cancel_requested = 1;
            driver.CancelQuery();
        }
    });
    const double cancelEnd = cancelled ? Since(cancelAt) : -1;
    const long cancelRows = Rows(driver);
    cleanUp();

    std::printf("script: %ld INSERTs, %.1f MB; log after the batch %.1f MB, %ld lines\n", statements,
                scriptBytes / 1e6, logBytes / 1e6, logLines);
    std::printf("PGCLIENTENCODING=SJIS psql -X -q -f : %.3f s, peak %ld MB, rows %ld\n", psqlBest, psqlPeak / 1024,
                psqlRows);
    std::printf("batch through the engine            : %.3f s, rows %ld\n", batchTime, batchRows);
    std::printf("time ratio batch / psql             : %.2f (target <= 1.2)\n", batchTime / psqlBest);
    std::printf("statements a second, first / last tenth: %.0f / %.0f\n", firstRate, lastRate);
    std::printf("peak memory                         : %ld MB (%ld MB before the batch; script + log %.0f MB)\n",
                batchPeak / 1024, baseKb / 1024, (scriptBytes + logBytes) / 1e6);
    std::printf("cancel 0.3 s in to the end of the run: %.3f s (target <= 0.2), rows left %ld of %ld\n", cancelEnd,
                cancelRows, statements);
    QApplication::exit(0);
    return 0;
}

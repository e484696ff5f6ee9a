// A large result through the execution engine into the console's grid, against psql.
//
// Starts a private server with tests/servers/pg_server.sh, builds the program's frame
// offscreen (profile in a temporary folder), then runs the same 1,000,000 x 10
// generate_series SELECT:
//   - `psql -X -At -c QUERY > /dev/null`, twice, best time and its peak memory;
//   - RunThread on a worker with CPostgreSQLDriver as the current driver, the UI thread
//     waiting with events as the view does, until the grid holds every row; twice.
// Each run's timeline is taken: the first row at the worker (the driver's Execute
// returned), the last row at the worker (the fetch saw the end), every row in the
// grid, and the run complete (sized, drawing again, the engine done). The tail,
// from the last row at the worker to complete, is what the user waits for beyond
// the server. Then it paints the full grid at the top and scrolled to the last row, and cancels a
// second run in the middle of its fetch, timing the end of the run from the cancel.
//
// usage: bench_engine_fetch [rows]      (QT_QPA_PLATFORM defaults to offscreen)
#include "bench/benchframe.h"
#include "bench/benchsupport.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/runengine.h"
#include "app/rungate.h"
#include "controls/gridctrl.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using namespace bench;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long SelfCurrentKb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The processor time of the last RunEngine: the UI thread's (appending rows,
// sizing, emptying the grid of the previous result, waiting) and the worker's.
double g_uiCpu = 0, g_workerCpu = 0;

// The driver with the worker's moments of a run taken: Execute returning with the
// first row, and the FetchNext that reached the end.
class CTimedDriver final : public CPostgreSQLDriver {
public:
    int Execute() override
    {
        const int status = CPostgreSQLDriver::Execute();
        m_first_row = Clock::now();
        m_last_row = {};
        if (IsEOF())
            m_last_row = m_first_row;
        return status;
    }
    int FetchNext() override
    {
        const int status = CPostgreSQLDriver::FetchNext();
        if (IsEOF() || status != DBRES_OK)
            m_last_row = Clock::now();
        return status;
    }
    Clock::time_point m_first_row, m_last_row;
};

// Seconds from the start of a run to each moment (negative: not seen).
struct Timeline {
    double firstRow = -1, lastRow = -1, gridFull = -1, complete = -1;
    double Tail() const { return complete - lastRow; }
};
Timeline g_timeline;

// One run as the view starts it: the gate taken, RunThread on a worker, the UI
// thread waiting with events; `during` is tested while waiting.
double RunEngine(CMainFrame* frame, CQelView* view, CTimedDriver& driver, const std::string& sql,
                 const std::function<void()>& during = {}, long fullRows = -1)
{
    CGridCtrl* grid = frame->m_console_bar->m_grid;
    driver.SetSQL(sql.c_str());
    view->m_run_kind = RUNKIND_EXECUTE;
    frame->m_has_result = 0;
    std::shared_ptr<CRunGate> gate = CRunGate::Take(*frame);
    if (!gate)
        return -1;
    const auto start = Clock::now();
    driver.m_first_row = driver.m_last_row = {};
    Clock::time_point gridFull{};
    bool emptied = false;  // a replaced result's rows are gone first
    const double uiStart = ThreadCpu();
    std::thread worker([view, gate = std::move(gate)]() mutable {
        const double workerStart = ThreadCpu();
        RunThread(view);
        g_workerCpu = ThreadCpu() - workerStart;
        gate.reset();
    });
    platform::WaitWithEvents([&] {
        if (during) during();
        const long inGrid = grid->GetRowCount() - 1;
        emptied = emptied || inGrid < fullRows;
        if (emptied && gridFull == Clock::time_point{} && inGrid >= fullRows)
            gridFull = Clock::now();
        return frame->m_executing.load() == 0;
    }, -1, 1);
    const double seconds = Since(start);
    auto at = [start](Clock::time_point t) {
        return t == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(t - start).count();
    };
    g_timeline = {at(driver.m_first_row), at(driver.m_last_row), at(gridFull), seconds};
    g_uiCpu = ThreadCpu() - uiStart;
    worker.join();
    frame->m_cancel_requested = 0;
    QCoreApplication::processEvents();
    return seconds;
}

// Mean time of one full repaint of the grid's viewport.
double PaintTime(CGridCtrl* grid, int times)
{
    const auto start = Clock::now();
    for (int i = 0; i < times; ++i)
        grid->viewport()->repaint();
    return Since(start) / times;
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char profile[] = "/tmp/varnolt-bench-profile-XXXXXX";
    if (!mkdtemp(profile)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", profile, 1);
    setenv("HOME", profile, 1);
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;
    const std::string query = FetchQuery(rows);

    // psql as users run it (its own client encoding, the database's UTF8), and in
    // SJIS, the encoding the driver asks the server for.
    double psqlBest = 1e9, psqlSjisBest = 1e9;
    long psqlPeak = 0;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};
        if (i % 2)
            env.push_back("PGCLIENTENCODING=SJIS");
        ChildRun run = RunChild({"psql", "-X", "-At", "-h", server["host"], "-p", server["port"], "-U",
                                 server["user"], "-d", server["db_utf8"], "-c", query},
                                env, true);
        if (run.status != 0) {
            std::fprintf(stderr, "psql failed\n");
            return 1;
        }
        double& best = i % 2 ? psqlSjisBest : psqlBest;
        best = std::min(best, run.seconds);
        psqlPeak = std::max(psqlPeak, run.peakKb);
    }
    // psql's own size with no rows, to set its memory for the rows beside the
    // engine's (a window program starts far larger than a terminal one).
    const long psqlRestKb = RunChild({"psql", "-X", "-At", "-h", server["host"], "-p", server["port"], "-U",
                                      server["user"], "-d", server["db_utf8"], "-c", "SELECT 1"},
                                     {"PGPASSWORD=" + server["password"]}, true)
                                .peakKb;

    QApplication app(argc, argv);
    CMainFrame* frame = StartFrame();
    if (!frame)
        return 1;
    CGridCtrl* grid = frame->m_console_bar->m_grid;
    frame->m_console_bar->ShowLog(false);
    frame->m_console_bar->resize(1200, 700);
    frame->m_console_bar->show();
    CTimedDriver driver;
    if (!ConnectDriver(driver, server))
        return 1;
    CDbDriver* previous = theApp.m_current_driver;
    theApp.m_current_driver = &driver;
    auto* view = new CQelView();

    const long baseKb = SelfCurrentKb();
    // The first run fills an empty grid, the second replaces its rows, as a
    // repeated query does.
    double engineBest = 1e9, uiCpu[2] = {}, workerCpu[2] = {};
    Timeline timeline[2];
    for (int i = 0; i < 2; ++i) {
        engineBest = std::min(engineBest, RunEngine(frame, view, driver, query, {}, rows));
        timeline[i] = g_timeline;
        uiCpu[i] = g_uiCpu;
        workerCpu[i] = g_workerCpu;
    }
    const long enginePeak = SelfPeakKb();
    // The engine's own split of the last run, from the console: the driver call and
    // the fetch into the grid.
    const std::string log = frame->m_console_bar->m_log->GetText();
    auto lastTime = [&log](const char* head) {
        const size_t at = log.rfind(head);
        return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + std::strlen(head));
    };
    const double responseTime = lastTime("SQL応答時間 : ");
    const double fetchTime = lastTime("取得データ出力時間 : ");
    const int gridRows = grid->GetRowCount() - 1;
    const bool complete = frame->m_has_result.load() == 1 && gridRows == rows;

    // A full measure of every column again, as the grid sizes a column on request.
    const auto sizingStart = Clock::now();
    for (int c = 0; c < grid->GetColumnCount(); ++c)
        grid->AutoSizeColumn(c);
    const double sizing = Since(sizingStart);

    // Painting: at the top, then scrolled to the last row.
    grid->SetScrollPos32(SB_VERT, 0);
    const double paintTop = PaintTime(grid, 50);
    grid->EnsureVisible(grid->GetRowCount() - 1, 1);
    const int bottomPos = grid->GetScrollPos32(SB_VERT);
    const double paintBottom = PaintTime(grid, 50);

    // Cancel in the middle of the fetch: the flag and the driver's cancel, as the
    // view's cancel does, once half the rows are in the grid.
    Clock::time_point cancelAt;
    bool cancelled = false;
    RunEngine(frame, view, driver, query, [&] {
        if (!cancelled && grid->GetRowCount() > rows / 2) {
            cancelled = true;
            cancelAt = Clock::now();
            frame->m_cancel_requested = 1;
            driver.CancelQuery();
        }
    });
    const double cancelEnd = cancelled ? Since(cancelAt) : -1;
    const bool cancelClean = frame->m_has_result.load() == 0;

    // Cancel while the server is still working on the statement.
    Clock::time_point serverCancelAt;
    bool serverCancelled = false;
    const auto sleepStart = Clock::now();
    RunEngine(frame, view, driver, "SELECT pg_sleep(30)", [&] {
        if (!serverCancelled && Since(sleepStart) > 0.5) {
            serverCancelled = true;
            serverCancelAt = Clock::now();
            frame->m_cancel_requested = 1;
            driver.CancelQuery();
        }
    });
    const double serverCancelEnd = serverCancelled ? Since(serverCancelAt) : -1;

    delete view;
    theApp.m_current_driver = previous;
    driver.Disconnect();
    RunChild({"bash", kServerScript, "stop", state}, {}, true);
    rmdir(state.c_str());
    std::filesystem::remove_all(profile);

    std::printf("rows %ld x 10 columns; grid rows %d, complete: %s\n", rows, gridRows, complete ? "yes" : "NO");
    std::printf("psql -At > /dev/null        : %.3f s, peak %ld MB\n", psqlBest, psqlPeak / 1024);
    std::printf("  the same in SJIS          : %.3f s\n", psqlSjisBest);
    std::printf("engine into the grid        : %.3f s, peak %ld MB (%ld MB before the runs)\n", engineBest,
                enginePeak / 1024, baseKb / 1024);
    std::printf("  driver call / fetch       : %.3f s / %.3f s\n", responseTime, fetchTime);
    std::printf("  a full sizing again       : %.3f s\n", sizing);
    for (int i = 0; i < 2; ++i)
        std::printf("  timeline %-16s: first row %.3f s, last row %.3f s, all in the grid %.3f s, complete %.3f s; "
                    "tail %.3f s\n",
                    i ? "replacing" : "empty grid", timeline[i].firstRow, timeline[i].lastRow, timeline[i].gridFull,
                    timeline[i].complete, timeline[i].Tail());
    std::printf("  processor, UI / worker    : %.3f s / %.3f s into an empty grid, %.3f s / %.3f s replacing it\n",
                uiCpu[0], workerCpu[0], uiCpu[1], workerCpu[1]);
    std::printf("time ratio engine / psql    : %.2f (target <= 0.85); against psql in SJIS %.2f\n",
                engineBest / psqlBest, engineBest / psqlSjisBest);
    std::printf("peak ratio engine / psql    : %.2f (target <= 0.6)\n", double(enginePeak) / double(psqlPeak));
    std::printf("  memory for the rows       : engine %ld MB over its %ld MB before, psql %ld MB over its %ld MB "
                "for SELECT 1: %.2f\n",
                (enginePeak - baseKb) / 1024, baseKb / 1024, (psqlPeak - psqlRestKb) / 1024, psqlRestKb / 1024,
                double(enginePeak - baseKb) / double(std::max(1L, psqlPeak - psqlRestKb)));
    std::printf("paint at the top            : %.3f ms\n", paintTop * 1000);
    std::printf("paint at the last row       : %.3f ms (scroll position %d)\n", paintBottom * 1000, bottomPos);
    std::printf("cancel mid-fetch to the end : %.3f s (target <= 0.2), no result left: %s\n", cancelEnd,
                cancelClean ? "yes" : "NO");
    std::printf("cancel in the server        : %.3f s\n", serverCancelEnd);
    QApplication::exit(0);
    return 0;
}

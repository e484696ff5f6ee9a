// Batches, grid edits and CSV files through the program against psql, on a private
// server (tests/servers/pg_server.sh), with the program's frame built offscreen:
//   - a script of N INSERTs run as a batch (CQelView::StartBatch) against
//     `PGCLIENTENCODING=SJIS psql -X -q -f script`;
//   - N changed rows of the result grid applied (Ctrl+W) against psql running the N
//     equivalent UPDATEs;
//   - the rows x 10 fetch result exported to CSV by the file-output run against
//     `psql -X --csv -c QUERY -o file`, with the peak memory of each;
//   - a CSV file of M records imported against psql running the M INSERTs, with
//     psql's \copy beside it.
//
// usage (from build/): bench/bench_transfer [N=10000] [rows=1000000] [M=100000]
#include "bench/benchframe.h"
#include "bench/benchsupport.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/runengine.h"
#include "controls/gridctrl.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/fileaccess.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace bench;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Bench {
    std::map<std::string, std::string> server;
    CMainFrame* frame = nullptr;
    CQelView* view = nullptr;
    CPostgreSQLDriver* driver = nullptr;

    ChildRun Psql(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server["host"], "-p",
                                         server["port"], "-U", server["user"], "-d", server["db_utf8"]};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunChild(args, {"PGPASSWORD=" + server["password"], "PGCLIENTENCODING=SJIS"}, true);
    }
    bool Run(const std::string& sql)
    {
        driver->SetSQL(sql.c_str());
        return driver->Execute() == DBRES_OK;
    }
    // Waits for the view's worker as the UI thread does; seconds from `start`.
    double Wait(Clock::time_point start)
    {
        platform::WaitWithEvents([this] { return frame->m_executing.load() == 0 && !view->IsRunning(); }, -1, 1);
        const double seconds = Since(start);
        QCoreApplication::processEvents();
        return seconds;
    }
    bool LogHas(const char* text) const
    {
        return frame->m_console_bar->m_log->GetText().find(text) != std::string::npos;
    }
};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 10000;
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    const long m = argc > 3 ? std::atol(argv[3]) : 100000;
    UseOffscreenUnlessSet();
    // The frame may change the working folder: the script's path is fixed first.
    const std::string serverScript = kServerScript;
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    Bench b;
    b.server = StartServerInNewFolder(state);
    if (b.server.empty())
        return 1;
    char profile[] = "/tmp/varnolt-bench-profile-XXXXXX";
    if (!mkdtemp(profile))
        return 1;
    setenv("XDG_CONFIG_HOME", profile, 1);
    setenv("HOME", profile, 1);
    QApplication app(argc, argv);
    b.frame = StartFrame();
    if (!b.frame)
        return 1;
    CPostgreSQLDriver driver;
    if (!ConnectDriver(driver, b.server))
        return 1;
    b.driver = &driver;
    theApp.m_current_driver = &driver;
    b.view = new CQelView();
    const std::string dir = state;

    // ---- a script of n INSERTs ----
    std::string script;
    for (long i = 1; i <= n; ++i)
        script += "INSERT INTO bench_t VALUES (" + std::to_string(i) + ", 'value " + std::to_string(i) + " 表');\r\n";
    Write(dir + "/script.sql", script);
    auto reset = [&] { return b.Run("DROP TABLE IF EXISTS bench_t") && b.Run("CREATE TABLE bench_t (id int PRIMARY KEY, v text)"); };
    double psqlScript = 1e9, batch = 1e9;
    for (int i = 0; i < 2; ++i) {
        reset();
        psqlScript = std::min(psqlScript, b.Psql({"-f", dir + "/script.sql"}).seconds);
        reset();
        b.frame->m_console_bar->ClearLog();
        const auto start = Clock::now();
        b.view->StartBatch(script);
        batch = std::min(batch, b.Wait(start));
    }
    std::printf("batch of %ld INSERTs: psql -f %.3f s, batch %.3f s, ratio %.2f (target <= 1.2)\n", n, psqlScript,
                batch, batch / psqlScript);

    // ---- n changed rows applied ----
    std::string updates;
    for (long i = 1; i <= n; ++i)
        updates += "UPDATE bench_t SET v = 'changed " + std::to_string(i) + "' WHERE id = " + std::to_string(i) + ";\n";
    Write(dir + "/updates.sql", updates);
    const double psqlUpdates = b.Psql({"-f", dir + "/updates.sql"}).seconds;
    driver.SetSQL("SELECT id, v FROM bench_t");
    b.view->m_run_kind = RUNKIND_EXECUTE;
    b.view->StartWorker([&] { RunThread(b.view); });
    b.Wait(Clock::now());
    CGridCtrl* grid = b.frame->m_console_bar->m_grid;
    for (int r = 1; r < grid->GetRowCount(); ++r) {
        grid->SetCellText(r, 2, "applied " + grid->GetCellText(r, 1));
        grid->SetCellText(r, 0, "*");
    }
    const auto applyStart = Clock::now();
    b.view->OnCommand(IDM_SQL_APPLY_EDITS);
    const double apply = b.Wait(applyStart);
    std::printf("apply of %d rows: psql UPDATEs %.3f s, apply %.3f s, ratio %.2f (target <= 1.5)%s\n",
                grid->GetRowCount() - 1, psqlUpdates, apply, apply / psqlUpdates,
                b.LogHas("データの更新が完了しました。") ? "" : "  (NOT COMPLETE)");

    // ---- rows x 10 exported to CSV ----
    const std::string query = FetchQuery(rows);
    const ChildRun psqlCsv = b.Psql({"--csv", "-c", query, "-o", dir + "/psql.csv"});
    const long before = SelfPeakKb();
    driver.SetSQL(query.c_str());
    b.view->m_export_mode = 2;
    b.view->m_export_format = 1;
    b.frame->m_console_bar->ClearLog();
    const auto exportStart = Clock::now();
    b.view->StartExport("", dir + "/export.csv");
    const double exported = b.Wait(exportStart);
    std::printf("export of %ld x 10: psql --csv %.3f s (peak %ld KB), export %.3f s (peak %ld KB, %ld KB before), "
                "ratio %.2f (target <= 1.3)%s\n",
                rows, psqlCsv.seconds, psqlCsv.peakKb, exported, SelfPeakKb(), before, exported / psqlCsv.seconds,
                b.LogHas("ファイル出力実行処理は正常に完了しました。") ? "" : "  (NOT COMPLETE)");

    // ---- m records imported ----
    std::string csv, inserts;
    for (long i = 1; i <= m; ++i) {
        csv += "\"" + std::to_string(i) + "\",\"row " + std::to_string(i) + " ソ\"\r\n";
        inserts += "INSERT INTO bench_i VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + " ソ');\n";
    }
    Write(dir + "/import.csv", csv);
    Write(dir + "/inserts.sql", inserts);
    auto resetImport = [&] { return b.Run("DROP TABLE IF EXISTS bench_i") && b.Run("CREATE TABLE bench_i (id int PRIMARY KEY, v text)"); };
    resetImport();
    const double psqlInserts = b.Psql({"-f", dir + "/inserts.sql"}).seconds;
    resetImport();
    const double psqlCopy = b.Psql({"-c", "\\copy bench_i FROM '" + dir + "/import.csv' CSV"}).seconds;
    resetImport();
    b.frame->m_console_bar->ClearLog();
    const auto importStart = Clock::now();
    b.view->StartImport("bench_i", dir + "/import.csv");
    const double imported = b.Wait(importStart);
    std::printf("import of %ld records: psql INSERTs %.3f s, import %.3f s, ratio %.2f (target <= 1.5); \\copy %.3f s%s\n",
                m, psqlInserts, imported, imported / psqlInserts, psqlCopy,
                b.LogHas("インポート処理が完了しました。") ? "" : "  (NOT COMPLETE)");

    delete b.view;
    theApp.m_current_driver = nullptr;
    driver.Disconnect();
    RunChild({"bash", serverScript, "stop", state}, {}, true);
    return 0;
}

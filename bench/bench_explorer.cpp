// DB explorer folder fetch against psql.
//
// Starts a private server with tests/servers/pg_server.sh, creates `tables` tables
// (default 10,000), then lists them two ways, three runs each, best time kept:
// - `psql -X -At -c QUERY > /dev/null` with the query the driver sends for the
//   table folder (psql's own encoding, and again in SJIS, the driver's), both as a
//   fresh process and inside an open session (the query repeated in one process,
//   timed by psql's \timing);
// - the DB explorer: from expanding the table folder (a fresh, unloaded copy of it
//   after the first run, as refresh makes) until the folder is filled, expanded
//   and the fetch worker has ended, with the tree shown (offscreen).
// Prints the times and the ratios explorer / psql (target <= 2), then stops the server.
//
// usage: bench_explorer [tables]
#include "app/qelapp.h"
#include "bench/benchsupport.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "drivers/sqltracesink.h"
#include "explorers/dbexplorertree.h"
#include "explorers/propertybar.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include <QApplication>

#include <algorithm>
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

// The table folder's query as the driver sends it, read back from its trace.
class CCapture : public CSqlTraceSink {
public:
    void AppendTrace(const std::string& text) override { m_last = text; }
    std::string m_last;
};

} // namespace

int main(int argc, char** argv)
{
    const int tables = argc > 1 ? std::atoi(argv[1]) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;
    auto stop = [&] {
        RunChild({"bash", kServerScript, "stop", state});
        rmdir(state.c_str());
    };

    CPostgreSQLDriver companion;
    if (!ConnectDriver(companion, server)) {
        stop();
        return 1;
    }
    // In chunks: one transaction creating all of them would exceed the server's
    // lock table (max_locks_per_transaction).
    constexpr int kChunk = 500;
    for (int first = 1; first <= tables; first += kChunk) {
        const int last = std::min(tables, first + kChunk - 1);
        const std::string create = "DO $$ BEGIN FOR i IN " + std::to_string(first) + ".." + std::to_string(last) +
                                   " LOOP EXECUTE format('CREATE TABLE bench_t%s (id integer)', i); END LOOP; END $$";
        companion.SetSQL(create.c_str());
        if (companion.Execute() != DBRES_OK) {
            std::fprintf(stderr, "could not create the tables %d..%d\n", first, last);
            stop();
            return 1;
        }
    }

    theApp.m_companion_driver = &companion;
    theApp.m_current_driver = &companion;
    CPropertyBar bar;
    CDbExplorerTree tree;
    tree.SetPropertyBar(&bar);
    tree.resize(300, 600);
    tree.show();
    tree.BuildTree();
    tree.WaitForFetches();

    CCapture capture;
    companion.SetTraceWindow(&capture);
    companion.SetTraceEnabled(true);
    double explorerBest = 1e9;
    int listed = 0;
    for (int run = 0; run < 3; ++run) {
        QTreeWidgetItem* folder = tree.FolderOfKind(OBJKIND_TABLE);
        if (!folder) {
            std::fprintf(stderr, "no table folder\n");
            stop();
            return 1;
        }
        const auto start = Clock::now();
        if (run == 0)
            folder->setExpanded(true);
        else
            tree.RefreshItem(folder);
        platform::WaitWithEvents([&] { return tree.IsKindLoaded(OBJKIND_TABLE) && !tree.IsFetching(); }, 120000, 1);
        explorerBest = std::min(explorerBest, std::chrono::duration<double>(Clock::now() - start).count());
        listed = tree.FolderOfKind(OBJKIND_TABLE)->childCount();
    }
    companion.SetTraceEnabled(false);
    companion.SetTraceWindow(nullptr);
    std::string query = capture.m_last;
    while (!query.empty() && (query.back() == '\n' || query.back() == '\r'))
        query.pop_back();

    // psql in a fresh process (connection and start-up included), and inside an
    // open session as the explorer runs it: one process running the query 1 + kRepeat
    // times with \timing, the best of the repeats as psql itself times them.
    constexpr int kRepeat = 4;
    struct PsqlRun {
        const char* label;
        std::string encoding;
        double fresh = 1e9;
        double session = 1e9;
    };
    const std::string timingOut = state + "/psql-timing.txt";
    PsqlRun psqlRuns[] = {{"psql -At > /dev/null      ", ""}, {"  the same in SJIS        ", "SJIS"}};
    for (PsqlRun& p : psqlRuns) {
        std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};
        if (!p.encoding.empty())
            env.push_back("PGCLIENTENCODING=" + p.encoding);
        const std::vector<std::string> login = {"psql", "-X", "-At", "-h", server["host"], "-p", server["port"],
                                                "-U", server["user"], "-d", server["db_utf8"]};
        std::vector<std::string> fresh = login;
        fresh.insert(fresh.end(), {"-c", query});
        // The session's run writes its rows and psql's "Time: N ms" lines to a file.
        std::string session = "exec";
        for (const std::string& a : login)
            session += " '" + a + "'";
        session += " -c '\\timing on'";
        for (int k = 0; k <= kRepeat; ++k)
            session += " -c \"$Q\"";
        session += " > '" + timingOut + "'";
        std::vector<std::string> sessionEnv = env;
        sessionEnv.push_back("Q=" + query);
        for (int i = 0; i < 3; ++i) {
            const ChildRun once = RunChild(fresh, env);
            const ChildRun many = RunChild({"bash", "-c", session}, sessionEnv);
            if (once.status != 0 || many.status != 0) {
                std::fprintf(stderr, "psql failed\n");
                stop();
                return 1;
            }
            p.fresh = std::min(p.fresh, once.seconds);
            std::ifstream in(timingOut);
            std::string line;
            int seen = 0;
            while (std::getline(in, line))
                if (line.rfind("Time: ", 0) == 0 && seen++ > 0)  // the first run warms the caches
                    p.session = std::min(p.session, std::atof(line.c_str() + 6) / 1000.0);
        }
        std::remove(timingOut.c_str());
    }

    theApp.m_companion_driver = nullptr;
    companion.Disconnect();
    stop();

    std::printf("tables %d, listed by the explorer %d\n", tables, listed);
    std::printf("query: %s\n", query.c_str());
    for (const PsqlRun& p : psqlRuns)
        std::printf("%s: fresh process %.3f s, in an open session %.3f s\n", p.label, p.fresh, p.session);
    std::printf("DB explorer expand->filled: %.3f s\n", explorerBest);
    std::printf("ratio explorer / psql fresh process  : %.2f (target <= 2.00); SJIS %.2f\n",
                explorerBest / psqlRuns[0].fresh, explorerBest / psqlRuns[1].fresh);
    std::printf("ratio explorer / psql in open session: %.2f; SJIS %.2f\n", explorerBest / psqlRuns[0].session,
                explorerBest / psqlRuns[1].session);
    return 0;
}

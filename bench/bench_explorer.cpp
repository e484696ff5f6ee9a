// DB explorer folder fetch against psql.
//
// Starts a private server with tests/servers/pg_server.sh, creates `tables` tables
// (default 10,000), then lists them two ways, three runs each, best time kept:
// - `psql -X -At -c QUERY > /dev/null` with the query the driver sends for the
//   table folder (psql's own encoding, and again in SJIS, the driver's);
// - the DB explorer: from expanding the table folder (a fresh, unloaded copy of it
//   after the first run, as refresh makes) until the folder is filled, expanded
//   and the fetch worker has ended, with the tree shown (offscreen).
// Prints the times and the ratio explorer / psql (target <= 2), then stops the server.
//
// usage: bench_explorer [tables]
#include "app/qelapp.h"
#include "drivers/objkinds.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "drivers/sqltracesink.h"
#include "explorers/dbexplorertree.h"
#include "explorers/propertybar.h"
#include "platform/uicall.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kScript =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/servers/pg_server.sh").string();

// Runs a program with an argument list (no shell); returns its exit status and time.
std::pair<int, double> RunChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int status = -1;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return {status, seconds};
}

std::map<std::string, std::string> ReadEnvFile(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool Connect(CPostgreSQLDriver& driver, std::map<std::string, std::string>& server)
{
    driver.LoadClientLibrary();
    driver.SetDatabaseName(server["db_utf8"].c_str());
    driver.SetPort(server["port"].c_str());
    if (driver.Connect(server["user"].c_str(), server["password"].c_str(), server["host"].c_str()))
        return true;
    std::string error;
    driver.GetErrorMessage(error);
    std::fprintf(stderr, "connect failed: %s\n", error.c_str());
    return false;
}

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

    char tmpl[] = "/tmp/varnolt-bench-XXXXXX";
    const char* state = mkdtemp(tmpl);
    if (!state || RunChild({"bash", kScript, "start", state}, {}).first != 0) {
        std::fprintf(stderr, "could not start the server with %s\n", kScript.c_str());
        return 1;
    }
    auto server = ReadEnvFile(std::string(state) + "/pg_server.env");
    auto stop = [&] {
        RunChild({"bash", kScript, "stop", state}, {});
        rmdir(state);
    };

    CPostgreSQLDriver companion;
    if (!Connect(companion, server)) {
        stop();
        return 1;
    }
    const std::string create = "DO $$ BEGIN FOR i IN 1.." + std::to_string(tables) +
                               " LOOP EXECUTE format('CREATE TABLE bench_t%s (id integer)', i); END LOOP; END $$";
    companion.SetSQL(create.c_str());
    if (companion.Execute() != DBRES_OK) {
        std::fprintf(stderr, "could not create the tables\n");
        stop();
        return 1;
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

    struct PsqlRun {
        const char* label;
        std::string encoding;
        double best = 1e9;
    };
    PsqlRun psqlRuns[] = {{"psql -At > /dev/null      ", ""}, {"  the same in SJIS        ", "SJIS"}};
    for (PsqlRun& p : psqlRuns) {
        std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};
        if (!p.encoding.empty())
            env.push_back("PGCLIENTENCODING=" + p.encoding);
        for (int i = 0; i < 3; ++i) {
            auto [status, seconds] = RunChild({"psql", "-X", "-At", "-h", server["host"], "-p", server["port"], "-U",
                                               server["user"], "-d", server["db_utf8"], "-c", query},
                                              env);
            if (status != 0) {
                std::fprintf(stderr, "psql failed\n");
                stop();
                return 1;
            }
            p.best = std::min(p.best, seconds);
        }
    }

    theApp.m_companion_driver = nullptr;
    companion.Disconnect();
    stop();

    std::printf("tables %d, listed by the explorer %d\n", tables, listed);
    std::printf("query: %s\n", query.c_str());
    for (const PsqlRun& p : psqlRuns)
        std::printf("%s: %.3f s\n", p.label, p.best);
    std::printf("DB explorer expand->filled: %.3f s\n", explorerBest);
    std::printf("ratio explorer / psql     : %.2f (target <= 2.00)\n", explorerBest / psqlRuns[0].best);
    std::printf("ratio explorer / psql SJIS: %.2f\n", explorerBest / psqlRuns[1].best);
    return 0;
}

// Fetch speed of CPostgreSQLDriver against psql.
//
// Starts a private server with tests/servers/pg_server.sh, then reads 1,000,000 rows of
// 10 columns (generate_series) twice: with `psql -At -c QUERY > /dev/null`, and
// through the driver as the execution engine does (Execute, then GetValue for every
// cell and FetchNext). psql runs in its own client encoding and again in SJIS, the
// driver's. Each runs three times; the best time counts. Prints the times, the ratios
// and the peak memory of each, then stops the server.
//
// usage: bench_pg_fetch [rows]
#include "bench/benchsupport.h"
#include "drivers/postgresql/postgresqldriver.h"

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

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;

    const std::string query = FetchQuery(rows);

    // psql, the tool users would pick: whole result read, printed unaligned to /dev/null;
    // once in its own client encoding (the database's UTF8) and once in SJIS, which is
    // the encoding the driver asks for and makes the server convert every value.
    struct PsqlRun {
        const char* label;
        std::string encoding;
        double best = 1e9;
        long peakKb = 0;
    };
    PsqlRun psqlRuns[] = {{"psql -At > /dev/null      ", ""},
                          {"  the same in SJIS        ", "SJIS"}};
    for (PsqlRun& p : psqlRuns) {
        std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};
        if (!p.encoding.empty())
            env.push_back("PGCLIENTENCODING=" + p.encoding);
        for (int i = 0; i < 3; ++i) {
            ChildRun run = RunChild({"psql", "-X", "-At", "-h", server["host"], "-p", server["port"],
                                     "-U", server["user"], "-d", server["db_utf8"], "-c", query},
                                    env, true);
            if (run.status != 0) {
                std::fprintf(stderr, "psql failed\n");
                return 1;
            }
            p.best = std::min(p.best, run.seconds);
            p.peakKb = std::max(p.peakKb, run.peakKb);
        }
    }

    // The driver: connect, run, read every cell as text, disconnect.
    double driverBest = 1e9;
    double fetchBest = 1e9;
    long cells = 0;
    size_t bytes = 0;
    const long basePeak = SelfPeakKb();
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        CPostgreSQLDriver driver;
        if (!ConnectDriver(driver, server))
            return 1;
        const auto fetchStart = Clock::now();
        if (!ReadEveryCell(driver, query, cells, bytes))
            return 1;
        const auto fetchEnd = Clock::now();
        driver.Disconnect();
        driverBest = std::min(driverBest, std::chrono::duration<double>(Clock::now() - start).count());
        fetchBest = std::min(fetchBest, std::chrono::duration<double>(fetchEnd - fetchStart).count());
    }
    const long driverPeak = SelfPeakKb();

    RunChild({"bash", kServerScript, "stop", state}, {}, true);
    rmdir(state.c_str());

    std::printf("rows %ld x 10 columns (%ld cells, %zu bytes of text)\n", rows, cells, bytes);
    for (const PsqlRun& p : psqlRuns)
        std::printf("%s: %.3f s, peak %ld MB\n", p.label, p.best, p.peakKb / 1024);
    std::printf("CPostgreSQLDriver (total) : %.3f s, peak %ld MB (process before: %ld MB)\n",
                driverBest, driverPeak / 1024, basePeak / 1024);
    std::printf("  of which Execute+fetch  : %.3f s\n", fetchBest);
    std::printf("ratio driver / psql       : %.2f (target <= 0.85)\n", driverBest / psqlRuns[0].best);
    std::printf("peak ratio driver / psql  : %.2f (target <= 0.6)\n", double(driverPeak) / double(psqlRuns[0].peakKb));
    std::printf("ratio driver / psql SJIS  : %.2f\n", driverBest / psqlRuns[1].best);
    return 0;
}

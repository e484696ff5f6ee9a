// Fetch speed of CODBCDriver against unixODBC's isql, both through psqlODBC.
//
// Starts a private PostgreSQL server with tests/servers/pg_server.sh, writes a data
// source for it (psqlODBC, client encoding SJIS as the tests' source has) into
// odbcinst.ini/odbc.ini of a folder of its own, then reads `rows` (default 1,000,000)
// rows of 3 columns (generate_series) with `isql -b -d, DSN user password` (the
// statement on its standard input, its output to /dev/null) and through the driver
// as the execution engine reads a result (Execute, GetValue for every cell,
// FetchNext). Each runs three times; the best time counts. Prints the times, the
// ratio and the peak memory of each, then stops the server.
//
// usage: bench_odbc_fetch [rows]
#include "bench/benchsupport.h"
#include "drivers/odbc/odbcdriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace bench;

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string folder = MakeStateFolder();
    if (folder.empty())
        return 1;
    const char* state = folder.c_str();
    const ServerStop serverStop{kServerScript, folder};
    auto server = StartServer(state);
    if (server.empty())
        return 1;
    std::ofstream(folder + "/odbcinst.ini") << "[psqlODBC]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
    std::ofstream(folder + "/odbc.ini") << "[varnolt_bench]\nDriver=psqlODBC\nServername=" << server["host"]
                                        << "\nPort=" << server["port"] << "\nDatabase=" << server["db_utf8"]
                                        << "\nConnSettings=set client_encoding to 'SJIS'\n";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    const std::string query = "SELECT g, 'text ' || g, g::numeric / 3 FROM generate_series(1, " +
                              std::to_string(rows) + ") g";
    const std::string input = folder + "/query.sql";
    std::ofstream(input) << query << "\n";

    double isqlBest = 1e9;
    long isqlPeak = 0;
    for (int i = 0; i < 3; ++i) {
        const ChildRun run = RunChild({"bash", "-c", "exec isql -b -d, varnolt_bench \"$0\" \"$1\" < \"$2\"",
                                       server["user"], server["password"], input},
                                      {}, true);
        if (run.status != 0) {
            std::fprintf(stderr, "isql failed\n");
            return 1;
        }
        isqlBest = std::min(isqlBest, run.seconds);
        isqlPeak = std::max(isqlPeak, run.peakKb);
    }

    double driverBest = 1e9;
    long cells = 0;
    size_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        CODBCDriver driver;
        if (!LogIn(driver, server["user"], server["password"], "varnolt_bench"))
            return 1;
        if (!ReadEveryCell(driver, query, cells, bytes))
            return 1;
        driver.Disconnect();
        driverBest = std::min(driverBest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    const long driverPeak = SelfPeakKb();

    RunChild({"bash", kServerScript, "stop", state}, {}, true);
    for (const char* name : {"/odbcinst.ini", "/odbc.ini", "/query.sql"})
        std::remove((folder + name).c_str());
    rmdir(state);

    std::printf("rows %ld x 3 columns (%ld cells, %zu bytes of text)\n", rows, cells, bytes);
    std::printf("isql -b -d,       : %.3f s, peak %ld MB\n", isqlBest, isqlPeak / 1024);
    std::printf("CODBCDriver       : %.3f s, peak %ld MB (the whole process)\n", driverBest, driverPeak / 1024);
    std::printf("ratio driver/isql : %.2f (target <= 1.00)\n", driverBest / isqlBest);
    return 0;
}

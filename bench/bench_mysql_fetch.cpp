// Fetch and catalogue speed of CMySQLDriver against the mariadb client.
//
// Starts a private server with tests/servers/mariadb_server.sh, then
// 1. reads `rows` (default 1,000,000) rows of 10 columns (the sequence engine) with
//    `mariadb -B -N --quick -e QUERY > /dev/null`, in the client's own character set
//    and again in cp932, the driver's, and through the driver as the execution engine
//    reads a result (Execute, GetValue for every cell, FetchNext);
// 2. creates `tables` (default 10,000) tables and lists them with
//    `mariadb -B -N -e "SHOW TABLES"` and through the driver's table list.
// Each runs three times; the best time counts. Prints the times, the ratios and the
// peak memory of each, then stops the server.
//
// usage: bench_mysql_fetch [rows [tables]]
#include "bench/benchsupport.h"
#include "drivers/mysql/mysqldriver.h"
#include "util/objkinds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace bench;
using Login = std::map<std::string, std::string>;

std::string Query(long rows)
{
    return "SELECT seq, seq + 1, seq * 2, CONCAT('text ', seq), MD5(seq), seq % 7, seq / 3, seq > " +
           std::to_string(rows / 2) + ", 'fixed width value', DATE '2024-01-01' + INTERVAL (seq % 365) DAY "
           "FROM seq_1_to_" + std::to_string(rows);
}

std::vector<std::string> Client(const Login& login, const std::string& db, std::vector<std::string> more)
{
    std::vector<std::string> args = {"mariadb", "--no-defaults", "-S", login.at("socket"), "-u", login.at("user"),
                                     db};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Best {
    double seconds = 1e9;
    long peakKb = 0;
    void Add(const ChildRun& run)
    {
        seconds = std::min(seconds, run.seconds);
        peakKb = std::max(peakKb, run.peakKb);
    }
};

bool Connect(CMySQLDriver& driver, const Login& login, const std::string& db)
{
    driver.SetDatabaseName(db.c_str());
    driver.SetUnixSocket(login.at("socket").c_str());
    return LogIn(driver, login.at("user"), login.at("password"), "localhost");
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long tables = argc > 2 ? std::atol(argv[2]) : 10000;
    const std::string folder = MakeStateFolder();
    if (folder.empty())
        return 1;
    const char* state = folder.c_str();
    const ServerStop serverStop{kMariaDbServerScript, folder};
    const Login login = StartServer(state, kMariaDbServerScript, "mariadb_server.env");
    if (login.empty())
        return 1;
    const std::vector<std::string> env = {"MYSQL_PWD=" + login.at("password")};
    const std::string db = login.at("db_utf8");
    const std::string query = Query(rows);

    // 1. The rows.
    Best client, clientCp932;
    for (int i = 0; i < 3; ++i) {
        client.Add(RunChild(Client(login, db, {"-B", "-N", "--quick", "-e", query}), env, true));
        clientCp932.Add(RunChild(
            Client(login, db, {"--default-character-set=cp932", "-B", "-N", "--quick", "-e", query}), env, true));
    }
    double driverBest = 1e9;
    long cells = 0;
    size_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        CMySQLDriver driver;
        if (!Connect(driver, login, db))
            return 1;
        if (!ReadEveryCell(driver, query, cells, bytes))
            return 1;
        driver.Disconnect();
        driverBest = std::min(driverBest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    const long driverPeak = SelfPeakKb();

    // 2. The tables, made by the client from one script.
    const std::string listDb = "varnolt_cp932";
    const std::string script = std::string(state) + "/tables.sql";
    {
        std::ofstream out(script);
        for (long t = 0; t < tables; ++t)
            out << "CREATE TABLE bench_t" << t << " (id INT) ENGINE=MyISAM;\n";
    }
    const auto made = Clock::now();
    if (RunChild({"bash", "-c", "exec mariadb --no-defaults -S \"$0\" -u \"$1\" \"$2\" < \"$3\"", login.at("socket"),
                  login.at("user"), listDb, script},
                 env, true)
            .status != 0) {
        std::fprintf(stderr, "could not create the tables\n");
        return 1;
    }
    const double makeSeconds = std::chrono::duration<double>(Clock::now() - made).count();
    Best show;
    for (int i = 0; i < 3; ++i)
        show.Add(RunChild(Client(login, listDb, {"-B", "-N", "-e", "SHOW TABLES"}), env, true));
    double listBest = 1e9;
    long listed = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        CMySQLDriver driver;
        if (!Connect(driver, login, listDb))
            return 1;
        driver.SelectObjectKind(OBJKIND_TABLE);
        std::string name;
        listed = 0;
        while (driver.NextObjectName(name) == DBRES_OK)
            ++listed;
        driver.Disconnect();
        listBest = std::min(listBest, std::chrono::duration<double>(Clock::now() - start).count());
    }

    RunChild({"bash", kMariaDbServerScript, "stop", state}, {}, true);
    std::remove(script.c_str());
    rmdir(state);

    std::printf("rows %ld x 10 columns (%ld cells, %zu bytes of text)\n", rows, cells, bytes);
    std::printf("mariadb -B -N --quick        : %.3f s, peak %ld MB\n", client.seconds, client.peakKb / 1024);
    std::printf("  the same in cp932          : %.3f s, peak %ld MB\n", clientCp932.seconds,
                clientCp932.peakKb / 1024);
    std::printf("CMySQLDriver                 : %.3f s, peak %ld MB (the whole process)\n", driverBest,
                driverPeak / 1024);
    std::printf("ratio driver / client        : %.2f (target <= 1.20)\n", driverBest / client.seconds);
    std::printf("ratio driver / client cp932  : %.2f\n", driverBest / clientCp932.seconds);
    std::printf("tables %ld (made in %.1f s), listed %ld\n", tables, makeSeconds, listed);
    std::printf("mariadb -e \"SHOW TABLES\"     : %.3f s\n", show.seconds);
    std::printf("CMySQLDriver table list      : %.3f s\n", listBest);
    std::printf("ratio list / client          : %.2f (target <= 1.50)\n", listBest / show.seconds);
    return 0;
}

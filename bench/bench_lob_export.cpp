// Saving a large object to a file: CPostgreSQLDriver against psql's \lo_export.
//
// Starts a private server with tests/servers/pg_server.sh, uploads a file of
// random bytes (100 MB by default) once through the driver, then saves the object
// three times each way: `psql -c '\lo_export OID FILE'` and the driver's
// ExportLargeObject (connect, save through the replace-on-success writer,
// disconnect). The best time of each counts. Prints the times, the ratio and the
// upload's time next to psql's \lo_import, then stops the server.
//
// usage: bench_lob_export [megabytes]
#include "bench/benchsupport.h"
#include "drivers/postgresql/postgresqldriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace bench;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;
    const std::string folder = state + "/files";
    std::filesystem::create_directory(folder);
    const std::string source = folder + "/source.bin";
    {
        std::mt19937_64 random(42);
        std::ofstream out(source, std::ios::binary);
        std::vector<uint64_t> block(8192);
        for (long written = 0; written < megabytes * 1024 * 1024; written += long(block.size() * 8)) {
            for (uint64_t& v : block)
                v = random();
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
    }
    const std::vector<std::string> psqlBase = {"psql", "-X", "-q", "-h", server["host"], "-p", server["port"],
                                               "-U", server["user"], "-d", server["db_utf8"]};
    const std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};

    // The upload, once each way (psql's object is unlinked again).
    auto start = Clock::now();
    std::vector<std::string> args = psqlBase;
    args.insert(args.end(), {"-c", "\\lo_import " + source});
    if (RunChild(args, env, true).status != 0) {
        std::fprintf(stderr, "psql \\lo_import failed\n");
        return 1;
    }
    const double psqlImport = Seconds(start);

    CPostgreSQLDriver driver;
    if (!ConnectDriver(driver, server))
        return 1;
    std::string name;
    start = Clock::now();
    if (driver.ImportLargeObject(source.c_str(), name, nullptr) != DBRES_OK) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    const double driverImport = Seconds(start);
    driver.Disconnect();

    double psqlBest = 1e9;
    double driverBest = 1e9;
    const std::string target = folder + "/saved.bin";
    for (int i = 0; i < 3; ++i) {
        args = psqlBase;
        args.insert(args.end(), {"-c", "\\lo_export " + name + " " + target});
        ChildRun run = RunChild(args, env, true);
        if (run.status != 0) {
            std::fprintf(stderr, "psql \\lo_export failed\n");
            return 1;
        }
        psqlBest = std::min(psqlBest, run.seconds);

        start = Clock::now();
        CPostgreSQLDriver saver;
        if (!ConnectDriver(saver, server))
            return 1;
        bool isText = false;
        if (saver.ExportLargeObject(name.c_str(), target.c_str(), nullptr, isText) != DBRES_OK) {
            std::fprintf(stderr, "export failed\n");
            return 1;
        }
        saver.Disconnect();
        driverBest = std::min(driverBest, Seconds(start));
    }
    const bool same = std::filesystem::file_size(target) == std::filesystem::file_size(source);

    RunChild({"bash", kServerScript, "stop", state}, {}, true);
    std::filesystem::remove_all(state);

    std::printf("large object of %ld MB (random bytes)%s\n", megabytes, same ? "" : " SIZE MISMATCH");
    std::printf("save: psql \\lo_export     : %.3f s\n", psqlBest);
    std::printf("save: CPostgreSQLDriver    : %.3f s\n", driverBest);
    std::printf("ratio driver / psql        : %.2f (target <= 1.20)\n", driverBest / psqlBest);
    std::printf("upload: psql \\lo_import    : %.3f s, CPostgreSQLDriver: %.3f s\n", psqlImport, driverImport);
    return same ? 0 : 1;
}

// What the benchmark programs share: running a child program (no shell) with its
// time and peak memory, the private server script and its login file, and this
// process's own peak memory.
#pragma once

#include "util/dbkinds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// tests/servers/pg_server.sh of this source tree, by its absolute path, so the
// benchmarks start and stop servers from any folder.
inline const std::string kServerScript = std::string(VARNOLT_SOURCE_DIR) + "/tests/servers/pg_server.sh";

struct ChildRun {
    int status = -1;
    double seconds = 0;
    long peakKb = 0;
};

// The high-water mark of a running process's resident memory (VmHWM), 0 when
// it is gone.
inline long ProcessPeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Runs a program with an argument list and extra environment entries; its
// standard output goes to /dev/null when `quiet`.
inline ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                         bool quiet = true)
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
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        // The child's own peak is read from its status while it runs: its
        // ru_maxrss would be at least this process's, whose memory it shared
        // until its exec.
        while (waitpid(pid, &run.status, WNOHANG) == 0) {
            run.peakKb = std::max(run.peakKb, ProcessPeakKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// key=value lines of the server's login file.
inline std::map<std::string, std::string> ReadEnvFile(const std::string& path)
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

// A new folder for a benchmark's server and files (/tmp/varnolt-bench-XXXXXX); empty,
// said on stderr, when it cannot be made.
inline std::string MakeStateFolder()
{
    char tmpl[] = "/tmp/varnolt-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return std::string();
    }
    return tmpl;
}

// tests/servers/mariadb_server.sh of this source tree, by its absolute path.
inline const std::string kMariaDbServerScript = std::string(VARNOLT_SOURCE_DIR) + "/tests/servers/mariadb_server.sh";

// Stops the server of a state folder when the benchmark leaves the scope, on every
// path out of it, so one that gives up half-way leaves no server running. Stopping
// a server already stopped does nothing.
struct ServerStop {
    const std::string& script;
    const std::string& state;
    ~ServerStop()
    {
        if (!state.empty())
            RunChild({"bash", script, "stop", state}, {}, true);
    }
};

// Starts a private server in `state` with a test script (the PostgreSQL one unless
// told), whose login file is `envFile` in `state`; its login (empty, with a message
// on stderr, when it could not start).
inline std::map<std::string, std::string> StartServer(const char* state, const std::string& script = kServerScript,
                                                      const char* envFile = "pg_server.env")
{
    if (!state || RunChild({"bash", script, "start", state}, {}, true).status != 0) {
        std::fprintf(stderr, "could not start the server with %s\n", script.c_str());
        return {};
    }
    return ReadEnvFile(std::string(state) + "/" + envFile);
}

// Loads the driver's client library and logs it in with the parameters it was
// given; a failure is said on stderr. Every benchmark connects through here.
template <typename Driver>
bool LogIn(Driver& driver, const std::string& user, const std::string& password, const std::string& server)
{
    driver.LoadClientLibrary();
    if (driver.Connect(user.c_str(), password.c_str(), server.c_str()))
        return true;
    std::string error;
    driver.GetErrorMessage(error);
    std::fprintf(stderr, "connect failed: %s\n", error.c_str());
    return false;
}

// Logs a driver in to the benchmark server's UTF8 database.
template <typename Driver>
bool ConnectDriver(Driver& driver, std::map<std::string, std::string>& server)
{
    driver.SetDatabaseName(server["db_utf8"].c_str());
    driver.SetPort(server["port"].c_str());
    return LogIn(driver, server["user"], server["password"], server["host"]);
}

// A private server in a new folder under /tmp (its path into `state`); its login, or
// empty after a message on stderr.
inline std::map<std::string, std::string> StartServerInNewFolder(std::string& state)
{
    state = MakeStateFolder();
    if (state.empty())
        return {};
    return StartServer(state.c_str());
}

// The result the fetch benchmarks read: `rows` x 10 columns of mixed types, the same
// statement for psql and for the program, so their times compare.
inline std::string FetchQuery(long rows)
{
    return "SELECT g, g + 1, g * 2, 'text ' || g, md5(g::text), g % 7, g::numeric / 3, "
           "g > " + std::to_string(rows / 2) + ", 'fixed width value', DATE '2024-01-01' + (g % 365) "
           "FROM generate_series(1, " + std::to_string(rows) + ") g";
}

// Widget benchmarks draw off-screen unless a platform was asked for.
inline void UseOffscreenUnlessSet()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Runs `sql` on a connected driver and reads every cell as the execution engine
// reads a result (GetValue for each, then FetchNext); false, said on stderr, when
// the statement fails. `cells` and `bytes` count what was read.
template <typename Driver>
bool ReadEveryCell(Driver& driver, const std::string& sql, long& cells, size_t& bytes)
{
    driver.SetSQL(sql.c_str());
    if (driver.Execute() != DBRES_OK) {
        std::string error;
        driver.GetErrorMessage(error);
        std::fprintf(stderr, "execute failed: %s\n", error.c_str());
        return false;
    }
    const int columns = driver.GetColumnCount();
    std::string value;
    cells = 0;
    bytes = 0;
    while (!driver.IsEOF()) {
        for (int c = 0; c < columns; ++c) {
            driver.GetValue(c, value);
            bytes += value.size();
            ++cells;
        }
        driver.FetchNext();
    }
    return true;
}

inline long SelfPeakKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace bench

// A database server of one test's own, started and stopped by the test through the
// tests/servers/ script, for tests that take the server down under a connection (the
// shared servers must stay up for the tests running beside them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pgtestserver.h"

class CPrivateServer {
public:
    // script: "pg_server.sh" or "mariadb_server.sh"; envFile: the login file it writes.
    CPrivateServer(const char* script, const char* envFile) : m_script(script), m_env_file(envFile) {}
    ~CPrivateServer() { Stop(); }
    CPrivateServer(const CPrivateServer&) = delete;
    CPrivateServer& operator=(const CPrivateServer&) = delete;

    // Starts a new server; false (with a failure) when the script fails.
    bool Start()
    {
        Stop();
        char folder[] = "/tmp/varnolt-private.XXXXXX";
        if (!mkdtemp(folder)) {
            ADD_FAILURE() << "cannot make a folder for the private server";
            return false;
        }
        m_state = folder;
        if (!RunScript("start"))
            return false;
        server = PgServer();
        return ReadServerFile(server, "", (m_state + "/" + m_env_file).c_str(), m_script);
    }

    // Stops the server (its connections end) and removes it.
    void Stop()
    {
        if (m_state.empty())
            return;
        RunScript("stop");
        std::error_code ignored;
        std::filesystem::remove_all(m_state, ignored);
        m_state.clear();
    }

    PgServer server;

private:
    bool RunScript(const char* action)
    {
        const std::string command = std::string("bash '") + VARNOLT_SOURCE_DIR + "/tests/servers/" + m_script + "' " +
                                    action + " '" + m_state + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << command << " failed";
            return false;
        }
        return true;
    }

    const char* m_script;
    const char* m_env_file;
    std::string m_state;
};

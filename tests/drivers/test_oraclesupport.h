// What the Oracle driver tests share: a fresh stand-in database per test and the
// stand-in's call log, which stands for what the server was sent.
#pragma once

#include "standins/ora7/ora7control.h"

#include <string>

#include <stdlib.h>

namespace oratest {

// A new database file of the given profile ("7.3" or "8.1") with ADMIN/secret.
inline std::string NewDatabase(const char* profile = "8.1")
{
    char tmpl[] = "/tmp/varnolt-ora-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    const std::string path = std::string(dir ? dir : "/tmp") + "/db.ora7";
    ora7ctl_create_database(path.c_str(), profile, "ADMIN", "secret");
    return path;
}

inline std::string CallLog()
{
    std::string log(static_cast<size_t>(ora7ctl_call_log(nullptr, 0)) + 1, '\0');
    ora7ctl_call_log(log.data(), static_cast<int>(log.size()));
    log.resize(log.size() - 1);
    return log;
}

inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

} // namespace oratest

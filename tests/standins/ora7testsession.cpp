/*
 * Puts one logon and one cursor of the call library behind helpers that take SQL text and give
 * back codes or strings. Logon opens both, and it must succeed before Run or Query parses into the
 * shared cursor, where a new statement replaces the previous one. One goes through Query and folds
 * its outcome into a single string. The destructor closes the cursor first and then logs off.
 */
#include "ora7testsession.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::string COra7TestSession::NewDatabase(const char* profile)
{
    char tmpl[] = "/tmp/varnolt-ora7-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    const std::string path = std::string(dir ? dir : "/tmp") + "/db.ora7";
    ora7ctl_create_database(path.c_str(), profile, "ADMIN", "secret");
    return path;
}

COra7TestSession::~COra7TestSession()
{
    // False when the logon failed or a test has logged off by itself and cleared the flag.
    if (logged) {
        oclose(&cda);
        ologof(&lda);
    }
}

int COra7TestSession::Logon(const std::string& path, const char* user, const char* password)
{
    int rc = olog(&lda, &hda, user, -1, password, -1, path.c_str(), -1, 0);
    if (rc) {
        return rc;
    }
    // Set before oopen, so a logon whose cursor fails to open is still released.
    logged = true;
    return oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1);
}

int COra7TestSession::Run(const std::string& sql)
{
    int rc = oparse(&cda, sql.c_str(), -1, 0, 2);
    return rc ? rc : oexec(&cda);
}

int COra7TestSession::Query(const std::string& sql, std::vector<std::vector<std::string>>& rows)
{
    int rc = oparse(&cda, sql.c_str(), -1, 0, 2);
    if (rc) {
        return rc;
    }
    std::vector<std::vector<char>> bufs;
    std::vector<int16_t> ind(256);
    for (int pos = 1;; ++pos) {
        int32_t size = 0, disp = 0, nameLen = 64;
        int16_t type = 0, prec = 0, scale = 0, nullable = 0;
        char name[64];
        // Describes positions from 1 until one lies past the select list: two columns end the loop
        // at pos 3.
        rc = odescr(&cda, pos, &size, &type, name, &nameLen, &disp, &prec, &scale, &nullable);
        if (rc == ORA7_NOT_IN_SELECT_LIST) {
            break;
        }
        if (rc) {
            return rc;
        }
        bufs.emplace_back(4001);
    }
    for (size_t i = 0; i < bufs.size(); ++i) {
        rc = odefin(&cda, static_cast<int>(i + 1), bufs[i].data(), 4001, ORA7_EXT_STRING, -1, &ind[i], nullptr, -1,
                    -1, nullptr, nullptr);
        if (rc) {
            return rc;
        }
    }
    rc = oexec(&cda);
    if (rc) {
        return rc;
    }
    while ((rc = ofetch(&cda)) == 0) {
        std::vector<std::string> row;
        for (size_t i = 0; i < bufs.size(); ++i) {
            // A negative indicator marks NULL, and the buffer is then not read.
            row.push_back(ind[i] < 0 ? "<null>" : std::string(bufs[i].data()));
        }
        rows.push_back(row);
    }
    return rc;
}

std::string COra7TestSession::One(const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    const int rc = Query(sql, rows);
    if (rc != ORA7_NO_DATA) {
        return "ORA-" + std::to_string(rc);
    }
    // Marks a query that worked but found no row.
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

std::string COra7TestSession::Message(int code)
{
    char buf[512];
    oerhms(&lda, static_cast<int16_t>(code), buf, sizeof buf);
    return buf;
}

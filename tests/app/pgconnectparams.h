// The connect parameters of the test PostgreSQL server's UTF8 database, logged in as
// its test user, for tests that connect the workspace's window itself.
#pragma once

#include "app/connectparams.h"
#include "pgtestserver.h"
#include "util/dbkinds.h"

inline CConnectParams PgConnectParams(const PgServer& server)
{
    CConnectParams p;
    p.m_dbms = DBKIND_POSTGRESQL;
    p.m_server = server["host"];
    p.m_portno = server["port"];
    p.m_dbname = server["db_utf8"];
    p.m_user = server["user"];
    p.m_passwd = server["password"];
    return p;
}

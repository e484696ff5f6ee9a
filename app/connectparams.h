// A connection request: filled by the connect dialog or the command line, read by
// CMainFrame::Connect, which hands each field to its driver setter. An empty text
// means "not given": the driver keeps its default. Plain data, any thread.
#pragma once

#include <cstdint>
#include <string>

struct CConnectParams {
    int m_dbms = 0;            // DBKIND_POSTGRESQL .. DBKIND_ORACLE
    std::string m_user;
    std::string m_passwd;
    std::string m_server;      // host, ODBC data source or Oracle connect string
    std::string m_dbname;
    std::string m_tty;
    std::string m_portno;      // decimal digits
    std::string m_option;
    std::string m_unix_sock;
    uint8_t m_compress = 0;
};

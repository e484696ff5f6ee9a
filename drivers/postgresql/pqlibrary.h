// The PostgreSQL client library "libpq.so.5", loaded at run time by name.
//
// One object per driver object; Load resolves every entry point the driver uses or
// leaves nothing loaded. The pointers are written only by Load and Free (by the
// thread that connects) and then only read, so any thread may call through them;
// what libpq allows per connection is the caller's business. libpq-fe.h is used for
// the types and prototypes only: the program does not link libpq.
#pragma once

#include <postgresql/libpq-fe.h>

#include "platform/dynamiclibrary.h"

#include <string>

class CPqLibrary {
public:
    static constexpr const char* kFileName = "libpq.so.5";

    CPqLibrary() = default;
    CPqLibrary(const CPqLibrary&) = delete;
    CPqLibrary& operator=(const CPqLibrary&) = delete;

    // Loads `fileName` (the program's folder first, then the search path) and resolves
    // every entry point; false when the library or any entry point is missing.
    bool Load(const std::string& fileName = kFileName);
    void Free() { m_library.Free(); }
    bool IsLoaded() const { return m_library.IsLoaded(); }
    // The loader's reason for the last failure (not shown to the user).
    const std::string& LoadError() const { return m_library.Error(); }

    // The entry points, in the order they are resolved.
    decltype(&::PQsetdbLogin) PQsetdbLogin = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQsendQuery) PQsendQuery = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQfsize) PQfsize = nullptr;
    decltype(&::PQrequestCancel) PQrequestCancel = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQdb) PQdb = nullptr;
    decltype(&::PQuser) PQuser = nullptr;
    decltype(&::PQhost) PQhost = nullptr;
    decltype(&::PQport) PQport = nullptr;
    decltype(&::PQtty) PQtty = nullptr;
    decltype(&::PQoptions) PQoptions = nullptr;
    decltype(&::lo_open) lo_open = nullptr;
    decltype(&::lo_close) lo_close = nullptr;
    decltype(&::lo_read) lo_read = nullptr;
    decltype(&::lo_write) lo_write = nullptr;
    decltype(&::lo_lseek) lo_lseek = nullptr;
    decltype(&::lo_creat) lo_creat = nullptr;
    decltype(&::lo_tell) lo_tell = nullptr;
    decltype(&::lo_unlink) lo_unlink = nullptr;
    decltype(&::lo_import) lo_import = nullptr;
    decltype(&::lo_export) lo_export = nullptr;
    // Beyond the classic set: a connect that takes a time-out and no conninfo
    // parsing of the values, a cancel that is safe from another thread, the
    // server's reported settings, the command tag of what a statement did, the name of
    // a result status (the only text libpq has for an empty query), value lengths
    // for copying without a scan, and escaping by the connection's encoding.
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQgetCancel) PQgetCancel = nullptr;
    decltype(&::PQcancel) PQcancel = nullptr;
    decltype(&::PQfreeCancel) PQfreeCancel = nullptr;
    decltype(&::PQparameterStatus) PQparameterStatus = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQcmdStatus) PQcmdStatus = nullptr;
    decltype(&::PQresStatus) PQresStatus = nullptr;
    decltype(&::PQescapeStringConn) PQescapeStringConn = nullptr;
    decltype(&::PQescapeIdentifier) PQescapeIdentifier = nullptr;
    decltype(&::PQfreemem) PQfreemem = nullptr;
    // Rows one result each as they arrive, instead of the whole result at the end.
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
    decltype(&::PQftable) PQftable = nullptr;
    decltype(&::PQftablecol) PQftablecol = nullptr;
    decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
    // Offsets of large objects beyond 2 GB (servers from 9.3 on).
    decltype(&::lo_lseek64) lo_lseek64 = nullptr;
    decltype(&::lo_tell64) lo_tell64 = nullptr;

private:
    platform::CDynamicLibrary m_library;
};

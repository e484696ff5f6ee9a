// The ODBC driver manager "libodbc.so.2" (unixODBC), loaded at run time by name.
//
// One object per driver object; Load resolves every entry point the driver uses or
// leaves nothing loaded. The pointers are written only by Load and Free (by the
// thread that connects) and then only read. sql.h and sqlext.h are used for the types
// and prototypes only: the program does not link the driver manager.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "platform/dynamiclibrary.h"

#include <string>

class COdbcLibrary {
public:
    static constexpr const char* kFileName = "libodbc.so.2";
    // unixODBC's installer library: drivers load it for their settings.
    static constexpr const char* kInstallerFileName = "libodbcinst.so.2";

    COdbcLibrary() = default;
    COdbcLibrary(const COdbcLibrary&) = delete;
    COdbcLibrary& operator=(const COdbcLibrary&) = delete;

    bool Load(const std::string& fileName = kFileName);
    void Free()
    {
        m_library.Free();
        m_installer.Free();
    }
    bool IsLoaded() const { return m_library.IsLoaded(); }
    const std::string& LoadError() const { return m_library.Error(); }
    const std::string& MissingEntry() const { return m_library.MissingEntry(); }

    // The entry points, in the order they are resolved (the ODBC 2 call set; the
    // diagnostics through SQLGetDiagRec, which hands over the driver's bytes unchanged;
    // SQLGetConnectAttr asks whether the connection is dead).
    decltype(&::SQLAllocEnv) SQLAllocEnv = nullptr;
    decltype(&::SQLAllocConnect) SQLAllocConnect = nullptr;
    decltype(&::SQLAllocStmt) SQLAllocStmt = nullptr;
    decltype(&::SQLCancel) SQLCancel = nullptr;
    decltype(&::SQLColumns) SQLColumns = nullptr;
    decltype(&::SQLConnect) SQLConnect = nullptr;
    decltype(&::SQLDescribeCol) SQLDescribeCol = nullptr;
    decltype(&::SQLDisconnect) SQLDisconnect = nullptr;
    decltype(&::SQLGetDiagRec) SQLGetDiagRec = nullptr;
    decltype(&::SQLExecDirect) SQLExecDirect = nullptr;
    decltype(&::SQLFetch) SQLFetch = nullptr;
    decltype(&::SQLFreeConnect) SQLFreeConnect = nullptr;
    decltype(&::SQLFreeEnv) SQLFreeEnv = nullptr;
    decltype(&::SQLFreeStmt) SQLFreeStmt = nullptr;
    decltype(&::SQLGetData) SQLGetData = nullptr;
    decltype(&::SQLGetInfo) SQLGetInfo = nullptr;
    decltype(&::SQLNumResultCols) SQLNumResultCols = nullptr;
    decltype(&::SQLRowCount) SQLRowCount = nullptr;
    decltype(&::SQLProcedures) SQLProcedures = nullptr;
    decltype(&::SQLSetConnectOption) SQLSetConnectOption = nullptr;
    decltype(&::SQLSetPos) SQLSetPos = nullptr;
    decltype(&::SQLStatistics) SQLStatistics = nullptr;
    decltype(&::SQLTables) SQLTables = nullptr;
    decltype(&::SQLTransact) SQLTransact = nullptr;
    decltype(&::SQLPrimaryKeys) SQLPrimaryKeys = nullptr;
    decltype(&::SQLColAttributes) SQLColAttributes = nullptr;
    decltype(&::SQLSpecialColumns) SQLSpecialColumns = nullptr;
    decltype(&::SQLGetFunctions) SQLGetFunctions = nullptr;
    decltype(&::SQLGetConnectAttr) SQLGetConnectAttr = nullptr;

private:
    platform::CDynamicLibrary m_library;
    // Held (when present) so that it stays loaded: a driver that loads it and unloads
    // it again at every connect (the SQLite driver) would lose its settings cache
    // each time; kept loaded, the cache is built once and stays reachable.
    platform::CDynamicLibrary m_installer;
};

/*
 * Resolves the ODBC entry points by name from the driver manager at run time. One name that fails
 * to resolve fails the whole load, while the installer library loaded afterwards has no say in the
 * result.
 */
#include "drivers/odbc/odbclibrary.h"

#include <vector>

// One argument gives both the text to look up and the member pointer to fill, so the two cannot
// differ.
#define ODBC_ENTRY(n) platform::CDynamicLibrary::EntryOf(#n, n)

bool COdbcLibrary::Load(const std::string& fileName)
{
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        ODBC_ENTRY(SQLAllocEnv), ODBC_ENTRY(SQLAllocConnect), ODBC_ENTRY(SQLAllocStmt),
        ODBC_ENTRY(SQLCancel), ODBC_ENTRY(SQLColumns), ODBC_ENTRY(SQLConnect),
        ODBC_ENTRY(SQLDescribeCol), ODBC_ENTRY(SQLDisconnect), ODBC_ENTRY(SQLGetDiagRec),
        ODBC_ENTRY(SQLExecDirect), ODBC_ENTRY(SQLFetch), ODBC_ENTRY(SQLFreeConnect),
        ODBC_ENTRY(SQLFreeEnv), ODBC_ENTRY(SQLFreeStmt), ODBC_ENTRY(SQLGetData),
        ODBC_ENTRY(SQLGetInfo), ODBC_ENTRY(SQLNumResultCols), ODBC_ENTRY(SQLRowCount),
        ODBC_ENTRY(SQLProcedures), ODBC_ENTRY(SQLSetConnectOption), ODBC_ENTRY(SQLSetPos),
        ODBC_ENTRY(SQLStatistics), ODBC_ENTRY(SQLTables), ODBC_ENTRY(SQLTransact),
        ODBC_ENTRY(SQLPrimaryKeys), ODBC_ENTRY(SQLColAttributes), ODBC_ENTRY(SQLSpecialColumns),
        ODBC_ENTRY(SQLGetFunctions), ODBC_ENTRY(SQLGetConnectAttr),
    };
    if (!m_library.Load(fileName, entries))
        return false;
    m_installer.Load(kInstallerFileName, {}); // optional: a driver may not need it
    return true;
}

#undef ODBC_ENTRY

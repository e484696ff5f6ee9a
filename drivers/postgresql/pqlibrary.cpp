/*
 * Fills the libpq function pointers of the class by handing the run-time loader one table that
 * pairs each symbol name with the member to receive its address.
 */
#include "drivers/postgresql/pqlibrary.h"

#include <vector>

// Uses one token twice: as the text to look up and as the pointer to fill. Inside Load the bare
// name finds the class member, which hides the libpq prototype of the same name.
#define PQ_ENTRY(n) platform::CDynamicLibrary::EntryOf(#n, n)

bool CPqLibrary::Load(const std::string& fileName)
{
    // A pointer declared in the class but left out here would stay null although Load succeeds, so
    // both lists must change together.
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        PQ_ENTRY(PQsetdbLogin), PQ_ENTRY(PQstatus), PQ_ENTRY(PQfinish),
        PQ_ENTRY(PQsetNoticeProcessor), PQ_ENTRY(PQexec), PQ_ENTRY(PQresultStatus),
        PQ_ENTRY(PQclear), PQ_ENTRY(PQgetvalue), PQ_ENTRY(PQsendQuery),
        PQ_ENTRY(PQgetResult), PQ_ENTRY(PQnfields), PQ_ENTRY(PQntuples),
        PQ_ENTRY(PQcmdTuples), PQ_ENTRY(PQfname), PQ_ENTRY(PQftype), PQ_ENTRY(PQfsize),
        PQ_ENTRY(PQrequestCancel), PQ_ENTRY(PQerrorMessage), PQ_ENTRY(PQdb),
        PQ_ENTRY(PQuser), PQ_ENTRY(PQhost), PQ_ENTRY(PQport), PQ_ENTRY(PQtty),
        PQ_ENTRY(PQoptions), PQ_ENTRY(lo_open), PQ_ENTRY(lo_close), PQ_ENTRY(lo_read),
        PQ_ENTRY(lo_write), PQ_ENTRY(lo_lseek), PQ_ENTRY(lo_creat), PQ_ENTRY(lo_tell),
        PQ_ENTRY(lo_unlink), PQ_ENTRY(lo_import), PQ_ENTRY(lo_export),
        PQ_ENTRY(PQconnectdbParams), PQ_ENTRY(PQgetCancel), PQ_ENTRY(PQcancel),
        PQ_ENTRY(PQfreeCancel), PQ_ENTRY(PQparameterStatus), PQ_ENTRY(PQgetlength),
        PQ_ENTRY(PQgetisnull), PQ_ENTRY(PQcmdStatus), PQ_ENTRY(PQresStatus),
        PQ_ENTRY(PQescapeStringConn), PQ_ENTRY(PQescapeIdentifier), PQ_ENTRY(PQfreemem),
        PQ_ENTRY(PQsetSingleRowMode), PQ_ENTRY(PQftable), PQ_ENTRY(PQftablecol),
        PQ_ENTRY(PQtransactionStatus), PQ_ENTRY(lo_lseek64), PQ_ENTRY(lo_tell64),
    };
    return m_library.Load(fileName, entries);
}

#undef PQ_ENTRY

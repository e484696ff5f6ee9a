/*
 * Pairs each library function's name with the member pointer that receives its address and hands
 * the whole table to the platform loader in one call, which resolves them together.
 */
#include "drivers/mysql/mysqllibrary.h"

#include <vector>

// One token gives both the symbol's name and the pointer to fill, so the two cannot drift apart.
#define MY_ENTRY(n) platform::CDynamicLibrary::EntryOf(#n, n)

bool CMySQLLibrary::Load(const std::string& fileName)
{
    // Inside the class these names mean the members, not mysql.h's global prototypes; a pointer
    // without an entry here stays null even after a successful load.
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        MY_ENTRY(mysql_init), MY_ENTRY(mysql_real_connect), MY_ENTRY(mysql_close),
        MY_ENTRY(mysql_real_query), MY_ENTRY(mysql_store_result), MY_ENTRY(mysql_fetch_row),
        MY_ENTRY(mysql_fetch_lengths), MY_ENTRY(mysql_free_result), MY_ENTRY(mysql_fetch_field),
        MY_ENTRY(mysql_field_seek), MY_ENTRY(mysql_get_server_info), MY_ENTRY(mysql_get_host_info),
        MY_ENTRY(mysql_use_result), MY_ENTRY(mysql_options), MY_ENTRY(mysql_errno),
        MY_ENTRY(mysql_error), MY_ENTRY(mysql_field_count), MY_ENTRY(mysql_affected_rows),
        MY_ENTRY(mysql_num_fields), MY_ENTRY(mysql_fetch_field_direct), MY_ENTRY(mysql_thread_id),
        MY_ENTRY(mysql_real_escape_string), MY_ENTRY(mysql_insert_id),
        MY_ENTRY(mysql_more_results), MY_ENTRY(mysql_next_result), MY_ENTRY(mysql_ping),
    };
    return m_library.Load(fileName, entries);
}

#undef MY_ENTRY

// The MySQL-family client library "libmariadb.so.3", loaded at run time by name.
//
// One object per driver object; Load resolves every entry point the driver uses or
// leaves nothing loaded. The pointers are written only by Load and Free (by the
// thread that connects) and then only read, so any thread may call through them;
// what the library allows per connection is the caller's business. mysql.h is used
// for the types and prototypes only: the program does not link the library.
#pragma once

#include <mariadb/mysql.h>

#include "platform/dynamiclibrary.h"

#include <string>

class CMySQLLibrary {
public:
    static constexpr const char* kFileName = "libmariadb.so.3";

    CMySQLLibrary() = default;
    CMySQLLibrary(const CMySQLLibrary&) = delete;
    CMySQLLibrary& operator=(const CMySQLLibrary&) = delete;

    // Loads `fileName` (the program's folder first, then the search path) and resolves
    // every entry point; false when the library or any entry point is missing.
    bool Load(const std::string& fileName = kFileName);
    void Free() { m_library.Free(); }
    bool IsLoaded() const { return m_library.IsLoaded(); }
    // The loader's reason for the last failure (not shown to the user).
    const std::string& LoadError() const { return m_library.Error(); }
    const std::string& MissingEntry() const { return m_library.MissingEntry(); }

    // The entry points, in the order they are resolved: the classic set first.
    decltype(&::mysql_init) mysql_init = nullptr;
    decltype(&::mysql_real_connect) mysql_real_connect = nullptr;
    decltype(&::mysql_close) mysql_close = nullptr;
    decltype(&::mysql_real_query) mysql_real_query = nullptr;
    decltype(&::mysql_store_result) mysql_store_result = nullptr;
    decltype(&::mysql_fetch_row) mysql_fetch_row = nullptr;
    decltype(&::mysql_fetch_lengths) mysql_fetch_lengths = nullptr;
    decltype(&::mysql_free_result) mysql_free_result = nullptr;
    decltype(&::mysql_fetch_field) mysql_fetch_field = nullptr;
    decltype(&::mysql_field_seek) mysql_field_seek = nullptr;
    decltype(&::mysql_get_server_info) mysql_get_server_info = nullptr;
    decltype(&::mysql_get_host_info) mysql_get_host_info = nullptr;
    // Beyond it: rows read as they arrive, the connection's options (character set,
    // time-out, no local files), the accessors of what the connection and a result
    // hold, escaping by the connection's character set, the thread a cancel kills,
    // the results that follow a procedure's, and a check that revives the cancel
    // connection.
    decltype(&::mysql_use_result) mysql_use_result = nullptr;
    decltype(&::mysql_options) mysql_options = nullptr;
    decltype(&::mysql_errno) mysql_errno = nullptr;
    decltype(&::mysql_error) mysql_error = nullptr;
    decltype(&::mysql_field_count) mysql_field_count = nullptr;
    decltype(&::mysql_affected_rows) mysql_affected_rows = nullptr;
    decltype(&::mysql_num_fields) mysql_num_fields = nullptr;
    decltype(&::mysql_fetch_field_direct) mysql_fetch_field_direct = nullptr;
    decltype(&::mysql_thread_id) mysql_thread_id = nullptr;
    decltype(&::mysql_real_escape_string) mysql_real_escape_string = nullptr;
    decltype(&::mysql_insert_id) mysql_insert_id = nullptr;
    decltype(&::mysql_more_results) mysql_more_results = nullptr;
    decltype(&::mysql_next_result) mysql_next_result = nullptr;
    decltype(&::mysql_ping) mysql_ping = nullptr;

private:
    platform::CDynamicLibrary m_library;
};

// What one connection of CPostgreSQLDriver sets up and leaves behind: its parameters
// and texts, how it speaks, the current statement's answer, the result editing and
// the catalogue walk. Disconnect (and so every Connect) starts again from a fresh one
// in a single assignment, so no field can be left over from the last connection.
// The fields other threads read while a statement runs (CancelQuery, IsBusy, the
// console) are atomics whose copy stores each value atomically.
#pragma once

#include "drivers/dbdriver.h"
#include "drivers/postgresql/pgcolumndesc.h"

#include <atomic>
#include <string>
#include <vector>

class CConsoleSink;

struct CPgSessionState {
    // An atomic that the state's assignment can reset: a copy loads and stores.
    template <typename T>
    struct Atomic : std::atomic<T> {
        constexpr Atomic(T value = T()) noexcept : std::atomic<T>(value) {}
        Atomic(const Atomic& other) noexcept : std::atomic<T>(other.load()) {}
        Atomic& operator=(const Atomic& other) noexcept
        {
            this->store(other.load());
            return *this;
        }
        using std::atomic<T>::operator=;
    };

    // The parameters Connect uses (and gives back as the server took them).
    std::string m_user;
    std::string m_host;
    std::string m_dbname;
    std::string m_port;
    std::string m_options;
    std::string m_tty;
    std::string m_sql;
    std::string m_notice;
    std::string m_version;
    std::string m_error;
    std::string m_oidvector_func;
    int m_major = 0;
    int m_minor = 0;
    bool m_has_inhrelid = true;
    bool m_has_tgisconstraint = true;
    Atomic<bool> m_connected{false};
    Atomic<bool> m_cancel{false};
    Atomic<bool> m_lob_running{false};
    Atomic<bool> m_explaining{false};
    Atomic<CConsoleSink*> m_console{nullptr};

    // How the connection speaks: EUC (the driver's own EUC conversion, SQL_ASCII on
    // the wire) or UTF8 with the driver converting (see CPostgreSQLDriver's head).
    Atomic<bool> m_euc{false};
    Atomic<bool> m_utf8{false};
    // The UTF-8 bytes of the first character of a notice that Shift-JIS lacks: the
    // server would have failed the statement with that character's error instead.
    std::string m_refused_notice;

    // The current statement's answer.
    int m_row_number = 0;
    int m_row_count = 0;
    int m_field_count = 0;
    bool m_eof = true;
    // Row number of the current result's first row.
    int m_result_first_row = 1;
    // The server is still sending the current statement's answer.
    Atomic<bool> m_stream_open{false};
    // A cancel came while the answer was being streamed: the next FetchNext ends it.
    Atomic<bool> m_stream_cancelled{false};
    // The last answer left the connection in COPY mode; the next statement goes
    // through PQexec, which ends it.
    bool m_copy_pending = false;
    int m_stmt_kind = STMTKIND_OTHER;
    std::vector<CPgColumnDesc> m_column_descs; // [0] is a placeholder

    // Result editing: the table all columns come from and each column's number in
    // it; the target is resolved (names read) at the first write or key check.
    bool m_editable = false;
    unsigned m_edit_table_oid = 0;
    std::vector<int> m_edit_attnums;
    bool m_edit_resolved = false;
    bool m_has_primary_key = false;
    bool m_key_in_result = false;
    // The row write runs under a savepoint of the user's open transaction.
    bool m_write_in_user_transaction = false;
    // The row write's BEGIN or SAVEPOINT has gone to the server (with the write).
    bool m_write_opened = false;

    // The catalogue walk (CPgPropertySheets) starts again on each connection.
    int m_kind_index = 0;
    bool m_list_restart = true;
    bool m_column_restart = true;
    bool m_index_restart = true;
};

/*
 * Runs one statement at a time for a cursor on top of SQLite. Parse tokenizes and classifies the
 * text, then prepares a rewritten SELECT, INSERT, UPDATE or DELETE, or leaves other kinds to
 * COra7Statements. Execute reads the bound values from the caller's memory and takes the first
 * step; Fetch copies the row already read into the defined buffers and steps on, so SQLite stays
 * one row ahead of the caller. Binds and defines follow Parse, which discards the earlier ones,
 * and survive repeated executions.
 */
#include "standins/ora7/ora7cursor.h"

#include "standins/ora7/ora7.h"
#include "standins/ora7/ora7functions.h"
#include "standins/ora7/ora7session.h"
#include "standins/ora7/ora7statements.h"

#include <cstring>

namespace {

bool Starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The Oracle type of a result column from where it comes from.
void TypeOf(sqlite3* db, sqlite3_stmt* st, int i, COra7Cursor::Column& c)
{
    // SQLite gives null names for a column that is an expression, which then skips the dictionary
    // lookup.
    const char* table = sqlite3_column_table_name(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* decl = sqlite3_column_decltype(st, i);
    // The answer for columns whose type cannot be found, such as a concatenation: VARCHAR2 of the
    // largest size.
    c.type = ORA7_TYPE_VARCHAR2;
    c.size = 4000;
    if (origin && std::strcmp(origin, "rowid") == 0) {
        c.type = ORA7_TYPE_ROWID;
        c.size = 18;
        return;
    }
    if (table && origin) {
        sqlite3_stmt* q = nullptr;
        // The dictionary keeps the declared Oracle type, length and precision, which SQLite's own
        // column types do not carry. If it has no row, the declared type below decides.
        sqlite3_prepare_v2(db,
                           "SELECT DATA_TYPE,DATA_LENGTH,DATA_PRECISION,DATA_SCALE,NULLABLE FROM \"ORA$TAB_COLUMNS\" "
                           "WHERE TABLE_NAME=?1 AND COLUMN_NAME=?2 AND OWNER<>'SYS'",
                           -1, &q, nullptr);
        sqlite3_bind_text(q, 1, table, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, origin, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW) {
            const std::string t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
            c.size = sqlite3_column_int(q, 1);
            c.precision = sqlite3_column_int(q, 2);
            c.scale = sqlite3_column_int(q, 3);
            // Only the text "N" makes a column not nullable. The NULL test comes first, because
            // strcmp must not get a null pointer.
            c.nullable = sqlite3_column_type(q, 4) == SQLITE_NULL ||
                         std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), "N") != 0;
            c.type = t == "NUMBER" || t == "FLOAT" ? ORA7_TYPE_NUMBER
                     : t == "DATE"                 ? ORA7_TYPE_DATE
                     : t == "LONG"                 ? ORA7_TYPE_LONG
                     : t == "RAW"                  ? ORA7_TYPE_RAW
                     : t == "LONG RAW"             ? ORA7_TYPE_LONGRAW
                     : t == "CHAR"                 ? ORA7_TYPE_CHAR
                                                   : ORA7_TYPE_VARCHAR2;
            // Replaces the dictionary length with the size of the internal form: a NUMBER(10,2)
            // reports 22 with precision 10 and scale 2, a DATE 7. LONG types have no fixed size
            // and report 0.
            if (c.type == ORA7_TYPE_NUMBER) {
                c.size = 22;
            } else if (c.type == ORA7_TYPE_DATE) {
                c.size = 7;
            } else if (c.type == ORA7_TYPE_LONG || c.type == ORA7_TYPE_LONGRAW) {
                c.size = 0;
            }
            sqlite3_finalize(q);
            return;
        }
        sqlite3_finalize(q);
    }
    // The match is on the whole text, so a type declared as NUMERIC(5) would stay VARCHAR2.
    if (decl && std::strcmp(decl, "NUMERIC") == 0) {
        c.type = ORA7_TYPE_NUMBER;
        c.size = 22;
    } else if (decl && std::strcmp(decl, "DATE") == 0) {
        c.type = ORA7_TYPE_DATE;
        c.size = 7;
    }
}

} // namespace

COra7Cursor::COra7Cursor(COra7Session& session)
    : m_session(session)
{
}

COra7Cursor::~COra7Cursor() { Reset(); }

// Drops everything tied to the last statement except its text and tokens, which Parse replaces
// itself. The pointers to the caller's buffers go too, so binds and defines must be set again
// after each Parse.
void COra7Cursor::Reset()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_columns.clear();
    m_defines.clear();
    m_binds.clear();
    m_row.clear();
    m_rows = 0;
    m_func_code = 0;
    m_select = m_executed = m_have_row = m_done = false;
}

// Must run directly after the failed call, since SQLite keeps only the state of the latest call on
// the connection. `map` is null when there is no position to translate.
COra7Cursor::Result COra7Cursor::SqliteError(sqlite3* db, const COra7Rewriter::Output* map)
{
    Result r;
    const int rc = sqlite3_errcode(db);
    const std::string msg = sqlite3_errmsg(db);
    r.detail = msg;
    // The offset counts bytes in the rewritten SQL and is negative if unknown. The map turns it
    // into a position in the caller's text.
    const int off = sqlite3_error_offset(db);
    if (map && off >= 0) {
        r.offset = COra7Rewriter::SourceOffset(*map, off);
    }
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff gives
    // 19, SQLITE_CONSTRAINT. The exact constraint codes must therefore be tested before the masked
    // one, which takes all the rest.
    if ((rc & 0xff) == SQLITE_INTERRUPT) {
        r.code = ORA7_CANCELLED;
    } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        r.code = 54;
    } else if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        r.code = ORA7_UNIQUE_VIOLATED;
    } else if (rc == SQLITE_CONSTRAINT_NOTNULL) {
        r.code = ORA7_CANNOT_INSERT_NULL;
    } else if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        r.code = 2290;
    } else if (Starts(msg, "ORA-")) {
        // A message that already carries an Oracle code. In "ORA-01858: a non..." the digits start
        // at 4 and give 1858, and the text starts at 11, after the colon and blank.
        r.code = std::atoi(msg.c_str() + 4);
        r.detail = msg.size() > 11 ? msg.substr(11) : msg;
    } else if (Starts(msg, "no such table") || Starts(msg, "no such view")) {
        // SQLite reports these cases under one general error code, so only the message text tells
        // them apart.
        r.code = ORA7_NO_SUCH_TABLE;
    } else if (Starts(msg, "no such column") || Starts(msg, "no such function") ||
               msg.find("wrong number of arguments") != std::string::npos) {
        r.code = ORA7_INVALID_IDENTIFIER;
    } else if (Starts(msg, "ambiguous column")) {
        r.code = ORA7_AMBIGUOUS_COLUMN;
    } else if (msg.find("syntax error") != std::string::npos || Starts(msg, "incomplete input") ||
               Starts(msg, "unrecognized token")) {
        r.code = ORA7_INVALID_SQL;
    } else {
        r.code = ORA7_INTERNAL;
    }
    return r;
}

COra7Cursor::Result COra7Cursor::Parse(const std::string& sql)
{
    // Comes first, so that a parse that fails leaves no old statement to execute or fetch from.
    Reset();
    m_sql = sql;
    m_tokens.clear();
    Result r;
    int errPos = 0;
    if (!COra7Rewriter::Tokenize(sql, m_tokens, errPos)) {
        r.code = 1756; // quoted string not properly terminated
        r.offset = errPos;
        r.detail = "quoted string not properly terminated";
        return r;
    }
    // A loop, because several may follow each other: "SELECT 1 FROM DUAL;;" loses both.
    while (!m_tokens.empty() && m_tokens.back().kind == COra7Rewriter::Kind::Op && m_tokens.back().text == ";" &&
           !COra7Statements::IsBlock(m_tokens)) {
        m_tokens.pop_back(); // a trailing ";" ends a SQL statement, not a block
    }
    m_func_code = COra7Statements::Classify(m_tokens);
    if (m_func_code == 0) {
        r.code = ORA7_INVALID_SQL;
        r.offset = m_tokens.empty() ? 0 : m_tokens.front().src;
        r.detail = "statement outside the stand-in's subset";
        return r;
    }
    const bool dml = m_func_code == ORA7_FC_SELECT || m_func_code == ORA7_FC_INSERT ||
                     m_func_code == ORA7_FC_UPDATE || m_func_code == ORA7_FC_DELETE;
    if (!dml) {
        // Leaves m_stmt null, which is how Execute knows to hand the tokens to COra7Statements.
        return COra7Statements::Check(*this, m_tokens);
    }
    m_rewritten = m_session.Rewriter().Rewrite(m_tokens);
    if (m_rewritten.error) {
        r.code = m_rewritten.error;
        r.offset = m_rewritten.errorPos;
        r.detail = m_rewritten.detail;
        return r;
    }
    // The error position is mapped back, as SQLite only knows the rewritten text.
    if (sqlite3_prepare_v2(m_session.Db(), m_rewritten.sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
        r = SqliteError(m_session.Db(), &m_rewritten);
        m_stmt = nullptr;
        return r;
    }
    // Set only after a successful prepare. Describe, SetDefine and Fetch test it, so they refuse a
    // statement that failed to parse.
    m_select = m_func_code == ORA7_FC_SELECT;
    if (m_select) {
        // Columns are described here because SQLite knows them once prepared, so odescr works
        // before any bind or oexec.
        DescribeAll();
    }
    return r;
}

void COra7Cursor::DescribeAll()
{
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        Column c;
        const char* name = sqlite3_column_name(m_stmt, i);
        c.name = name ? name : "";
        TypeOf(m_session.Db(), m_stmt, i, c);
        m_columns.push_back(c);
    }
}

// Positions count from 1: with three columns, 1 to 3 are valid and map to indexes 0 to 2. A
// statement other than SELECT has no valid position.
COra7Cursor::Result COra7Cursor::Describe(int pos, Column& out)
{
    Result r;
    if (!m_select || pos < 1 || pos > static_cast<int>(m_columns.size())) {
        r.code = ORA7_NOT_IN_SELECT_LIST;
        return r;
    }
    out = m_columns[static_cast<size_t>(pos - 1)];
    return r;
}

COra7Cursor::Result COra7Cursor::SetDefine(int pos, const Define& d)
{
    Result r;
    if (!m_select || pos < 1 || pos > static_cast<int>(m_columns.size())) {
        r.code = ORA7_NOT_IN_SELECT_LIST;
        return r;
    }
    // A second define of the same position replaces the first. The range check above is what lets
    // Fetch index the row by position without testing again.
    m_defines[pos] = d;
    return r;
}

// Accepts the name with or without the colon and in any case: "dept" and ":Dept" both become
// ":DEPT", the form the tokens are compared in. Parse must come first, as a name not found in its
// tokens is refused.
COra7Cursor::Result COra7Cursor::SetBind(const std::string& name, const Bind& b)
{
    Result r;
    std::string key = name;
    if (key.empty() || key[0] != ':') {
        key = ":" + key;
    }
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    bool known = false;
    for (const auto& t : m_tokens) {
        known = known || (t.kind == COra7Rewriter::Kind::Bind && t.text == key);
    }
    if (!known) {
        r.code = ORA7_ILLEGAL_BIND_NAME;
        r.detail = "no placeholder " + key;
        return r;
    }
    m_binds[key] = b;
    return r;
}

// False means the name was never bound; a bound NULL returns true with `isNull` set. The value is
// read from the caller's memory at this moment and turned into text.
bool COra7Cursor::BoundText(const std::string& name, std::string& out, bool& isNull) const
{
    auto it = m_binds.find(name);
    if (it == m_binds.end()) {
        return false;
    }
    const Bind& b = it->second;
    // A negative indicator makes the value NULL, and so does a missing value pointer.
    isNull = (b.indicator && *b.indicator < 0) || !b.value;
    out.clear();
    if (isNull) {
        return true;
    }
    const char* p = static_cast<const char*>(b.value);
    switch (b.type) {
    case ORA7_EXT_STRING:
        // The length is an upper limit here: the text ends at the first NUL or at the limit,
        // whichever comes first.
        out = b.length < 0 ? std::string(p) : std::string(p, strnlen(p, static_cast<size_t>(b.length)));
        break;
    case ORA7_EXT_INTEGER: {
        // Lengths 2 and 8 select those widths; with any other length 4 bytes are read.
        long v = b.length == 2 ? *static_cast<const int16_t*>(b.value)
                 : b.length == 8 ? static_cast<long>(*static_cast<const int64_t*>(b.value))
                                 : *static_cast<const int32_t*>(b.value);
        out = std::to_string(v);
        break;
    }
    case ORA7_EXT_DATE: {
        const auto* d = static_cast<const unsigned char*>(b.value);
        // Century and year are stored plus 100, and the time parts plus 1. Bytes 119 and 198 give
        // 19 * 100 + 98 = 1998, and an hour byte of 14 means 13. Fetch writes the same form.
        int parts[6] = {(d[0] - 100) * 100 + (d[1] - 100), d[2], d[3], d[4] - 1, d[5] - 1, d[6] - 1};
        out = COra7Functions::FormatDate(parts);
        break;
    }
    default:
        // With a length given, exactly that many bytes count, so trailing blanks and embedded NULs
        // stay in the value.
        out.assign(p, static_cast<size_t>(b.length < 0 ? std::strlen(p) : b.length));
        break;
    }
    isNull = out.empty(); // the empty text is NULL
    return true;
}

COra7Cursor::Result COra7Cursor::WriteBind(const std::string& name, const std::string& text)
{
    Result r;
    auto it = m_binds.find(name);
    if (it == m_binds.end()) {
        r.code = ORA7_NOT_ALL_BOUND;
        return r;
    }
    Bind& b = it->second;
    if (b.type == ORA7_EXT_INTEGER) {
        // The two overloads pass work to each other by type: text for an integer bind goes to the
        // other one, and a number for another type comes back here as text. The type tests keep
        // this from going round forever.
        return WriteBind(name, std::atol(text.c_str()));
    }
    // The NUL needs a byte as well, so a text of 10 needs a length of 11. A negative length means
    // the size is unknown and is not checked.
    if (b.length >= 0 && text.size() + 1 > static_cast<size_t>(b.length)) {
        r.code = ORA7_VALUE_ERROR;
        r.detail = "numeric or value error: character string buffer too small";
        return r;
    }
    std::memcpy(b.value, text.c_str(), text.size() + 1);
    if (b.indicator) {
        *b.indicator = text.empty() ? -1 : 0;
    }
    return r;
}

COra7Cursor::Result COra7Cursor::WriteBind(const std::string& name, long value)
{
    Result r;
    auto it = m_binds.find(name);
    if (it == m_binds.end() || it->second.type != ORA7_EXT_INTEGER) {
        return WriteBind(name, std::to_string(value)); // also reports a missing bind
    }
    Bind& b = it->second;
    // Uses the same widths as BoundText, so a value written here reads back the same if it fits.
    if (b.length == 2) {
        *static_cast<int16_t*>(b.value) = static_cast<int16_t>(value);
    } else if (b.length == 8) {
        *static_cast<int64_t*>(b.value) = value;
    } else {
        *static_cast<int32_t*>(b.value) = static_cast<int32_t>(value);
    }
    return r;
}

COra7Cursor::Result COra7Cursor::BindAll()
{
    Result r;
    // SQLite refuses new bindings on a statement that is still in the middle of its rows, so the
    // last execution is ended first.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    const int n = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= n; ++i) {
        // SQLite's name includes the colon, as in ":DEPT", and so matches the keys that SetBind
        // makes. A name used twice in the statement is one parameter.
        const char* pname = sqlite3_bind_parameter_name(m_stmt, i);
        std::string value;
        bool isNull = true;
        if (!pname || !BoundText(pname, value, isNull)) {
            r.code = ORA7_NOT_ALL_BOUND;
            r.detail = std::string("not all variables bound: ") + (pname ? pname : "?");
            return r;
        }
        const Bind& b = m_binds[pname];
        if (isNull) {
            sqlite3_bind_null(m_stmt, i);
        } else if (b.type == ORA7_EXT_LONGRAW) {
            // LONG RAW goes in as a blob, the other types as text. SQLite must copy the bytes,
            // because `value` is gone after this pass of the loop.
            sqlite3_bind_blob(m_stmt, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(m_stmt, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
    }
    return r;
}

COra7Cursor::Result COra7Cursor::Step()
{
    Result r;
    const int rc = sqlite3_step(m_stmt);
    // Tested before the result, so a break cancels the statement even if the step has just
    // produced a row. The reset then ends the statement, and m_have_row keeps Fetch from reading
    // it.
    if (m_session.TakeBreak()) {
        r.code = ORA7_CANCELLED;
        r.detail = "user requested cancel of current operation";
        sqlite3_reset(m_stmt);
        m_have_row = false;
        m_done = true;
        return r;
    }
    if (rc == SQLITE_ROW) {
        m_have_row = true;
        return r;
    }
    m_have_row = false;
    m_done = true;
    if (rc != SQLITE_DONE) {
        // The error is read before the reset, which is another SQLite call. An error while running
        // has no position in the text, hence no map.
        r = SqliteError(m_session.Db(), nullptr);
        sqlite3_reset(m_stmt);
    }
    return r;
}

COra7Cursor::Result COra7Cursor::Execute()
{
    Result r;
    m_rows = 0;
    m_done = false;
    m_have_row = false;
    // Set before the work is done: if the execution fails, a later Fetch reports no data and not a
    // fetch out of sequence.
    m_executed = true;
    if (!m_stmt) {
        return COra7Statements::Execute(*this, m_tokens);
    }
    r = BindAll();
    if (r.code) {
        return r;
    }
    if (!m_select) {
        std::string detail;
        // Must come before the step, because the step already makes the change. A SELECT skips it.
        const int rc = m_session.BeginForDml(detail);
        if (rc) {
            r.code = rc;
            r.detail = detail;
            return r;
        }
    }
    // A changing statement runs to its end here. A SELECT reads its first row ahead, so errors in
    // that row appear at oexec, while an empty result succeeds and is reported by the first Fetch.
    r = Step();
    if (r.code) {
        return r;
    }
    if (!m_select) {
        // SQLite keeps this count for the connection and not the statement, so it is read before
        // other work can replace it.
        m_rows = static_cast<uint32_t>(sqlite3_changes(m_session.Db()));
        sqlite3_reset(m_stmt);
    }
    return r;
}

COra7Cursor::Result COra7Cursor::Fetch()
{
    Result r;
    if (!m_select || !m_executed) {
        r.code = 1002; // fetch out of sequence
        r.detail = "fetch out of sequence";
        return r;
    }
    // Covers both an empty result and the end of the rows, since Step has already found out
    // whether a row follows.
    if (!m_have_row) {
        r.code = ORA7_NO_DATA;
        r.detail = "no data found";
        return r;
    }
    const int n = static_cast<int>(m_columns.size());
    // The row is copied because the step at the end moves SQLite on, while ReadLong still needs
    // the values of this row. An entry without a value is NULL.
    m_row.assign(static_cast<size_t>(n), std::nullopt);
    for (int i = 0; i < n; ++i) {
        if (sqlite3_column_type(m_stmt, i) != SQLITE_NULL) {
            // The pointer is asked for before the length, as the first call may convert the value.
            // An empty value can give a null pointer, so "" stands in for it.
            const void* p = sqlite3_column_blob(m_stmt, i);
            const int len = sqlite3_column_bytes(m_stmt, i);
            m_row[static_cast<size_t>(i)] = std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(len));
            // Empty text counts as NULL here too, as it does for binds.
            if (m_row[static_cast<size_t>(i)]->empty()) {
                m_row[static_cast<size_t>(i)].reset();
            }
        }
    }
    ++m_rows;
    // Keeps the first nonzero code met. The loop goes on after it, so one bad column does not stop
    // the others from being delivered.
    int worst = 0;
    for (auto& [pos, d] : m_defines) {
        const auto& v = m_row[static_cast<size_t>(pos - 1)];
        const Column& col = m_columns[static_cast<size_t>(pos - 1)];
        const bool isLong = col.type == ORA7_TYPE_LONG || col.type == ORA7_TYPE_LONGRAW;
        uint16_t code = 0;
        if (!v) {
            if (d.indicator) {
                *d.indicator = -1;
            } else {
                // Without an indicator there is no other way to tell the caller about the NULL;
                // the buffer is left untouched.
                code = ORA7_NULL_NO_INDICATOR;
            }
            if (d.returnedLen) {
                *d.returnedLen = 0;
            }
        } else if (d.type == ORA7_EXT_DATE) {
            int p[6];
            if (!COra7Functions::ParseDate(*v, p) || d.length < 7) {
                code = 1858;
            } else {
                auto* b = static_cast<unsigned char*>(d.buffer);
                // The encoding that BoundText reads: 1998 becomes 119 and 198, and midnight
                // becomes 1, 1, 1.
                b[0] = static_cast<unsigned char>(p[0] / 100 + 100);
                b[1] = static_cast<unsigned char>(p[0] % 100 + 100);
                b[2] = static_cast<unsigned char>(p[1]);
                b[3] = static_cast<unsigned char>(p[2]);
                b[4] = static_cast<unsigned char>(p[3] + 1);
                b[5] = static_cast<unsigned char>(p[4] + 1);
                b[6] = static_cast<unsigned char>(p[5] + 1);
                if (d.indicator) {
                    *d.indicator = 0;
                }
                if (d.returnedLen) {
                    *d.returnedLen = 7;
                }
            }
        } else if (d.type == ORA7_EXT_INTEGER) {
            // Reads leading digits only, so "12.7" gives 12.
            const long x = std::atol(v->c_str());
            if (d.length == 2) {
                *static_cast<int16_t*>(d.buffer) = static_cast<int16_t>(x);
            } else if (d.length == 8) {
                *static_cast<int64_t*>(d.buffer) = x;
            } else {
                *static_cast<int32_t*>(d.buffer) = static_cast<int32_t>(x);
            }
            if (d.indicator) {
                *d.indicator = 0;
            }
        } else {
            const bool terminated = d.type == ORA7_EXT_STRING;
            // A string buffer gives up one byte for the NUL: a length of 11 has room for 10. Other
            // types use the full length and get no NUL.
            const size_t room = d.length <= 0 ? 0 : static_cast<size_t>(d.length) - (terminated ? 1 : 0);
            const size_t copy = std::min(room, v->size());
            if (d.buffer && d.length > 0) {
                std::memcpy(d.buffer, v->data(), copy);
                if (terminated) {
                    static_cast<char*>(d.buffer)[copy] = 0;
                }
            }
            if (d.returnedLen) {
                *d.returnedLen = static_cast<uint16_t>(copy);
            }
            // A cut value puts its full length in the indicator: 20 bytes fetched into room for 10
            // give 20. The cap is the largest int16_t.
            if (d.indicator) {
                *d.indicator = copy < v->size() ? static_cast<int16_t>(std::min<size_t>(v->size(), 32767)) : 0;
            }
            // A cut LONG is not an error, because the rest can be read piece by piece with
            // ReadLong. Its indicator still shows the cut.
            if (copy < v->size() && !isLong) {
                code = ORA7_TRUNCATED;
            }
        }
        if (d.columnCode) {
            *d.columnCode = code;
        }
        if (code && !worst) {
            worst = code;
        }
    }
    // Reads the next row ahead, which is possible only now that this row is copied. A failure or
    // break in this step is reported instead of the column codes.
    r = Step();
    if (r.code) {
        return r;
    }
    // The row is used up in spite of the code: its buffers are filled and the next Fetch continues
    // with the following row.
    if (worst) {
        r.code = worst;
        r.detail = worst == ORA7_TRUNCATED ? "fetched column value was truncated"
                   : worst == ORA7_NULL_NO_INDICATOR ? "fetched column value is NULL"
                                                      : "not a valid date";
    }
    return r;
}

// Reads from the copy that the last Fetch kept, and so works although SQLite has moved on. Before
// the first Fetch that copy is empty and each position is refused.
COra7Cursor::Result COra7Cursor::ReadLong(int pos, void* buffer, int32_t length, uint32_t* returned, int32_t offset)
{
    Result r;
    if (pos < 1 || pos > static_cast<int>(m_row.size())) {
        r.code = ORA7_NOT_IN_SELECT_LIST;
        return r;
    }
    const auto& v = m_row[static_cast<size_t>(pos - 1)];
    size_t n = 0;
    // A value of 10 bytes read at offset 8 with length 5 gives 2 bytes. NULL, or an offset at or
    // past the end, gives 0 bytes and no error, which ends a piecewise read.
    if (v && offset >= 0 && static_cast<size_t>(offset) < v->size()) {
        n = std::min(v->size() - static_cast<size_t>(offset), static_cast<size_t>(std::max(length, 0)));
        std::memcpy(buffer, v->data() + offset, n);
    }
    if (returned) {
        *returned = static_cast<uint32_t>(n);
    }
    return r;
}

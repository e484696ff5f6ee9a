// One cursor of a logon: the statement parsed into it, its described select
// list, the program's output buffers (odefin) and bound variables (obndrv), and
// the current row.
//
// SELECT, INSERT, UPDATE and DELETE are rewritten (COra7Rewriter) and prepared at
// parse time, so parse errors carry their position; DDL, transaction statements,
// EXPLAIN PLAN and the PL/SQL blocks of the subset are checked at parse time and
// carried out at execute time by COra7Statements. Used by the thread that holds
// the logon.
#pragma once

#include "standins/ora7/ora7rewriter.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class COra7Session;

class COra7Cursor {
public:
    explicit COra7Cursor(COra7Session& session);
    ~COra7Cursor();
    COra7Cursor(const COra7Cursor&) = delete;
    COra7Cursor& operator=(const COra7Cursor&) = delete;

    struct Result {
        int code = 0;
        int offset = 0; // parse-error offset in the statement text
        std::string detail;
    };
    struct Define {
        void* buffer = nullptr;
        int length = 0;
        int type = 0;
        int16_t* indicator = nullptr;
        uint16_t* returnedLen = nullptr;
        uint16_t* columnCode = nullptr;
    };
    struct Bind {
        void* value = nullptr;
        int length = 0;
        int type = 0;
        int16_t* indicator = nullptr;
    };
    struct Column {
        std::string name;
        int type = 1;
        int size = 0;
        int precision = 0;
        int scale = 0;
        bool nullable = true;
    };

    Result Parse(const std::string& sql);
    Result Execute();
    Result Fetch();
    Result Describe(int pos, Column& out);
    Result SetDefine(int pos, const Define& d);
    Result SetBind(const std::string& name, const Bind& b);
    Result ReadLong(int pos, void* buffer, int32_t length, uint32_t* returned, int32_t offset);

    int FunctionCode() const { return m_func_code; }
    uint32_t RowsDone() const { return m_rows; }
    const std::string& Sql() const { return m_sql; }
    COra7Session& Session() { return m_session; }

    // The value of bind `name` (":NAME") as text; false when unbound. `isNull`
    // is set for a NULL value.
    bool BoundText(const std::string& name, std::string& out, bool& isNull) const;
    // Writes `text` (or a number) into an output bind.
    Result WriteBind(const std::string& name, const std::string& text);
    Result WriteBind(const std::string& name, long value);
    // Maps a SQLite failure of `db` to a code and detail; `map` turns its error
    // offset back into the statement text.
    static Result SqliteError(sqlite3* db, const COra7Rewriter::Output* map);

private:
    void Reset();
    Result BindAll();
    Result Step();
    void DescribeAll();

    COra7Session& m_session;
    std::string m_sql;
    std::vector<COra7Rewriter::Token> m_tokens;
    COra7Rewriter::Output m_rewritten;
    sqlite3_stmt* m_stmt = nullptr;
    int m_func_code = 0;
    uint32_t m_rows = 0;
    bool m_select = false;
    bool m_executed = false;
    bool m_have_row = false;  // m_stmt holds the next row
    bool m_done = false;
    std::vector<Column> m_columns;
    std::map<int, Define> m_defines;
    std::map<std::string, Bind> m_binds;
    std::vector<std::optional<std::string>> m_row; // the current row's values
};

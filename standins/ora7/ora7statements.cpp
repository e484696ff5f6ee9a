/*
 * Classifies tokenized statements and carries out those that are not queries or row changes: DDL,
 * transaction control, EXPLAIN PLAN and blocks of package calls. Classify derives a function code
 * from the leading words, and Execute branches on the code held by the cursor. A DDL statement is
 * parsed, then the pending work is committed, then SQLite runs its own form where it has one, and
 * at last rows in the ORA$ tables describe the object. Views, explained statements and block
 * expressions pass through the session's rewriter first, whose source offsets place errors in the
 * user's text.
 */
#include "standins/ora7/ora7statements.h"

#include "standins/ora7/ora7.h"
#include "standins/ora7/ora7dictionary.h"
#include "standins/ora7/ora7script.h"
#include "standins/ora7/ora7session.h"

#include <sqlite3.h>

#include <cstring>
#include <map>

namespace {

using Token = COra7Rewriter::Token;
using Kind = COra7Rewriter::Kind;
using Tokens = std::vector<Token>;
using Result = COra7Cursor::Result;

// An index past the end gives false here and in IsOp, so the parsers below can look ahead without
// testing the size.
bool Is(const Tokens& t, size_t i, const char* w) { return i < t.size() && COra7Rewriter::Is(t[i], w); }
bool IsOp(const Tokens& t, size_t i, const char* o) { return i < t.size() && t[i].kind == Kind::Op && t[i].text == o; }

Result Fail(int code, const std::string& detail, int offset = 0)
{
    Result r;
    r.code = code;
    r.detail = detail;
    r.offset = offset;
    return r;
}

// A token as SQLite reads it: names with "#" or "$" quoted.
std::string SqlText(const Token& t)
{
    if (t.kind == Kind::Word && t.text.find_first_of("#$") != std::string::npos) {
        return "\"" + t.text + "\"";
    }
    return t.text;
}

// A plain word was upper-cased by the tokenizer while a quoted name keeps its case, so emp and
// "EMP" both give EMP.
std::string Unquote(const Token& t)
{
    if (t.kind == Kind::Quoted && t.text.size() >= 2) {
        return t.text.substr(1, t.text.size() - 2);
    }
    return t.text;
}

// The object name at `i` ([owner.]name); `i` moves past it.
std::string ObjectName(const Tokens& t, size_t& i, std::string* owner = nullptr)
{
    if (i >= t.size()) {
        return "";
    }
    std::string name = Unquote(t[i++]);
    // SCOTT.EMP yields EMP, stores SCOTT in `owner` and moves `i` by three. Without a prefix
    // `owner` is left alone, so a caller can fill in a default beforehand.
    if (IsOp(t, i, ".") && i + 1 < t.size()) {
        if (owner) {
            *owner = name;
        }
        name = Unquote(t[i + 1]);
        i += 2;
    }
    return name;
}

// A prepared statement with text parameters, run to completion.
class Sql {
public:
    // A statement that does not prepare leaves `m_st` null; Run and Row then give false, and
    // sqlite3_finalize accepts the null.
    Sql(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            m_st = nullptr;
        }
    }
    ~Sql() { sqlite3_finalize(m_st); }
    Sql& Text(const std::string& s)
    {
        // Values go in the order of the calls, and SQLite counts parameters from 1, hence the
        // increment first. A numbered parameter used twice, such as ?1, takes one value.
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be passed.
        sqlite3_bind_text(m_st, ++m_n, s.c_str(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    Sql& Null()
    {
        sqlite3_bind_null(m_st, ++m_n);
        return *this;
    }
    Sql& Int(long v)
    {
        sqlite3_bind_int64(m_st, ++m_n, v);
        return *this;
    }
    // Meant for statements without result rows: a row counts as failure here. Row, in contrast,
    // moves one row further with each call.
    bool Run() { return m_st && sqlite3_step(m_st) == SQLITE_DONE; }
    bool Row() { return m_st && sqlite3_step(m_st) == SQLITE_ROW; }
    std::string Col(int i)
    {
        const unsigned char* t = sqlite3_column_text(m_st, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
    int m_n = 0;
};

const char* const kSourceKinds[][2] = {{"PROCEDURE", "PROCEDURE"}, {"FUNCTION", "FUNCTION"},
                                       {"PACKAGE", "PACKAGE"},     {"TYPE", "TYPE"},
                                       {"TRIGGER", "TRIGGER"},     {"JAVA", "JAVA SOURCE"}};

// The stored-source kind after CREATE [OR REPLACE] or ALTER at `i`, with BODY.
std::string SourceType(const Tokens& t, size_t i)
{
    for (const auto& k : kSourceKinds) {
        if (Is(t, i, k[0])) {
            std::string type = k[1];
            // CREATE OR REPLACE PACKAGE BODY P has PACKAGE at index 3 and BODY at 4, which gives
            // "PACKAGE BODY". The blank in the type later tells callers that it took two tokens.
            if ((type == "PACKAGE" || type == "TYPE") && Is(t, i + 1, "BODY")) {
                type += " BODY";
            }
            return type;
        }
    }
    return "";
}

size_t AfterCreate(const Tokens& t)
{
    // Token 0 is CREATE, so the object kind stands at 1, or at 3 after OR REPLACE.
    size_t i = 1;
    if (Is(t, i, "OR") && Is(t, i + 1, "REPLACE")) {
        i += 2;
    }
    return i;
}

int SourceCode(const std::string& type, bool create)
{
    static const std::map<std::string, std::pair<int, int>> codes = {
        {"PROCEDURE", {ORA7_FC_CREATE_PROCEDURE, ORA7_FC_ALTER_PROCEDURE}},
        {"FUNCTION", {ORA7_FC_CREATE_FUNCTION, ORA7_FC_ALTER_FUNCTION}},
        {"PACKAGE", {ORA7_FC_CREATE_PACKAGE, ORA7_FC_ALTER_PACKAGE}},
        {"PACKAGE BODY", {ORA7_FC_CREATE_PACKAGE_BODY, ORA7_FC_ALTER_PACKAGE_BODY}},
        {"TYPE", {ORA7_FC_CREATE_TYPE, ORA7_FC_ALTER_TYPE}},
        {"TYPE BODY", {ORA7_FC_CREATE_TYPE_BODY, ORA7_FC_ALTER_TYPE_BODY}},
        {"TRIGGER", {ORA7_FC_CREATE_TRIGGER, ORA7_FC_ALTER_TRIGGER}},
        {"JAVA SOURCE", {ORA7_FC_CREATE_PROCEDURE, ORA7_FC_ALTER_PROCEDURE}}};
    // An unknown type gives 0, which Classify passes on as "not recognized". Java source shares
    // the codes of procedures.
    auto it = codes.find(type);
    return it == codes.end() ? 0 : create ? it->second.first : it->second.second;
}

// DDL commits the pending work first.
Result CommitFirst(COra7Cursor& c)
{
    // Callers parse their statement before coming here, so a syntax error they report leaves the
    // user's transaction open.
    std::string detail;
    const int rc = c.Session().Commit(detail);
    return rc ? Fail(rc, detail) : Result{};
}

// The keyword `word` at `i` (then `i` moves past it), or the failure to give.
bool Expect(const Tokens& t, size_t& i, const char* word, int code, Result& failure)
{
    if (Is(t, i, word)) {
        ++i;
        return true;
    }
    // On failure `i` stays where it is; when the statement ended too early there is no token to
    // point at and the offset is 0.
    failure = Fail(code, std::string("missing keyword ") + word, i < t.size() ? t[i].src : 0);
    return false;
}

Result DbError(COra7Cursor& c) { return COra7Cursor::SqliteError(c.Session().Db(), nullptr); }

Result Ddl(COra7Cursor& c, const std::string& sql)
{
    std::string detail;
    if (!COra7Dictionary::Run(c.Session().Db(), sql, detail)) {
        // DbError reads the last error of the connection, so it has to run before any other call
        // on it.
        Result r = DbError(c);
        r.detail = detail;
        return r;
    }
    return Result{};
}

void AddObject(COra7Cursor& c, const std::string& name, const std::string& type, const std::string& status = "VALID")
{
    // The old row goes first so that replacing an object leaves one row for it. The new row gets a
    // fresh object id and current dates.
    Sql(c.Session().Db(), "DELETE FROM \"ORA$OBJECTS\" WHERE OWNER=? AND OBJECT_NAME=? AND OBJECT_TYPE=?")
        .Text(c.Session().User()).Text(name).Text(type).Run();
    Sql(c.Session().Db(), "INSERT INTO \"ORA$OBJECTS\" VALUES (?,?,?,?,ORA_SYSDATE(),ORA_SYSDATE(),?)")
        .Text(c.Session().User()).Text(name).Int(c.Session().NextId()).Text(type).Text(status).Run();
}

void AddIndex(COra7Cursor& c, const std::string& index, const std::string& table, bool unique,
              const std::vector<std::string>& cols)
{
    sqlite3* db = c.Session().Db();
    // ?1 stands for the owner of the index and of the table, so four values fill the five places.
    // This writes the dictionary rows; the index itself is made by the SQLite statement of the
    // caller.
    Sql(db, "INSERT INTO \"ORA$INDEXES\"(OWNER,INDEX_NAME,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,"
            "TABLESPACE_NAME,INI_TRANS,MAX_TRANS,INITIAL_EXTENT,NEXT_EXTENT,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,"
            "FREELISTS,FREELIST_GROUPS,PCT_FREE,BLEVEL,STATUS,INDEX_TYPE,LOGGING,PARTITIONED,TEMPORARY,GENERATED)"
            " VALUES (?1,?2,?1,?3,'TABLE',?4,'USERS',2,255,65536,65536,1,121,50,1,1,10,0,'VALID','NORMAL','YES','NO','N','N')")
        .Text(c.Session().User()).Text(index).Text(table).Text(unique ? "UNIQUE" : "NONUNIQUE").Run();
    // Column positions count from 1: an index on (A, B) records A at 1 and B at 2.
    long pos = 1;
    for (const std::string& col : cols) {
        Sql(db, "INSERT INTO \"ORA$IND_COLUMNS\" VALUES (?1,?2,?1,?3,?4,?5,0)")
            .Text(c.Session().User()).Text(index).Text(table).Text(col).Int(pos++).Run();
    }
    AddObject(c, index, "INDEX");
}

std::vector<std::string> NameList(const Tokens& t, size_t& i)
{
    std::vector<std::string> out;
    // No parenthesis means no list: `i` stays put, which lets CREATE VIEW leave its column names
    // out.
    if (!IsOp(t, i, "(")) {
        return out;
    }
    const size_t close = COra7Rewriter::Close(t, i);
    for (++i; i < close; ++i) {
        if (!IsOp(t, i, ",")) {
            out.push_back(Unquote(t[i]));
        }
    }
    // For an unclosed group Close gives t.size(), so `i` ends beyond the tokens; the bounds tests
    // in Is and IsOp then make the next keyword test fail.
    i = close + 1;
    return out;
}

std::string NewConstraintName(COra7Cursor& c)
{
    char buf[32];
    // An id of 123 gives SYS_C000123. AddConstraint recognizes generated names by this prefix.
    std::snprintf(buf, sizeof buf, "SYS_C%06ld", c.Session().NextId());
    return buf;
}

void AddConstraint(COra7Cursor& c, const std::string& name, const std::string& type, const std::string& table,
                   const std::vector<std::string>& cols, const std::string& refTable, const std::string& search)
{
    sqlite3* db = c.Session().Db();
    std::string rcons;
    // A foreign key is recorded with the name of the primary key it points to, looked up by the
    // referenced table. When none is recorded the column becomes NULL.
    if (type == "R") {
        Sql q(db, "SELECT CONSTRAINT_NAME FROM \"ORA$CONSTRAINTS\" WHERE TABLE_NAME=? AND CONSTRAINT_TYPE='P'");
        q.Text(refTable);
        if (q.Row()) {
            rcons = q.Col(0);
        }
    }
    Sql ins(db, "INSERT INTO \"ORA$CONSTRAINTS\" VALUES (?1,?2,?3,?4,?5,?6,?7,?8,'ENABLED','NOT DEFERRABLE',"
                "'IMMEDIATE','VALIDATED',?9,NULL,NULL,ORA_SYSDATE())");
    // The binds are positional, so each optional value must bind either a text or NULL; leaving
    // one out would shift all that follow. From ?5 on they are the check condition, the referenced
    // owner, the referenced constraint, the delete rule and the origin of the name.
    ins.Text(c.Session().User()).Text(name).Text(type).Text(table);
    search.empty() ? ins.Null() : ins.Text(search);
    type == "R" ? ins.Text(c.Session().User()) : ins.Null();
    rcons.empty() ? ins.Null() : ins.Text(rcons);
    type == "R" ? ins.Text("NO ACTION") : ins.Null();
    ins.Text(name.rfind("SYS_C", 0) == 0 ? "GENERATED NAME" : "USER NAME").Run();
    long pos = 1;
    // A check constraint comes with no columns and so writes no rows here.
    for (const std::string& col : cols) {
        Sql(db, "INSERT INTO \"ORA$CONS_COLUMNS\" VALUES (?,?,?,?,?)")
            .Text(c.Session().User()).Text(name).Text(table).Text(col).Int(pos++).Run();
    }
    // A primary or unique key gets the dictionary rows of a unique index with the constraint's own
    // name. SQLite builds the real index from the table definition.
    if (type == "P" || type == "U") {
        AddIndex(c, name, table, true, cols);
    }
}

std::string SourceText(const std::string& sql, const Token& from, const Token* to)
{
    // Cut from the user's text and not from the tokens, so that case, blanks and comments survive.
    // The `to` token itself is left out; without one the text runs to the end.
    const size_t b = static_cast<size_t>(from.src);
    const size_t e = to ? static_cast<size_t>(to->src) : sql.size();
    return sql.substr(b, e - b);
}

// The argument list of a call at `i` ("(" ... ")"), split at depth-1 commas.
std::vector<Tokens> Arguments(const Tokens& t, size_t& i)
{
    std::vector<Tokens> args;
    if (!IsOp(t, i, "(")) {
        return args;
    }
    const size_t close = COra7Rewriter::Close(t, i);
    // Once a parenthesis is open there is at least one list, so "()" gives one empty list while a
    // missing parenthesis gives none.
    args.emplace_back();
    int depth = 0;
    for (size_t k = i + 1; k < close; ++k) {
        if (IsOp(t, k, "(")) {
            ++depth;
        } else if (IsOp(t, k, ")")) {
            --depth;
        }
        // In (A NUMBER(5,2), B DATE) the comma inside (5,2) is met at depth 1 and kept; the one
        // after it is at depth 0 and starts the second list.
        if (depth == 0 && IsOp(t, k, ",")) {
            args.emplace_back();
            continue;
        }
        args.back().push_back(t[k]);
    }
    i = close + 1;
    return args;
}

// Works in three stages: each item of the list becomes a column or a constraint while the SQLite
// text grows beside it; then the pending work is committed and the table is created; then the
// dictionary is filled. Nothing is written to the dictionary unless SQLite accepted the table.
Result CreateTable(COra7Cursor& c, const Tokens& t, size_t i)
{
    const std::string table = ObjectName(t, i);
    if (!IsOp(t, i, "(")) {
        return Fail(ORA7_INVALID_SQL, "missing column list", i < t.size() ? t[i].src : 0);
    }
    std::vector<Tokens> items = Arguments(t, i);
    struct Col {
        std::string name, type;
        // For precision and scale -1 means "not given" and ends up as NULL in the dictionary,
        // since 0 is a valid scale.
        long length = 0, precision = -1, scale = -1;
        bool notNull = false;
        std::string def;
    };
    std::vector<Col> cols;
    struct Cons {
        // The types are the letters of the dictionary: P for primary key, U for unique, R for a
        // foreign key and C for a check.
        std::string name, type;
        std::vector<std::string> cols;
        std::string ref, search;
    };
    std::vector<Cons> cons;
    std::string ddl = "CREATE TABLE \"" + table + "\"(";
    for (const Tokens& it : items) {
        if (it.empty()) {
            return Fail(ORA7_INVALID_SQL, "empty column definition");
        }
        size_t k = 0;
        std::string cname;
        if (Is(it, 0, "CONSTRAINT")) {
            cname = Unquote(it[1]);
            // Skips CONSTRAINT and its name, so that `k` stands on the word that tells the kind of
            // constraint.
            k = 2;
        }
        const bool tableCons = Is(it, k, "PRIMARY") || Is(it, k, "UNIQUE") || Is(it, k, "FOREIGN") || Is(it, k, "CHECK");
        std::string piece;
        // A table constraint goes to SQLite as the user wrote it, rebuilt from the tokens with a
        // blank between them.
        for (size_t m = 0; m < it.size(); ++m) {
            piece += (m ? " " : "") + SqlText(it[m]);
        }
        if (tableCons) {
            Cons cs{cname.empty() ? NewConstraintName(c) : cname, "", {}, "", ""};
            if (Is(it, k, "CHECK")) {
                cs.type = "C";
                cs.search = SourceText(c.Sql(), it[k + 1], nullptr).substr(0, 0);
                // Takes what stands between the outer parentheses: the loop starts behind the
                // opening one and stops before the last token. CHECK (SAL > 0) records "SAL > 0".
                for (size_t m = k + 2; m + 1 < it.size(); ++m) {
                    cs.search += (m > k + 2 ? " " : "") + it[m].text;
                }
            } else {
                cs.type = Is(it, k, "PRIMARY") ? "P" : Is(it, k, "UNIQUE") ? "U" : "R";
                // UNIQUE is one word, PRIMARY KEY and FOREIGN KEY are two, so the column list
                // starts one or two tokens further.
                size_t m = k + (cs.type == "U" ? 1 : 2);
                cs.cols = NameList(it, m);
                if (cs.type == "R" && Is(it, m, "REFERENCES")) {
                    ++m;
                    cs.ref = ObjectName(it, m);
                }
            }
            cons.push_back(cs);
            ddl += (cols.empty() && &it == &items.front() ? "" : ",") + piece;
            continue;
        }
        Col col;
        col.name = Unquote(it[0]);
        k = 1;
        col.type = k < it.size() ? it[k++].text : "";
        // LONG RAW is the one type here written as two words; it must be joined before the test
        // against the known types.
        if (col.type == "LONG" && Is(it, k, "RAW")) {
            col.type = "LONG RAW";
            ++k;
        }
        if (col.type == "VARCHAR") {
            col.type = "VARCHAR2";
        }
        // INTEGER and INT are stored as NUMBER(38,0).
        if (col.type == "INTEGER" || col.type == "INT") {
            col.type = "NUMBER";
            col.precision = 38;
            col.scale = 0;
        }
        static const char* const known[] = {"VARCHAR2", "NUMBER", "DATE", "LONG", "LONG RAW", "RAW", "CHAR", "FLOAT"};
        bool ok = false;
        for (const char* kt : known) {
            ok = ok || col.type == kt;
        }
        if (!ok) {
            // Points at the type, or at the column name when no type was written.
            return Fail(902, "invalid datatype " + col.type, it[std::min<size_t>(1, it.size() - 1)].src);
        }
        if (IsOp(it, k, "(")) {
            // The first number goes to `precision` whatever the type. NUMBER(10,2) gives 10 and 2;
            // VARCHAR2(30) gives 30, which becomes the length below.
            col.precision = std::atol(it[k + 1].text.c_str());
            // NUMBER(p) is NUMBER(p,0), as the dictionary reports it.
            col.scale = col.type == "NUMBER" ? 0 : -1;
            if (IsOp(it, k + 2, ",")) {
                col.scale = std::atol(it[k + 3].text.c_str());
            }
            k = COra7Rewriter::Close(it, k) + 1;
        }
        // Numbers and dates have a fixed length of 22 and 7, the LONG types 0. The others take the
        // declared size, or 1 without one, as for a plain CHAR.
        col.length = col.type == "NUMBER" || col.type == "FLOAT" ? 22
                     : col.type == "DATE"                       ? 7
                     : col.type == "LONG" || col.type == "LONG RAW" ? 0
                     : col.precision > 0                        ? col.precision
                                                                : 1;
        // For a character or raw type the number was a length, which has been taken over above;
        // clearing it keeps the dictionary's precision empty.
        if (col.type != "NUMBER" && col.type != "FLOAT") {
            col.precision = col.type == "FLOAT" ? col.precision : -1;
        }
        std::string rest;
        // Notes the column's inline constraints for the dictionary and at the same time copies
        // every token to `rest`, so that SQLite enforces the same clauses.
        for (size_t m = k; m < it.size(); ++m) {
            if (Is(it, m, "NOT") && Is(it, m + 1, "NULL")) {
                col.notNull = true;
            }
            if (Is(it, m, "DEFAULT") && m + 1 < it.size()) {
                col.def = it[m + 1].text;
            }
            if (Is(it, m, "PRIMARY") && Is(it, m + 1, "KEY")) {
                cons.push_back(Cons{cname.empty() ? NewConstraintName(c) : cname, "P", {col.name}, "", ""});
                // A primary key column is reported as not nullable even when NOT NULL was not
                // written.
                col.notNull = true;
            } else if (Is(it, m, "UNIQUE")) {
                cons.push_back(Cons{cname.empty() ? NewConstraintName(c) : cname, "U", {col.name}, "", ""});
            } else if (Is(it, m, "REFERENCES")) {
                size_t r = m + 1;
                cons.push_back(Cons{cname.empty() ? NewConstraintName(c) : cname, "R", {col.name}, ObjectName(it, r), ""});
            }
            // In CONSTRAINT PK_T PRIMARY KEY the name is met first and waits in `cname` until the
            // loop reaches PRIMARY.
            if (Is(it, m, "CONSTRAINT") && m + 1 < it.size()) {
                cname = Unquote(it[m + 1]);
            }
            rest += " " + SqlText(it[m]);
        }
        // SQLite gets the name of an affinity in place of the Oracle type; the declared type and
        // sizes live on in ORA$TAB_COLUMNS.
        ddl += (cols.empty() ? "" : ",") + std::string("\"") + col.name + "\" " + COra7Dictionary::Affinity(col.type) + rest;
        cols.push_back(col);
    }
    ddl += ")";
    std::string detail;
    if (Result r = CommitFirst(c); r.code) {
        return r;
    }
    Result r = Ddl(c, ddl);
    if (r.code) {
        return r;
    }
    sqlite3* db = c.Session().Db();
    // The storage figures are constants; the owner and the table name are the values that vary
    // with the statement.
    Sql(db, "INSERT INTO \"ORA$TABLES\"(OWNER,TABLE_NAME,TABLESPACE_NAME,PCT_FREE,PCT_USED,INI_TRANS,MAX_TRANS,"
            "INITIAL_EXTENT,NEXT_EXTENT,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,FREELISTS,FREELIST_GROUPS,BACKED_UP,"
            "DEGREE,INSTANCES,CACHE,TABLE_LOCK,LOGGING,PARTITIONED,TEMPORARY,NESTED,BUFFER_POOL,MONITORING,LAST_ANALYZED)"
            " VALUES (?,?,'USERS',10,40,1,255,65536,65536,1,121,50,1,1,'N','1','1','N','ENABLED','YES','NO','N','NO',"
            "'DEFAULT','NO',ORA_SYSDATE())")
        .Text(c.Session().User()).Text(table).Run();
    long id = 1;
    for (const Col& col : cols) {
        Sql ins(db, "INSERT INTO \"ORA$TAB_COLUMNS\" VALUES (?,?,?,?,?,?,?,?,?,?)");
        ins.Text(c.Session().User()).Text(table).Text(col.name).Text(col.type).Int(col.length);
        // NUMBER(5) is recorded with precision 5 and scale 0, a bare NUMBER with NULL for both,
        // and VARCHAR2(30) with length 30 and NULL for both.
        col.precision >= 0 && (col.type == "NUMBER" || col.type == "FLOAT") ? ins.Int(col.precision) : ins.Null();
        col.scale >= 0 ? ins.Int(col.scale) : ins.Null();
        ins.Text(col.notNull ? "N" : "Y").Int(id++);
        col.def.empty() ? ins.Null() : ins.Text(col.def);
        ins.Run();
    }
    AddObject(c, table, "TABLE");
    // Runs after the table exists in SQLite; primary and unique keys add their index rows on the
    // way.
    for (const Cons& cs : cons) {
        AddConstraint(c, cs.name, cs.type, table, cs.cols, cs.ref, cs.search);
    }
    return Result{};
}

Result CreateView(COra7Cursor& c, const Tokens& t, size_t i, bool replace)
{
    const std::string view = ObjectName(t, i);
    std::vector<std::string> names = NameList(t, i);
    if (!Is(t, i, "AS") || i + 1 >= t.size()) {
        return Fail(905, "missing keyword AS", i < t.size() ? t[i].src : 0);
    }
    // The copied tokens keep their offsets into the whole CREATE statement, so an error found by
    // the rewriter points to the right place without a correction.
    const Tokens select(t.begin() + static_cast<long>(i + 1), t.end());
    COra7Rewriter::Output out = c.Session().Rewriter().Rewrite(select);
    if (out.error) {
        return Fail(out.error, out.detail, out.errorPos);
    }
    std::string detail;
    if (Result r = CommitFirst(c); r.code) {
        return r;
    }
    if (replace) {
        // SQLite has no CREATE OR REPLACE VIEW, so the old view is dropped first. The result is
        // not looked at: if the name is still taken, the CREATE below reports it.
        Ddl(c, "DROP VIEW IF EXISTS \"" + view + "\"");
    }
    std::string cols;
    for (const std::string& n : names) {
        cols += (cols.empty() ? "(\"" : ",\"") + n + "\"";
    }
    if (!cols.empty()) {
        cols += ")";
    }
    Result r = Ddl(c, "CREATE VIEW \"" + view + "\"" + cols + " AS " + out.sql);
    if (r.code) {
        // The failure is placed at the source token from which the rewritten query starts.
        r.offset = COra7Rewriter::SourceOffset(out, 0);
        return r;
    }
    sqlite3* db = c.Session().Db();
    // The dictionary shows the query as the user typed it, while SQLite holds the rewritten one.
    const std::string text = SourceText(c.Sql(), t[i + 1], nullptr);
    // Rows of an earlier view of that name are removed here and for the columns below, so that a
    // replaced view is not listed twice.
    Sql(db, "DELETE FROM \"ORA$VIEWS\" WHERE OWNER=? AND VIEW_NAME=?").Text(c.Session().User()).Text(view).Run();
    Sql(db, "INSERT INTO \"ORA$VIEWS\"(OWNER,VIEW_NAME,TEXT_LENGTH,TEXT) VALUES (?,?,?,?)")
        .Text(c.Session().User()).Text(view).Int(static_cast<long>(text.size())).Text(text).Run();
    Sql(db, "DELETE FROM \"ORA$TAB_COLUMNS\" WHERE OWNER=? AND TABLE_NAME=?").Text(c.Session().User()).Text(view).Run();
    // SQLite derives the columns of the view, which gives their names even when the statement
    // listed none. NUMERIC is recorded as NUMBER, DATE stays, and every other type becomes
    // VARCHAR2; all are nullable.
    Sql info(db, ("SELECT name,type FROM pragma_table_info('" + view + "')").c_str());
    long id = 1;
    while (info.Row()) {
        const std::string type = info.Col(1) == "NUMERIC" ? "NUMBER" : info.Col(1) == "DATE" ? "DATE" : "VARCHAR2";
        Sql(db, "INSERT INTO \"ORA$TAB_COLUMNS\" VALUES (?,?,?,?,?,NULL,NULL,'Y',?,NULL)")
            .Text(c.Session().User()).Text(view).Text(info.Col(0)).Text(type).Int(type == "NUMBER" ? 22 : 4000).Int(id++).Run();
    }
    AddObject(c, view, "VIEW");
    return Result{};
}

// Replaces the compile errors of the object by those scripted for it; their count.
long RecordErrors(COra7Cursor& c, const std::string& name, const std::string& type)
{
    sqlite3* db = c.Session().Db();
    const std::string user = c.Session().User();
    Sql(db, "DELETE FROM \"ORA$ERRORS\" WHERE OWNER=? AND NAME=? AND TYPE=?").Text(user).Text(name).Text(type).Run();
    long seq = 0;
    // Taking the errors also removes them from the script, so the next compilation of the object
    // succeeds unless new ones were added.
    for (const auto& e : COra7Script::Instance().TakeCompileErrors(name, type)) {
        Sql(db, "INSERT INTO \"ORA$ERRORS\" VALUES (?,?,?,?,?,?,?)")
            .Text(user).Text(name).Text(type).Int(++seq).Int(e.line).Int(e.position).Text(e.text).Run();
    }
    return seq;
}

Result StoreSource(COra7Cursor& c, const Tokens& t, size_t i, const std::string& type)
{
    const size_t typeAt = i;
    // The name follows the kind, which takes two tokens when the type holds a blank, as in PACKAGE
    // BODY.
    i += type.find(' ') != std::string::npos ? 2 : 1;
    if (type == "JAVA SOURCE") {
        i = typeAt + 2;
    }
    std::string owner;
    const std::string name = ObjectName(t, i, &owner);
    if (name.empty()) {
        return Fail(ORA7_INVALID_SQL, "missing name");
    }
    std::string detail;
    if (Result r = CommitFirst(c); r.code) {
        return r;
    }
    sqlite3* db = c.Session().Db();
    const std::string user = c.Session().User();
    // The text from the kind on, in lines that keep their line feeds.
    const std::string text = SourceText(c.Sql(), t[typeAt], nullptr);
    Sql(db, "DELETE FROM \"ORA$SOURCE\" WHERE OWNER=? AND NAME=? AND TYPE=?").Text(user).Text(name).Text(type).Run();
    long line = 1;
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find('\n', b);
        e = e == std::string::npos ? text.size() : e + 1;
        Sql(db, "INSERT INTO \"ORA$SOURCE\" VALUES (?,?,?,?,?)").Text(user).Text(name).Text(type).Int(line++).Text(text.substr(b, e - b)).Run();
        b = e;
    }
    // One more than the number of errors, so a value above 1 means that at least one was recorded.
    // The source is stored either way, and just the status tells the difference.
    const long seq = RecordErrors(c, name, type) + 1;
    AddObject(c, name, type, seq > 1 ? "INVALID" : "VALID");
    if (type == "TRIGGER") {
        // A trigger is described in the dictionary and not created in SQLite. In BEFORE INSERT ON
        // EMP, `i` stands on BEFORE, the event is the token after it, and the table is the name
        // behind ON.
        size_t on = i;
        while (on < t.size() && !Is(t, on, "ON")) {
            ++on;
        }
        ++on;
        const std::string table = ObjectName(t, on);
        const std::string timing = Is(t, i, "BEFORE") ? "BEFORE" : Is(t, i, "AFTER") ? "AFTER" : "INSTEAD OF";
        std::string event = i + 1 < t.size() ? t[i + 1].text : "";
        // The first BEGIN or DECLARE behind the table name splits the text: the header before it
        // is stored as the description, the rest as the body.
        size_t body = on;
        while (body < t.size() && !Is(t, body, "BEGIN") && !Is(t, body, "DECLARE")) {
            ++body;
        }
        const bool each = text.find("EACH ROW") != std::string::npos || text.find("each row") != std::string::npos;
        Sql(db, "DELETE FROM \"ORA$TRIGGERS\" WHERE OWNER=? AND TRIGGER_NAME=?").Text(user).Text(name).Run();
        // ?1 is used for the owner of the trigger and of the table, so eight values are bound. The
        // trigger type joins timing and level, for example "BEFORE EACH ROW".
        Sql(db, "INSERT INTO \"ORA$TRIGGERS\" VALUES (?1,?2,?3,?4,?1,?5,'REFERENCING NEW AS NEW OLD AS OLD',NULL,?6,?7,?8,'TABLE',NULL,'PL/SQL')")
            .Text(user).Text(name).Text(timing + (each ? " EACH ROW" : " STATEMENT")).Text(event).Text(table)
            .Text(seq > 1 ? "DISABLED" : "ENABLED").Text(SourceText(c.Sql(), t[typeAt + 1], body < t.size() ? &t[body] : nullptr))
            .Text(body < t.size() ? SourceText(c.Sql(), t[body], nullptr) : "").Run();
    }
    return Result{};
}

Result Drop(COra7Cursor& c, const Tokens& t)
{
    size_t i = 1;
    std::string kind = i < t.size() ? t[i].text : "";
    if (Is(t, 1, "PUBLIC")) {
        kind = "SYNONYM";
        // With DROP PUBLIC SYNONYM S this moves to SYNONYM at 2, and the common step below moves
        // on to the name at 3.
        ++i;
    }
    if ((kind == "PACKAGE" || kind == "TYPE") && Is(t, i + 1, "BODY")) {
        kind += " BODY";
        ++i;
    }
    ++i;
    const std::string name = ObjectName(t, i);
    std::string detail;
    if (Result r = CommitFirst(c); r.code) {
        return r;
    }
    sqlite3* db = c.Session().Db();
    const std::string user = c.Session().User();
    bool found = false;
    {
        // The block ends the lookup before anything is dropped, because SQLite refuses to drop a
        // table while a query is still open on the connection.
        Sql exists(db, "SELECT 1 FROM \"ORA$OBJECTS\" WHERE OWNER=? AND OBJECT_NAME=? AND OBJECT_TYPE=?");
        found = exists.Text(user).Text(name).Text(kind).Row();
    }
    // A public synonym has no row in ORA$OBJECTS, so its absence there proves nothing and the drop
    // goes on.
    if (!found && kind != "SYNONYM") {
        return Fail(kind == "TABLE" || kind == "VIEW" ? ORA7_NO_SUCH_TABLE : 4043, "object " + name + " does not exist");
    }
    // These three kinds exist in SQLite as well; the others live in the dictionary alone. Dropping
    // a table makes SQLite drop its indexes with it.
    if (kind == "TABLE" || kind == "VIEW" || kind == "INDEX") {
        Result r = Ddl(c, "DROP " + kind + " \"" + name + "\"");
        if (r.code) {
            return r;
        }
    }
    // One list serves every kind, with ?3 switching off the statements that do not apply. The
    // order matters: the object rows of a table's indexes are found through ORA$INDEXES, so they
    // must go before the index rows do.
    const char* const cleanup[] = {
        "DELETE FROM \"ORA$TABLES\" WHERE OWNER=?1 AND TABLE_NAME=?2",
        "DELETE FROM \"ORA$VIEWS\" WHERE OWNER=?1 AND VIEW_NAME=?2",
        "DELETE FROM \"ORA$TAB_COLUMNS\" WHERE OWNER=?1 AND TABLE_NAME=?2",
        "DELETE FROM \"ORA$OBJECTS\" WHERE OWNER=?1 AND OBJECT_NAME IN (SELECT INDEX_NAME FROM \"ORA$INDEXES\" WHERE TABLE_NAME=?2 AND ?3='TABLE')",
        "DELETE FROM \"ORA$IND_COLUMNS\" WHERE INDEX_OWNER=?1 AND (INDEX_NAME=?2 OR (TABLE_NAME=?2 AND ?3='TABLE'))",
        "DELETE FROM \"ORA$INDEXES\" WHERE OWNER=?1 AND (INDEX_NAME=?2 OR (TABLE_NAME=?2 AND ?3='TABLE'))",
        "DELETE FROM \"ORA$CONS_COLUMNS\" WHERE OWNER=?1 AND TABLE_NAME=?2 AND ?3='TABLE'",
        "DELETE FROM \"ORA$CONSTRAINTS\" WHERE OWNER=?1 AND TABLE_NAME=?2 AND ?3='TABLE'",
        "DELETE FROM \"ORA$SEQUENCES\" WHERE SEQUENCE_OWNER=?1 AND SEQUENCE_NAME=?2 AND ?3='SEQUENCE'",
        "DELETE FROM \"ORA$SYNONYMS\" WHERE OWNER IN (?1,'PUBLIC') AND SYNONYM_NAME=?2 AND ?3='SYNONYM'",
        "DELETE FROM \"ORA$SOURCE\" WHERE OWNER=?1 AND NAME=?2 AND TYPE=?3",
        "DELETE FROM \"ORA$TRIGGERS\" WHERE OWNER=?1 AND TRIGGER_NAME=?2 AND ?3='TRIGGER'",
        "DELETE FROM \"ORA$OBJECTS\" WHERE OWNER=?1 AND OBJECT_NAME=?2 AND OBJECT_TYPE=?3",
    };
    for (const char* sql : cleanup) {
        // Three values are offered to each statement. Where a statement has no ?3, SQLite rejects
        // that one bind and the statement still runs.
        Sql(db, sql).Text(user).Text(name).Text(kind).Run();
    }
    return Result{};
}

// EXPLAIN PLAN [SET STATEMENT_ID = 'id'] [INTO table] FOR statement: SQLite's
// query plan as rows of the plan table, under a root row of id 0.
Result Explain(COra7Cursor& c, const Tokens& t)
{
    size_t i = 2;
    std::string id;
    if (Is(t, i, "SET") && Is(t, i + 1, "STATEMENT_ID") && IsOp(t, i + 2, "=") && i + 3 < t.size()) {
        // String tokens keep their quotes, which are cut off here; a doubled quote inside stays
        // doubled.
        id = t[i + 3].text.substr(1, t[i + 3].text.size() - 2);
        i += 4;
    }
    std::string table = "PLAN_TABLE";
    if (Is(t, i, "INTO")) {
        ++i;
        table = ObjectName(t, i);
    }
    if (!Is(t, i, "FOR")) {
        return Fail(905, "missing keyword FOR", i < t.size() ? t[i].src : 0);
    }
    const Tokens stmt(t.begin() + static_cast<long>(i + 1), t.end());
    COra7Rewriter::Output out = c.Session().Rewriter().Rewrite(stmt);
    if (out.error) {
        return Fail(out.error, out.detail, out.errorPos);
    }
    sqlite3* db = c.Session().Db();
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + out.sql).c_str(), -1, &plan, nullptr) != SQLITE_OK) {
        Result r = DbError(c);
        // 19 is the length of "EXPLAIN QUERY PLAN ", which stands in front of the rewritten text.
        // An error at 25 is thus position 6 of that text. SQLite gives -1 when it knows no
        // position, which the maximum turns into 0.
        r.offset = COra7Rewriter::SourceOffset(out, std::max(0, sqlite3_error_offset(db) - 19));
        return r;
    }
    std::string detail;
    // Plan rows are ordinary rows of the user's table. With autocommit off they belong to the open
    // transaction and vanish with a rollback.
    int rc = c.Session().BeginForDml(detail);
    if (rc) {
        sqlite3_finalize(plan);
        return Fail(rc, detail);
    }
    const std::string kind = stmt.empty() ? "SELECT" : stmt[0].text;
    const std::string insert = "INSERT INTO \"" + table + "\"(STATEMENT_ID,TIMESTAMP,OPERATION,OPTIONS,OBJECT_NAME,"
                               "OBJECT_TYPE,ID,PARENT_ID,POSITION) VALUES (?,ORA_SYSDATE(),?,?,?,?,?,?,?)";
    Sql root(db, insert.c_str());
    // The root row has no parent. SQLite reports its own top-level steps with parent 0, so they
    // hang below this row.
    root.Text(id).Text(kind + " STATEMENT").Null().Null().Null().Int(0).Null().Int(1);
    if (!root.Run()) {
        sqlite3_finalize(plan);
        return DbError(c);
    }
    // Counts the children of each parent, so that the positions start at 1 under every node.
    std::map<long, long> position;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const long node = sqlite3_column_int64(plan, 0);
        const long parent = sqlite3_column_int64(plan, 1);
        const std::string what = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        // "SCAN T", "SEARCH T USING INDEX I (A=?)", "USE TEMP B-TREE FOR ORDER BY"
        std::string op = what, options, object;
        const size_t sp = what.find(' ');
        // "SEARCH EMP USING INDEX I (ENO=?)" has blanks at 6 and 10, so the object is the three
        // characters EMP, with INDEX and RANGE SCAN. "SCAN EMP" has no second blank and takes the
        // rest of the text. Any other line is kept whole as the operation.
        if (what.rfind("SCAN ", 0) == 0 || what.rfind("SEARCH ", 0) == 0) {
            op = what.rfind("SCAN ", 0) == 0 ? "TABLE ACCESS" : "INDEX";
            const size_t e = what.find(' ', sp + 1);
            object = what.substr(sp + 1, e == std::string::npos ? std::string::npos : e - sp - 1);
            options = op == "TABLE ACCESS" ? "FULL" : "RANGE SCAN";
        }
        Sql row(db, insert.c_str());
        row.Text(id).Text(op);
        options.empty() ? row.Null() : row.Text(options);
        object.empty() ? row.Null() : row.Text(object);
        object.empty() ? row.Null() : row.Text(op == "INDEX" ? "INDEX" : "TABLE");
        row.Int(node).Int(parent).Int(++position[parent]);
        if (!row.Run()) {
            sqlite3_finalize(plan);
            return DbError(c);
        }
    }
    sqlite3_finalize(plan);
    return Result{};
}

// Evaluates an expression of a block through SQLite, with the block's binds.
Result Evaluate(COra7Cursor& c, const Tokens& expr, std::string& out, bool& isNull)
{
    // A SELECT in front makes the expression a statement the rewriter accepts. The added word
    // takes the offset of the expression's first token, so an error there still maps into the
    // user's text.
    Tokens sel{Token{Kind::Word, "SELECT", expr.empty() ? 0 : expr[0].src}};
    sel.insert(sel.end(), expr.begin(), expr.end());
    COra7Rewriter::Output o = c.Session().Rewriter().Rewrite(sel);
    if (o.error) {
        return Fail(o.error, o.detail, o.errorPos);
    }
    sqlite3* db = c.Session().Db();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, o.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        return COra7Cursor::SqliteError(db, &o);
    }
    // The rewritten text decides which binds are needed. One that has no value on the cursor ends
    // the evaluation before the statement runs.
    for (int p = 1; p <= sqlite3_bind_parameter_count(st); ++p) {
        std::string v;
        bool n = true;
        if (!c.BoundText(sqlite3_bind_parameter_name(st, p), v, n)) {
            sqlite3_finalize(st);
            return Fail(ORA7_NOT_ALL_BOUND, "not all variables bound");
        }
        n ? sqlite3_bind_null(st, p) : sqlite3_bind_text(st, p, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        // Built before the finalize, while the connection still reports the failed step.
        Result r = COra7Cursor::SqliteError(db, nullptr);
        sqlite3_finalize(st);
        return r;
    }
    // The type is asked before the text, since reading the text may convert the value and leave
    // the type undefined.
    isNull = sqlite3_column_type(st, 0) == SQLITE_NULL;
    const unsigned char* txt = sqlite3_column_text(st, 0);
    out = txt ? reinterpret_cast<const char*>(txt) : "";
    sqlite3_finalize(st);
    return Result{};
}

// BEGIN call; call; ... END; with the DBMS_OUTPUT and DBMS_LOCK calls and NULL.
Result Block(COra7Cursor& c, const Tokens& t, bool run)
{
    // Walks the calls up to END. With `run` false it checks names and argument counts and changes
    // nothing; with `run` true it carries out each call as it is reached, so the effects of
    // earlier calls remain when a later one fails.
    size_t i = 1;
    COra7Session& s = c.Session();
    while (i < t.size() && !Is(t, i, "END")) {
        if (IsOp(t, i, ";")) {
            ++i;
            continue;
        }
        const size_t at = i;
        if (Is(t, i, "NULL")) {
            ++i;
            continue;
        }
        // The prefix is skipped, but `at` still points to it, so an error marks the start of the
        // whole call.
        if (Is(t, i, "SYS") && IsOp(t, i + 1, ".")) {
            i += 2;
        }
        const std::string pkg = i < t.size() ? t[i].text : "";
        if (!IsOp(t, i + 1, ".") || i + 2 >= t.size()) {
            return Fail(6550, "PLS-00201: identifier '" + pkg + "' must be declared", t[at].src);
        }
        const std::string proc = t[i + 2].text;
        i += 3;
        std::vector<Tokens> args = Arguments(t, i);
        // Arguments gives one empty list for "()", so the count alone would take it for one
        // argument; the first list must hold something.
        auto want = [&](size_t n) { return args.size() == n && (n == 0 || !args[0].empty()); };
        bool known = true;
        if (pkg == "DBMS_OUTPUT" && proc == "ENABLE") {
            // The optional buffer size is accepted and not evaluated.
            known = args.size() <= 1;
            if (run && known) {
                s.m_output_enabled = true;
            }
        } else if (pkg == "DBMS_OUTPUT" && proc == "DISABLE" && want(0)) {
            if (run) {
                s.m_output_enabled = false;
                s.m_output_lines.clear();
            }
        } else if (pkg == "DBMS_OUTPUT" && (proc == "PUT_LINE" || proc == "PUT") && want(1)) {
            if (run) {
                std::string v;
                bool n = true;
                // Evaluated even while output is disabled, so a bad expression fails in either
                // case.
                Result r = Evaluate(c, args[0], v, n);
                if (r.code) {
                    return r;
                }
                if (s.m_output_enabled) {
                    // PUT gathers text until a line is ended: PUT('a') followed by PUT_LINE('b')
                    // gives the single line "ab".
                    s.m_output_partial += v;
                    if (proc == "PUT_LINE") {
                        s.m_output_lines.push_back(s.m_output_partial);
                        s.m_output_partial.clear();
                    }
                }
            }
        } else if (pkg == "DBMS_OUTPUT" && proc == "NEW_LINE" && want(0)) {
            if (run && s.m_output_enabled) {
                s.m_output_lines.push_back(s.m_output_partial);
                s.m_output_partial.clear();
            }
        } else if (pkg == "DBMS_OUTPUT" && proc == "GET_LINE" && want(2) && args[0].size() == 1 &&
                   args[1].size() == 1 && args[0][0].kind == Kind::Bind && args[1][0].kind == Kind::Bind) {
            if (run) {
                // The second bind receives 0 when a line was read and 1 when the buffer was empty;
                // the first is then an empty text.
                const bool have = !s.m_output_lines.empty();
                Result r = c.WriteBind(args[0][0].text, have ? s.m_output_lines.front() : std::string());
                if (r.code) {
                    return r;
                }
                r = c.WriteBind(args[1][0].text, have ? 0L : 1L);
                if (r.code) {
                    return r;
                }
                // Removed after both binds were written, so a failed write does not lose the line.
                if (have) {
                    s.m_output_lines.pop_front();
                }
            }
        } else if (pkg == "DBMS_LOCK" && proc == "SLEEP" && want(1)) {
            if (run) {
                std::string v;
                bool n = true;
                Result r = Evaluate(c, args[0], v, n);
                if (r.code) {
                    return r;
                }
                // The argument is in seconds and may have a fraction: 0.5 waits 500 milliseconds.
                // A break during the wait ends the block as a cancelled call.
                if (!s.Sleep(static_cast<int>(std::atof(v.c_str()) * 1000))) {
                    return Fail(ORA7_CANCELLED, "user requested cancel of current operation");
                }
            }
        } else {
            known = false;
        }
        if (!known) {
            return Fail(6550, "PLS-00302: component '" + proc + "' must be declared", t[at].src);
        }
    }
    // The loop also stops when the tokens run out, which is told from a proper end by the missing
    // END.
    if (!Is(t, i, "END")) {
        return Fail(6550, "PLS-00103: encountered the end of input", t.empty() ? 0 : t.back().src);
    }
    return Result{};
}

} // namespace

bool COra7Statements::IsBlock(const Tokens& t) { return Is(t, 0, "BEGIN") || Is(t, 0, "DECLARE"); }

int COra7Statements::Classify(const Tokens& t)
{
    // 0 stands for a statement that is not recognized, here and below.
    if (t.empty()) {
        return 0;
    }
    if (Is(t, 0, "SELECT") || Is(t, 0, "WITH") || (IsOp(t, 0, "(") && Is(t, 1, "SELECT"))) {
        return ORA7_FC_SELECT;
    }
    static const std::pair<const char*, int> first[] = {{"INSERT", ORA7_FC_INSERT}, {"UPDATE", ORA7_FC_UPDATE},
                                                         {"DELETE", ORA7_FC_DELETE}, {"BEGIN", ORA7_FC_PLSQL},
                                                         {"COMMIT", ORA7_FC_COMMIT}, {"ROLLBACK", ORA7_FC_ROLLBACK}};
    for (const auto& [word, code] : first) {
        if (Is(t, 0, word)) {
            return code;
        }
    }
    // The exact size guarantees the name that Execute reads from token 1.
    if (Is(t, 0, "SAVEPOINT") && t.size() == 2) {
        return ORA7_FC_SAVEPOINT;
    }
    if (Is(t, 0, "EXPLAIN") && Is(t, 1, "PLAN")) {
        return ORA7_FC_EXPLAIN;
    }
    if (Is(t, 0, "DROP") && t.size() >= 3) {
        return ORA7_FC_DROP;
    }
    if (Is(t, 0, "ALTER")) {
        const std::string type = SourceType(t, 1);
        return type.empty() ? 0 : SourceCode(type, false);
    }
    if (!Is(t, 0, "CREATE")) {
        return 0;
    }
    // From here `i` stands on the object kind, behind an optional OR REPLACE. UNIQUE and PUBLIC
    // come before their kind and are looked at together with it.
    const size_t i = AfterCreate(t);
    if (Is(t, i, "TABLE")) {
        return ORA7_FC_CREATE_TABLE;
    }
    if (Is(t, i, "VIEW")) {
        return ORA7_FC_CREATE_VIEW;
    }
    if (Is(t, i, "INDEX") || (Is(t, i, "UNIQUE") && Is(t, i + 1, "INDEX"))) {
        return ORA7_FC_CREATE_INDEX;
    }
    if (Is(t, i, "SEQUENCE")) {
        return ORA7_FC_CREATE_SEQUENCE;
    }
    if (Is(t, i, "SYNONYM") || (Is(t, i, "PUBLIC") && Is(t, i + 1, "SYNONYM"))) {
        return ORA7_FC_CREATE_SYNONYM;
    }
    const std::string type = SourceType(t, i);
    // SourceType accepts the word JAVA alone, so other Java objects have to be turned away here.
    if (type == "JAVA SOURCE" && !Is(t, i + 1, "SOURCE")) {
        return 0;
    }
    return type.empty() ? 0 : SourceCode(type, true);
}

COra7Cursor::Result COra7Statements::Check(COra7Cursor& c, const Tokens& t)
{
    // Blocks are the statements checked ahead of execution; for the others the errors come from
    // Execute.
    if (c.FunctionCode() == ORA7_FC_PLSQL) {
        return Block(c, t, false);
    }
    return Result{};
}

COra7Cursor::Result COra7Statements::Execute(COra7Cursor& c, const Tokens& t)
{
    COra7Session& s = c.Session();
    std::string detail;
    int rc = 0;
    switch (c.FunctionCode()) {
    case ORA7_FC_PLSQL:
        return Block(c, t, true);
    case ORA7_FC_COMMIT:
        rc = s.Commit(detail);
        return rc ? Fail(rc, detail) : Result{};
    case ORA7_FC_ROLLBACK:
        // The name is taken from the last token, so the optional words WORK and SAVEPOINT need no
        // parsing of their own.
        if (Is(t, 1, "TO") || (Is(t, 1, "WORK") && Is(t, 2, "TO"))) {
            const Token& name = t.back();
            rc = s.RollbackTo(Unquote(name), detail);
        } else {
            rc = s.Rollback(detail);
        }
        return rc ? Fail(rc, detail) : Result{};
    case ORA7_FC_SAVEPOINT:
        rc = s.Savepoint(Unquote(t[1]), detail);
        return rc ? Fail(rc, detail) : Result{};
    case ORA7_FC_EXPLAIN:
        return Explain(c, t);
    case ORA7_FC_DROP:
        return Drop(c, t);
    case ORA7_FC_CREATE_TABLE:
        // One token beyond AfterCreate is the object's name, as for the view below.
        return CreateTable(c, t, AfterCreate(t) + 1);
    case ORA7_FC_CREATE_VIEW:
        // Token 1 is OR just when the statement was written with OR REPLACE.
        return CreateView(c, t, AfterCreate(t) + 1, Is(t, 1, "OR"));
    case ORA7_FC_CREATE_INDEX: {
        size_t i = AfterCreate(t);
        const bool unique = Is(t, i, "UNIQUE");
        i += unique ? 2 : 1;
        const std::string index = ObjectName(t, i);
        if (Result r; !Expect(t, i, "ON", 969, r)) {
            return r;
        }
        const std::string table = ObjectName(t, i);
        const std::vector<std::string> cols = NameList(t, i);
        if (Result r = CommitFirst(c); r.code) {
            return r;
        }
        std::string list;
        for (const std::string& col : cols) {
            list += (list.empty() ? "\"" : ",\"") + col + "\"";
        }
        Result r = Ddl(c, std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX \"" + index + "\" ON \"" + table + "\"(" + list + ")");
        if (r.code) {
            return r;
        }
        // Recorded after SQLite accepted the index, so a refused one leaves no trace in the
        // dictionary.
        AddIndex(c, index, table, unique, cols);
        return Result{};
    }
    case ORA7_FC_CREATE_SEQUENCE: {
        size_t i = AfterCreate(t) + 1;
        const std::string name = ObjectName(t, i);
        long start = 1, by = 1;
        // Looks for the two clauses in either order and passes over the others: START WITH 100
        // INCREMENT BY 10 gives 100 and 10. A clause that is missing leaves its value at 1.
        for (; i + 1 < t.size(); ++i) {
            if (Is(t, i, "START") && Is(t, i + 1, "WITH") && i + 2 < t.size()) {
                start = std::atol(t[i + 2].text.c_str());
            } else if (Is(t, i, "INCREMENT") && Is(t, i + 1, "BY") && i + 2 < t.size()) {
                by = std::atol(t[i + 2].text.c_str());
            }
        }
        if (Result r = CommitFirst(c); r.code) {
            return r;
        }
        // The sequence exists as this row alone; SQLite has no object for it. The increment is
        // bound before the start value, in the order of the columns.
        Sql(s.Db(), "INSERT INTO \"ORA$SEQUENCES\" VALUES (?,?,1,1e27,?,'N','N',20,?)").Text(s.User()).Text(name).Int(by).Int(start).Run();
        AddObject(c, name, "SEQUENCE");
        return Result{};
    }
    case ORA7_FC_CREATE_SYNONYM: {
        size_t i = AfterCreate(t);
        const bool pub = Is(t, i, "PUBLIC");
        i += pub ? 2 : 1;
        const std::string name = ObjectName(t, i);
        if (Result r; !Expect(t, i, "FOR", 905, r)) {
            return r;
        }
        // The target belongs to the current user unless the statement names an owner, in which
        // case ObjectName overwrites this.
        std::string owner = s.User();
        const std::string target = ObjectName(t, i, &owner);
        if (Result r = CommitFirst(c); r.code) {
            return r;
        }
        Sql(s.Db(), "INSERT INTO \"ORA$SYNONYMS\" VALUES (?,?,?,?,NULL)").Text(pub ? "PUBLIC" : s.User()).Text(name).Text(owner).Text(target).Run();
        // A public synonym gets no object row, which is why Drop does not insist on finding one.
        if (!pub) {
            AddObject(c, name, "SYNONYM");
        }
        return Result{};
    }
    default:
        break;
    }
    // What remains is stored source, either created or altered; its type decides the rest.
    const bool alter = Is(t, 0, "ALTER");
    const size_t i = alter ? 1 : AfterCreate(t);
    const std::string type = SourceType(t, i);
    if (type.empty()) {
        return Fail(ORA7_INVALID_SQL, "statement outside the stand-in's subset");
    }
    if (alter) {
        // ALTER ... COMPILE: records the scripted errors of the object again.
        size_t k = i + (type.find(' ') != std::string::npos ? 2 : 1);
        const std::string name = ObjectName(t, k);
        sqlite3* db = s.Db();
        // As in StoreSource, one more than the number of errors. The stored text is left alone and
        // just the errors and the status change.
        const long seq = RecordErrors(c, name, type) + 1;
        Sql(db, "UPDATE \"ORA$OBJECTS\" SET STATUS=? WHERE OWNER=? AND OBJECT_NAME=? AND OBJECT_TYPE=?")
            .Text(seq > 1 ? "INVALID" : "VALID").Text(s.User()).Text(name).Text(type).Run();
        return Result{};
    }
    return StoreSource(c, t, i, type);
}

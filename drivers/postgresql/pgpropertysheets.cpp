/*
 * Builds the property sheets, statistics and enumerations of PostgreSQL objects by running catalog
 * queries on the driver. GetObjectProperties picks a sheet by the driver's object kind; most
 * sheets read one main row, turn OIDs into names with further lookups and add labelled values in
 * display order. The Next methods instead step through a result that stays open in the driver
 * between calls. The driver holds the shared state: current result, restart flags, index column
 * list and error text. A new statement replaces the current result, so values are copied out
 * before the next query runs.
 */
#include "drivers/postgresql/pgpropertysheets.h"

#include "platform/sjistext.h"

#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "util/dbkinds.h"
#include "util/objkinds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Doubles as the text left in the driver's error when an enumeration reaches its end, so its
// presence there does not by itself mean a failure: the status tells DBRES_END_OF_LIST from
// DBRES_ERROR.
const char* const CPgPropertySheets::kObjectNotFound =
    "指定されたｵﾌﾞｼﾞｪｸﾄの詳細情報を取得することができませんでした。\r\n"
    "このｵﾌﾞｼﾞｪｸﾄは既に削除されている可能性があります。";
// Reported by IndexColumns when a line of the column list has no carriage return between name and
// number.
const char* const CPgPropertySheets::kBadColumnList =
    "指定されたｵﾌﾞｼﾞｪｸﾄに関連するﾌｨｰﾙﾄﾞ情報に解析することが出来ない文字が含まれています。";
const char* const CPgPropertySheets::kBadProcessName =
    "ﾃﾞｰﾀﾍﾞｰｽ名又はﾕｰｻﾞｰ名にQELでは解析することが出来ない文字列が含まれています。";
const char* const CPgPropertySheets::kUnknownObject = "??\?(object unknown)";

namespace {

// Must stay above the highest fixed column index a sheet reads. That is v[20] in TypeSheet today,
// so a sheet that reads v[24] or beyond needs a larger value here.
constexpr size_t kMinRowWidth = 24;

// The numbers of a vector text ("23 25 0"), up to the first "0".
std::vector<std::string> VectorItems(std::string_view text, int limit = -1)
{
    std::vector<std::string> items;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        // Nothing but blanks was left, as after the last number of "23 25 "; without this test an
        // empty item would be added.
        if (i == start)
            break;
        std::string item(text.substr(start, i - start));
        // A limit of 0 gives no items at all and a negative one means no limit. With "23 25 1043"
        // and limit 2 the loop stops at "1043" and returns 23 and 25.
        if (item == "0" || (limit >= 0 && int(items.size()) >= limit))
            break;
        items.push_back(std::move(item));
    }
    return items;
}

std::string Join(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += separator;
        out += items[i];
    }
    return out;
}

bool IsOperatorChar(char c)
{
    // strchr also finds the terminating NUL of its string, so without the first test a NUL byte
    // would count as an operator character.
    return c != '\0' && std::strchr("+-*/<>=~!@#%^&|`?$:", c) != nullptr;
}

} // namespace

// The queries are prepared once from the driver's state at this moment, so the server version and
// flags must already be known when the object is made.
CPgPropertySheets::CPgPropertySheets(CPostgreSQLDriver& driver)
    : m_driver(driver), m_queries(QueriesFor(driver))
{
}

// Collects what the query builder needs to know about the server: version, catalog differences and
// the way to quote text. Both closures capture the driver by reference, so the driver has to
// outlive the queries object that receives them.
CPgCatalogQueries CPgPropertySheets::QueriesFor(const CPostgreSQLDriver& driver)
{
    CPgCatalogQueries::Server server;
    server.major = driver.m_major;
    server.minor = driver.m_minor;
    server.show_system = driver.m_show_system;
    server.backslash_escapes = driver.ServerReadsBackslashes();
    server.dbname = driver.m_dbname;
    // An empty name leaves the default of the Server structure in place instead of overwriting it
    // with nothing.
    if (!driver.m_oidvector_func.empty())
        server.oidvector_func = driver.m_oidvector_func;
    server.has_inhrelid = driver.m_has_inhrelid;
    server.has_tgisconstraint = driver.m_has_tgisconstraint;
    const bool backslashes = server.backslash_escapes;
    // The connection's own escaping is preferred. When it reports failure, the static fallback is
    // told whether the server reads backslashes as escapes, since that decides whether they need
    // treatment inside a literal.
    server.escape_literal = [&driver, backslashes](std::string_view text) {
        std::string out;
        return driver.EscapeLiteralConn(text, out) ? out : CPgCatalogQueries::EscapeLiteral(text, backslashes);
    };
    server.quote_identifier = [&driver](std::string_view name) {
        std::string out;
        return driver.QuoteIdentifierConn(name, out) ? out : CPgCatalogQueries::QuoteIdentifier(name);
    };
    return CPgCatalogQueries(server);
}

// ---- running statements ----------------------------------------------------------------

int CPgPropertySheets::QueryRow(const std::string& sql, Values& row, bool& found)
{
    // Reads the first row only; further rows are ignored. The found flag is written only after the
    // statement has run, so callers set it to false beforehand and look at the status first.
    // Values are copied into row, which lets a caller keep them while later lookups run on the
    // same driver.
    row.clear();
    m_driver.SetSQL(sql.c_str());
    const int status = m_driver.Execute();
    if (status != DBRES_OK)
        return status;
    found = !m_driver.IsEOF();
    if (found) {
        const int count = m_driver.GetColumnCount();
        // Padded, so a sheet never reads past a shorter row than it expects.
        row.resize(size_t(count) < kMinRowWidth ? kMinRowWidth : size_t(count));
        for (int c = 0; c < count; ++c)
            m_driver.GetValue(c, row[size_t(c)]);
    }
    return DBRES_OK;
}

// For queries without which a sheet makes no sense: a missing row becomes an error here, whereas
// QueryRow reports it through found and leaves the decision to the caller.
int CPgPropertySheets::MainRow(const std::string& sql, Values& row)
{
    bool found = false;
    const int status = QueryRow(sql, row, found);
    if (status != DBRES_OK)
        return status;
    return found ? DBRES_OK : NotFound();
}

// Gathers column 0 of each row. An empty result is a success with no values. When fetching fails
// midway, the values read so far stay in the vector, so callers must check the status before using
// them.
int CPgPropertySheets::QueryColumn(const std::string& sql, Values& values)
{
    values.clear();
    m_driver.SetSQL(sql.c_str());
    int status = m_driver.Execute();
    std::string value;
    while (status == DBRES_OK && !m_driver.IsEOF()) {
        m_driver.GetValue(0, value);
        values.push_back(value);
        status = m_driver.FetchNext();
    }
    return status;
}

// Sets the driver's message and returns the status in one step, so that callers can write "return
// NotFound()". It overwrites any earlier message, and is therefore used only where no statement
// has just failed.
int CPgPropertySheets::NotFound()
{
    m_driver.m_error = kObjectNotFound;
    return DBRES_ERROR;
}

// Three outcomes count as success: an empty OID or "0" means no reference and gives an empty name
// without a query; an OID with a row gives its name; an OID without a row gives kUnknownObject, so
// a dangling reference does not spoil the sheet. Only a failing statement returns another status.
int CPgPropertySheets::LookupName(CPgCatalogQueries::LookupKind kind, const std::string& oid,
                                  std::string& name)
{
    name.clear();
    if (oid.empty() || oid == "0")
        return DBRES_OK;
    Values row;
    bool found = false;
    const int status = QueryRow(m_queries.Lookup(kind, oid), row, found);
    if (status != DBRES_OK)
        return status;
    name = found && !row.empty() ? row[0] : kUnknownObject;
    return DBRES_OK;
}

// Turns a vector such as "23 25" into "int4,text", with one query per item. The items come from
// VectorItems, so the list ends at the first "0" or at limit. On a failing lookup names is left as
// it was.
int CPgPropertySheets::LookupNames(CPgCatalogQueries::LookupKind kind, const std::string& oids,
                                   int limit, std::string& names)
{
    std::vector<std::string> items = VectorItems(oids, limit);
    for (std::string& item : items) {
        std::string name;
        const int status = LookupName(kind, item, name);
        if (status != DBRES_OK)
            return status;
        item = name;
    }
    names = Join(items, ",");
    return DBRES_OK;
}

// ---- enumerations ---------------------------------------------------------------------------

int CPgPropertySheets::StepList(bool& restart, const std::string& sql)
{
    // One step of an enumeration. With restart set, the statement is run and its first row becomes
    // current; otherwise the driver moves to the next row of the result it still holds. No other
    // statement may run on the driver between two steps, or FetchNext would continue in the wrong
    // result. On DBRES_OK the caller reads the current row itself.
    int status = DBRES_OK;
    if (restart) {
        // An empty statement is treated as an empty list. The restart flag stays set here, so the
        // next call comes through this branch again.
        if (sql.empty()) {
            m_driver.m_error = kObjectNotFound;
            return DBRES_END_OF_LIST;
        }
        m_driver.SetSQL(sql.c_str());
        status = m_driver.Execute();
        // Cleared only after a successful start. A failed Execute leaves the flag set, so the next
        // call runs the statement again rather than fetching from a result that does not exist.
        if (status == DBRES_OK)
            restart = false;
    } else {
        status = m_driver.FetchNext();
    }
    if (status != DBRES_OK)
        return status;
    // Covers both an empty first result and the step past the last row.
    if (m_driver.IsEOF()) {
        m_driver.m_error = kObjectNotFound;
        return DBRES_END_OF_LIST;
    }
    return DBRES_OK;
}

// The name is written only when there is a row; at the end of the list it keeps its old value. The
// statement text is built just for the first step, since later steps do not use it.
int CPgPropertySheets::NextObjectName(std::string& name)
{
    const bool restart = m_driver.m_list_restart;
    const int status = StepList(m_driver.m_list_restart, restart ? m_queries.ObjectList(m_driver.m_object_kind) : "");
    if (status == DBRES_OK)
        m_driver.GetValue(0, name);
    return status;
}

// Fills the definition from the current row of the column list; column 6 of the query is not used
// here. The length is not taken over as it stands but worked out by ColumnLength from type, attlen
// and typmod.
int CPgPropertySheets::NextColumnDefinition(CDbColumnDef& col)
{
    const bool restart = m_driver.m_column_restart;
    const int status = StepList(m_driver.m_column_restart, restart ? m_queries.ColumnList(m_driver.m_object_name) : "");
    if (status != DBRES_OK)
        return status;
    std::string attlen, notnull, typmod;
    m_driver.GetValue(0, col.m_name);
    m_driver.GetValue(1, col.m_type);
    m_driver.GetValue(2, attlen);
    m_driver.GetValue(3, notnull);
    m_driver.GetValue(4, col.m_default);
    m_driver.GetValue(5, typmod);
    m_driver.GetValue(7, col.m_comment);
    col.m_length = ColumnLength(col.m_type, attlen, typmod);
    // Either the SQL words or an empty string, not a true/false text as in the sheets.
    col.m_not_null = notnull == "t" ? "NOT NULL" : "";
    return DBRES_OK;
}

// The first call runs two statements: one for the table's column names and numbers, kept as text
// in the driver, then the index list that the calls step through. The order matters, because the
// index list must be the driver's current result when the method returns. Later calls only fetch
// the next index and resolve its key with the kept list.
int CPgPropertySheets::NextIndexDefinition(CDbIndexDef& index)
{
    index.Clear();
    // StepList clears this flag only when the index list has started. If that fails, the next call
    // reads the column names again as well.
    if (m_driver.m_index_restart) {
        Values columns;
        m_driver.SetSQL(m_queries.IndexColumnNames(m_driver.m_object_name).c_str());
        int status = m_driver.Execute();
        if (status != DBRES_OK)
            return status;
        // No columns means that the table itself was not found, which is an error. A table with
        // columns but no index ends with DBRES_END_OF_LIST from StepList instead.
        if (m_driver.IsEOF())
            return NotFound();
        std::string list, name, number;
        while (!m_driver.IsEOF()) {
            m_driver.GetValue(0, name);
            m_driver.GetValue(1, number);
            // Each column becomes "name, CR, number, LF", the form that IndexColumns takes apart.
            // Columns id and name with numbers 1 and 2 give "id\r1\nname\r2\n".
            list += name + "\r" + number + "\n";
            status = m_driver.FetchNext();
            if (status != DBRES_OK)
                return status;
        }
        // Stored only after the whole list was read, so a fetch error does not leave a partial
        // list in the driver.
        m_driver.m_index_columns = list;
    }
    const bool restart = m_driver.m_index_restart;
    const int status = StepList(m_driver.m_index_restart, restart ? m_queries.IndexList(m_driver.m_object_name) : "");
    if (status != DBRES_OK)
        return status;
    std::string unique, primary, indkey;
    m_driver.GetValue(0, index.m_name);
    m_driver.GetValue(1, unique);
    m_driver.GetValue(2, primary);
    m_driver.GetValue(3, indkey);
    index.m_unique = Tf(unique);
    index.m_primary = Tf(primary);
    std::string error;
    // The definition already holds name and flags at this point, so it is cleared when the key
    // cannot be resolved. The row counts as consumed: a further call goes on to the next index.
    if (IndexColumns(indkey, m_driver.m_index_columns, index.m_columns, error) != DBRES_OK) {
        m_driver.m_error = error;
        index.Clear();
        return DBRES_ERROR;
    }
    return DBRES_OK;
}

// ---- sheets -----------------------------------------------------------------------------------

int CPgPropertySheets::GetObjectProperties(CDbPropertyList& list)
{
    // Cleared at the start so nothing of an earlier object remains, and again on failure because a
    // sheet may have set its source or added entries before a later query failed. The caller gets
    // either a complete sheet or an empty list with the status.
    list.Clear();
    const int status = Dispatch(list);
    if (status != DBRES_OK)
        list.Clear();
    return status;
}

// Sheets read the object name from the driver themselves, so kind and name must both be set before
// the call. A kind without a sheet succeeds with an empty list.
int CPgPropertySheets::Dispatch(CDbPropertyList& list)
{
    switch (m_driver.m_object_kind) {
    case OBJKIND_SERVER: return ServerSheet(list);
    case OBJKIND_TABLE: return TableSheet(list);
    case OBJKIND_VIEW: return ViewSheet(list);
    case OBJKIND_INDEX: return IndexSheet(list);
    case OBJKIND_FUNCTION: return FunctionSheet(list);
    case OBJKIND_TYPE: return TypeSheet(list);
    case OBJKIND_TRIGGER: return TriggerSheet(list);
    case OBJKIND_SEQUENCE: return SequenceSheet(list);
    case OBJKIND_USER: return UserSheet(list);
    case OBJKIND_GROUP: return GroupSheet(list);
    case OBJKIND_AGGREGATE: return AggregateSheet(list);
    case OBJKIND_LANGUAGE: return LanguageSheet(list);
    case OBJKIND_OPERATOR: return OperatorSheet(list);
    case OBJKIND_RULE: return RuleSheet(list);
    case OBJKIND_LARGE_OBJECT: return LargeObjectSheet(list);
    case OBJKIND_DATABASE: return DatabaseSheet(list);
    case OBJKIND_PARAMETER: return ParameterSheet(list);
    case OBJKIND_PROCESS: return ProcessSheet(list);
    case OBJKIND_SCHEMA: return SchemaSheet(list);
    default: return DBRES_OK; // no sheet: nothing to show
    }
}

// The one sheet that runs no query: its values come from what the driver knows about its
// connection.
int CPgPropertySheets::ServerSheet(CDbPropertyList& list)
{
    list.Add("DBMS名", "PostgreSQL");
    list.Add("ﾊﾞｰｼﾞｮﾝ情報", m_driver.m_version);
    list.Add("ｻｰﾊﾞｰ名", m_driver.m_host);
    list.Add("ﾕｰｻﾞ名", m_driver.m_user);
    list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", m_driver.m_dbname);
    list.Add("ﾎﾟｰﾄ番号", m_driver.m_port);
    list.Add("ｵﾌﾟｼｮﾝ", m_driver.m_options);
    list.Add("ﾃﾞﾌｫﾙﾄ出力先", m_driver.m_tty);
    return DBRES_OK;
}

// Columns of the main row: owner, oid, privileges, comment and, from 7.3, schema. The oid is then
// used to find the parent tables, which are joined with commas; a table without parents shows an
// empty value.
int CPgPropertySheets::TableSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    int status = MainRow(m_queries.TableSheet(name), v);
    if (status != DBRES_OK)
        return status;
    Values parents;
    status = QueryColumn(m_queries.TableParents(v[1]), parents);
    if (status != DBRES_OK)
        return status;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    list.Add("oid (pg_class)", v[1]);
    list.Add("ｺﾒﾝﾄ", v[3]);
    if (v73)
        list.Add("ｽｷｰﾏ", v[4]);
    list.Add("ｵｰﾅｰ", v[0]);
    list.Add("ﾃｰﾌﾞﾙ名", name);
    list.Add("親ｸﾗｽ", Join(parents, ","));
    list.Add("権限", v[2]);
    return DBRES_OK;
}

// Needs two queries, the source and the properties, and both must find a row.
int CPgPropertySheets::ViewSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    int status = MainRow(m_queries.ViewSource(name), v);
    if (status != DBRES_OK)
        return status;
    // Copied before the next query, because the same vector is refilled by it and v[0] is an oid
    // from then on.
    list.m_source = v[0];
    status = MainRow(m_queries.ViewSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("oid (pg_class)", v[0]);
    list.Add("ｺﾒﾝﾄ", v[2]);
    if (m_queries.IsAtLeast(7, 3))
        list.Add("ｽｷｰﾏ", v[3]);
    list.Add("ﾋﾞｭｰ名", name);
    list.Add("権限", v[1]);
    return DBRES_OK;
}

// Runs the main query for the index itself, then source and detail by its oid, then lookups for
// the names behind the OIDs. The number and meaning of the detail columns depend on the server
// version, so they are given names once and used by name below.
int CPgPropertySheets::IndexSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    const bool v72 = m_queries.IsAtLeast(7, 2);
    Values main;
    int status = MainRow(m_queries.IndexSheet(name), main);
    if (status != DBRES_OK)
        return status;
    // A copy of the oid, needed by two queries and for display.
    const std::string oid = main[0];
    Values v;
    bool found = false;
    status = QueryRow(m_queries.IndexSource(oid), v, found);
    if (status != DBRES_OK)
        return status;
    // A missing source is not an error; the sheet is then shown without it.
    if (found)
        list.m_source = v[0];
    status = MainRow(m_queries.IndexDetail(oid), v);
    if (status != DBRES_OK)
        return status;

    // The detail columns by meaning; servers before 7.2 have two more in the middle.
    const std::string& indrelid = v[0];
    // These names are references into v. The lookups below use rows of their own, so v stays
    // unchanged; filling v again after this point would make the references wrong or dangling.
    const std::string& indproc = v[1];
    const std::string& indkey = v[2];
    const std::string& indclass = v[3];
    // Before 7.2 columns 5 and 6 hold the islossy and haskeytype flags, which pushes the rest back
    // by two: the unique flag is v[5] from 7.2 and v[7] before.
    const size_t shift = v72 ? 0 : 2;
    const std::string& unique = v[5 + shift];
    const std::string& primary = v[6 + shift];
    const std::string& reference = v[7 + shift];

    std::string owner, table, procName, classes, refTable;
    // The chain stops at the first lookup that fails and status keeps its value. An index without
    // a referenced table has an empty OID or "0" there and gets an empty name without a query.
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_USENAME, main[1], owner)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_RELNAME, indrelid, table)) != DBRES_OK
        || (status = LookupNames(CPgCatalogQueries::LOOKUP_OPCNAME, indclass, -1, classes)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_RELNAME, reference, refTable)) != DBRES_OK)
        return status;
    // From 7.2 the query already gives the function's name; before that it gives an OID which has
    // to be looked up.
    if (v72)
        procName = indproc;
    else if ((status = LookupName(CPgCatalogQueries::LOOKUP_PRONAME, indproc, procName)) != DBRES_OK)
        return status;

    list.Add("oid (pg_class)", oid);
    list.Add("ｺﾒﾝﾄ", main[2]);
    if (v73)
        list.Add("ｽｷｰﾏ", main[3]);
    list.Add("ｵｰﾅｰ", owner);
    list.Add("ｲﾝﾃﾞｯｸｽ名", name);
    list.Add("ﾃｰﾌﾞﾙ名", table);
    list.Add("実行関数", procName);
    list.Add("演算子ｸﾗｽ", classes);
    list.Add("ｸﾗｽﾀ", Tf(v[4]));
    if (!v72) {
        list.Add("islossy", Tf(v[5]));
        list.Add("haskeytype", Tf(v[6]));
    }
    list.Add("ﾕﾆｰｸ", Tf(unique));
    list.Add("ﾌﾟﾗｲﾏﾘ", Tf(primary));
    list.Add("外部参照ﾃｰﾌﾞﾙ", refTable);
    // Column 8 has this meaning only from 7.3, where the shift is 0. Before 7.2 the same position
    // holds the primary flag.
    if (v73)
        list.Add("ｴｸｽﾌﾟﾚｯｼｮﾝﾂﾘｰ", v[8]);

    // Replaces each column number by its name, with one query per column, and lists them one per
    // line in key order. Unlike the OID lookups, a number without a row fails the whole sheet,
    // because MainRow is used.
    std::vector<std::string> columns = VectorItems(indkey);
    for (std::string& number : columns) {
        Values column;
        status = MainRow(m_queries.IndexColumnName(indrelid, number), column);
        if (status != DBRES_OK)
            return status;
        number = column[0];
    }
    list.m_detail = Join(columns, "\n");
    return DBRES_OK;
}

// The object name carries the argument types in parentheses, since functions may share a name. An
// object name without that part is reported as not found before any query runs.
int CPgPropertySheets::FunctionSheet(CDbPropertyList& list)
{
    std::string name, arguments;
    if (!SplitNameAndParenthesis(m_driver.m_object_name, name, arguments))
        return NotFound();
    Values v;
    int status = MainRow(m_queries.FunctionSheet(name, arguments), v);
    if (status != DBRES_OK)
        return status;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    // Positions of the columns the two forms share.
    const size_t nargs = v73 ? 2 : 4, rettype = v73 ? 3 : 5, retset = v73 ? 4 : 6,
                 argtypes = v73 ? 5 : 7, probin = v73 ? 6 : 8, prosrc = v73 ? 7 : 9,
                 oid = v73 ? 8 : 10, comment = v73 ? 9 : 11;
    std::string args, returns;
    // The argument count limits how many entries of the type vector are resolved. An empty count
    // becomes 0 through atoi, which gives an empty argument list.
    if ((status = LookupNames(CPgCatalogQueries::LOOKUP_TYPNAME, v[argtypes], std::atoi(v[nargs].c_str()),
                              args)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[rettype], returns)) != DBRES_OK)
        return status;

    list.Add("oid (pg_proc)", v[oid]);
    list.Add("ｺﾒﾝﾄ", v[comment]);
    // Column 11 is the schema only in the 7.3 form; in the older form the comment stands there.
    // Fixed indexes in this method are valid only inside their version branch.
    if (v73)
        list.Add("ｽｷｰﾏ", v[11]);
    list.Add("ｵｰﾅｰ", v[0]);
    list.Add("関数名", name);
    list.Add("引数", args);
    list.Add("戻値型", returns);
    // The 7.3 form delivers a "t" or "f" flag to be decoded; the older form's value is shown as it
    // arrives.
    list.Add("戻値ｾｯﾄ", v73 ? Tf(v[retset]) : v[retset]);
    list.Add("引数個数", v[nargs]);
    list.Add("言語", v[1]);
    list.Add("ｵﾌﾞｼﾞｪｸﾄﾌｧｲﾙﾊﾟｽ", v[probin]);
    if (v73) {
        list.Add("ｽﾄﾘｸﾄ", Tf(v[10]));
        list.Add("集約関数", Tf(v[12]));
        list.Add("prosecdef", Tf(v[13]));
        list.Add("provolatile", v[14]);
        list.Add("ｱｸｾｽ権限", v[15]);
    } else {
        list.Add("ﾕｰｻﾞ実行", Tf(v[2]));
        list.Add("ｷｬｯｼｭ", Tf(v[3]));
        if (m_queries.IsAtLeast(7, 1))
            list.Add("ｽﾄﾘｸﾄ", Tf(v[12]));
    }
    list.m_source = v[prosrc];
    return DBRES_OK;
}

// The type query has two forms, one from 7.3 and one before, with nearly all columns at different
// positions. A new column in either form means checking the position table as well as the fixed
// indexes used further down.
int CPgPropertySheets::TypeSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    int status = MainRow(m_queries.TypeSheet(name), v);
    if (status != DBRES_OK)
        return status;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    // Positions in the two forms of the query.
    const size_t byval = v73 ? 2 : 3, typtype = v73 ? 3 : 4, defined = v73 ? 4 : 5,
                 delim = v73 ? 5 : 6, relid = v73 ? 6 : 7, elem = v73 ? 7 : 8, input = v73 ? 8 : 9,
                 output = v73 ? 9 : 10, align = v73 ? 10 : 13, deflt = v73 ? 11 : 14,
                 oid = v73 ? 12 : 15, comment = v73 ? 13 : 16, storage = v73 ? 14 : 17;
    std::string owner, relation, element, base;
    // Base type lookup takes part only from 7.3. The test on v73 must come first, because in the
    // older form v[17] is the storage column and not an OID.
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_USENAME, v[0], owner)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_RELNAME, v[relid], relation)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[elem], element)) != DBRES_OK
        || (v73 && (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[17], base)) != DBRES_OK))
        return status;

    list.Add("oid (pg_type)", v[oid]);
    list.Add("ｺﾒﾝﾄ", v[comment]);
    if (v73)
        list.Add("ｽｷｰﾏ", v[15]);
    list.Add("ｵｰﾅｰ", owner);
    list.Add("型名", name);
    list.Add("内部長", v[1]);
    if (!v73)
        list.Add("外部長", v[2]);
    list.Add("値渡し", Tf(v[byval]));
    list.Add("種類", v[typtype]);
    list.Add("定義済", Tf(v[defined]));
    list.Add("ﾃﾞﾘﾐﾀ", v[delim]);
    list.Add("基本ｸﾗｽ", relation);
    list.Add("配列型", element);
    list.Add("input関数", v[input]);
    list.Add("output関数", v[output]);
    if (!v73) {
        list.Add("recieve関数", v[11]);
        list.Add("send関数", v[12]);
    }
    list.Add("ﾃﾞﾌｫﾙﾄ値", v[deflt]);
    list.Add("ｱﾗｲﾒﾝﾄ", v[align]);
    // The older form covers servers without this property too, so it is added only from 7.1.
    if (v73 || m_queries.IsAtLeast(7, 1))
        list.Add("ｽﾄﾚｰｼﾞ技術", v[storage]);
    if (v73) {
        list.Add("NOT NULL制約", Tf(v[16]));
        list.Add("typbasetype", base);
        list.Add("typmod", v[18]);
        list.Add("typndims", v[19]);
        list.Add("typdefaultbin", v[20]);
    }
    return DBRES_OK;
}

// Trigger names are unique only within a table, so the object name has the form "trigger (table)"
// and both parts go into the query.
int CPgPropertySheets::TriggerSheet(CDbPropertyList& list)
{
    std::string trigger, table;
    if (!SplitNameAndParenthesis(m_driver.m_object_name, trigger, table))
        return NotFound();
    Values v;
    int status = MainRow(m_queries.TriggerSheet(trigger, table), v);
    if (status != DBRES_OK)
        return status;
    std::string constraintTable;
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_RELNAME, v[6], constraintTable)) != DBRES_OK)
        return status;
    list.Add("oid (pg_trigger)", v[12]);
    list.Add("ｺﾒﾝﾄ", v[13]);
    list.Add("ﾄﾘｶﾞ名", trigger);
    list.Add("ﾃｰﾌﾞﾙ名", v[0]);
    list.Add("関数名", v[1]);
    // The server packs timing, events and level into one number, which TriggerType spells out. An
    // empty value counts as 0.
    list.Add("種類", TriggerType(std::atoi(v[2].c_str())));
    list.Add("有効", Tf(v[3]));
    list.Add("RI制約", Tf(v[4]));
    list.Add("RI制約名", v[5]);
    list.Add("RIﾃｰﾌﾞﾙ名", constraintTable);
    list.Add("猶予ﾓｰﾄﾞ", Tf(v[7]));
    list.Add("初期猶予ﾓｰﾄﾞ", Tf(v[8]));
    list.Add("引数個数", v[9]);
    list.Add("attr", v[10]);
    list.Add("引数", v[11]);
    return DBRES_OK;
}

// The display order differs from the column order: oid, comment and owner come first in the sheet
// but are columns 5, 7 and 4 of the row.
int CPgPropertySheets::SequenceSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.SequenceSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("oid (pg_class)", v[5]);
    list.Add("ｺﾒﾝﾄ", v[7]);
    list.Add("ｵｰﾅｰ", v[4]);
    list.Add("ｼｰｹﾝｽ名", name);
    list.Add("最終値", v[0]);
    list.Add("増分値", v[1]);
    list.Add("最小値", v[2]);
    list.Add("最大値", v[3]);
    list.Add("ｷｬｯｼｭ数", v[8]);
    list.Add("ｻｲｸﾙ", v[9]);
    list.Add("ｺｰﾙ済ﾌﾗｸﾞ", v[10]);
    list.Add("権限", v[6]);
    return DBRES_OK;
}

int CPgPropertySheets::UserSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.UserSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("ﾕｰｻﾞｼｽﾃﾑID", v[4]);
    list.Add("ﾕｰｻﾞ名", name);
    list.Add("ﾃﾞｰﾀﾍﾞｰｽ生成", Tf(v[0]));
    // Column 5 changes its meaning with 7.3: run-time parameter defaults from then on, a
    // true/false flag for tracing before.
    if (m_queries.IsAtLeast(7, 3))
        list.Add("ﾃﾞﾌｫﾙﾄ実行時ﾊﾟﾗﾒｰﾀ", v[5]);
    else
        list.Add("ﾄﾚｰｽ", Tf(v[5]));
    list.Add("特権ﾕｰｻﾞ", Tf(v[1]));
    list.Add("ｶﾀﾛｸﾞ更新", Tf(v[2]));
    list.Add("有効日付", v[3]);
    return DBRES_OK;
}

int CPgPropertySheets::GroupSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    int status = MainRow(m_queries.GroupSheet(name), v);
    if (status != DBRES_OK)
        return status;
    const bool v72 = m_queries.IsAtLeast(7, 2);
    // Before 7.2 the row starts with the group's oid, so id and member list stand one column
    // later. Both are references into v, which is not refilled in this method.
    const std::string& sysid = v[v72 ? 0 : 1];
    const std::string& grolist = v[v72 ? 1 : 2];
    std::string members = grolist;
    // A list of at most two characters, such as "{}" or an empty value, has no members to look up
    // and is shown as it is.
    if (grolist.size() > 2) {
        // "{100,101}": each id as its user's name with the id in parentheses.
        const std::string inner = grolist.substr(1, grolist.size() - 2);
        std::vector<std::string> items;
        size_t start = 0;
        for (;;) {
            // For "100,101" the first comma is at 3, giving "100" and a new start of 4; the next
            // search finds none, so the rest, "101", is the last id. A user that no longer exists
            // keeps its id in the output, behind the text for an unknown object.
            const size_t comma = inner.find(',', start);
            const std::string id = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::string user;
            if ((status = LookupName(CPgCatalogQueries::LOOKUP_USENAME, id, user)) != DBRES_OK)
                return status;
            items.push_back(user + "(" + id + ")");
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        members = Join(items, ",");
    }
    if (!v72)
        list.Add("oid(pg_group)", v[0]);
    list.Add("ｸﾞﾙｰﾌﾟ名", name);
    list.Add("ｸﾞﾙｰﾌﾟID", sysid);
    list.Add("ﾕｰｻﾞ", members);
    return DBRES_OK;
}

// An aggregate is identified by name and input type, so the type name from "sum(int4)" is first
// turned into its OID and then used with the name in the main query.
int CPgPropertySheets::AggregateSheet(CDbPropertyList& list)
{
    std::string name, type;
    if (!SplitAggregate(m_driver.m_object_name, name, type))
        return NotFound();
    Values t;
    int status = MainRow(m_queries.AggregateTypeOid(type), t);
    if (status != DBRES_OK)
        return status;
    Values v;
    status = MainRow(m_queries.AggregateSheet(name, t[0]), v);
    if (status != DBRES_OK)
        return status;
    const bool v71 = m_queries.IsAtLeast(7, 1);
    std::string owner;
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_USENAME, v[0], owner)) != DBRES_OK)
        return status;
    // From 7.1 an aggregate has a single transition function; before that it has two, each with
    // its own type and initial value. The two rows have different layouts, so each branch uses its
    // own indexes.
    if (v71) {
        std::string transType, finalType;
        if ((status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[3], transType)) != DBRES_OK
            || (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[4], finalType)) != DBRES_OK)
            return status;
        list.Add(m_queries.IsAtLeast(7, 3) ? "oid (pg_proc)" : "oid (pg_aggregate)", v[6]);
        list.Add("ｺﾒﾝﾄ", v[7]);
        list.Add("ｵｰﾅｰ", owner);
        list.Add("集約関数名", name);
        list.Add("推移関数名", v[1]);
        list.Add("最終演算関数名", v[2]);
        list.Add("型", type);
        list.Add("推移関数戻型", transType);
        list.Add("最終演算関数戻型", finalType);
        list.Add("推移関数初期値", v[5]);
        return DBRES_OK;
    }
    std::string trans1, trans2, finalType;
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[4], trans1)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[5], trans2)) != DBRES_OK
        || (status = LookupName(CPgCatalogQueries::LOOKUP_TYPNAME, v[6], finalType)) != DBRES_OK)
        return status;
    list.Add("oid (pg_aggregate)", v[9]);
    list.Add("ｺﾒﾝﾄ", v[10]);
    list.Add("ｵｰﾅｰ", owner);
    list.Add("集約関数名", name);
    list.Add("推移関数1名", v[1]);
    list.Add("推移関数2名", v[2]);
    list.Add("最終演算関数名", v[3]);
    list.Add("型", type);
    list.Add("推移関数1戻型", trans1);
    list.Add("推移関数2戻型", trans2);
    list.Add("最終演算関数戻値", finalType);
    list.Add("推移関数1初期値", v[7]);
    list.Add("推移関数2初期値", v[8]);
    return DBRES_OK;
}

// Columns 2 and 5 depend on the version: column 2 gets a different label from 7.3, and column 5 is
// read only from then on.
int CPgPropertySheets::LanguageSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.LanguageSheet(name), v);
    if (status != DBRES_OK)
        return status;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    list.Add("oid (pg_language)", v[4]);
    list.Add("言語名", name);
    list.Add("PL/pgsql", Tf(v[0]));
    list.Add("一般ﾕｰｻﾞ利用", Tf(v[1]));
    list.Add(v73 ? "ﾊﾞﾘﾃﾞｰﾀ" : "ｺﾝﾊﾟｲﾗ", v[2]);
    list.Add("実行関数名", v[3]);
    if (v73)
        list.Add("ｱｸｾｽ権限", v[5]);
    return DBRES_OK;
}

// An operator is identified by its symbol together with result, left and right type. The three
// type names are turned into OIDs first, then the main query runs, then the related operators and
// the comment are looked up.
int CPgPropertySheets::OperatorSheet(CDbPropertyList& list)
{
    OperatorName parts;
    if (!SplitOperator(m_driver.m_object_name, parts))
        return NotFound();
    // The operand types as OIDs; a missing side is "0".
    std::string oids[3];
    const std::string* types[3] = {&parts.result, &parts.left, &parts.right};
    // The order result, left, right has to match the argument order of OperatorSheet below. A type
    // name that is given but unknown to the server ends in not found.
    for (int i = 0; i < 3; ++i) {
        if (types[i]->empty()) {
            oids[i] = "0";
            continue;
        }
        Values row;
        const int status = MainRow(m_queries.OperatorTypeOid(*types[i]), row);
        if (status != DBRES_OK)
            return status;
        oids[i] = row[0];
    }
    Values v;
    int status = MainRow(m_queries.OperatorSheet(parts.op, oids[0], oids[1], oids[2]), v);
    if (status != DBRES_OK)
        return status;
    const bool v73 = m_queries.IsAtLeast(7, 3);
    // Positions in the two forms of the query.
    const size_t canhash = v73 ? 1 : 3, code = v73 ? 2 : 4, rest = v73 ? 3 : 5, join = v73 ? 4 : 6,
                 com = v73 ? 5 : 7, negate = v73 ? 6 : 8, lsort = v73 ? 7 : 9, rsort = v73 ? 8 : 10,
                 oid = v73 ? 9 : 11;
    // The related operators: commutator, negator, the sort operators and, from 7.3,
    // the comparison operators.
    std::vector<size_t> related = {com, negate, lsort, rsort};
    // In the older form v[11] is the operator's own oid, so these two positions may only be added
    // from 7.3.
    if (v73) {
        related.push_back(11);
        related.push_back(12);
    }
    // Runs parallel to related: names[4] and names[5] exist only when the comparison operators
    // were added, which is why their entries below stand under the same version test.
    std::vector<std::string> names(related.size());
    for (size_t i = 0; i < related.size(); ++i) {
        if ((status = LookupName(CPgCatalogQueries::LOOKUP_OPRNAME, v[related[i]], names[i])) != DBRES_OK)
            return status;
    }
    // The comment is that of the operator's function; no answer leaves it empty.
    std::string comment;
    {
        Values row;
        bool found = false;
        status = QueryRow(m_queries.OperatorComment(v[code], v[oid]), row, found);
        // A cancelled statement must end the sheet, as the user asked for it to stop. Any other
        // failure of this query costs only the comment, and the sheet still returns DBRES_OK.
        if (status == DBRES_CANCELLED)
            return status;
        if (status == DBRES_OK && found && !row.empty())
            comment = row[0];
    }
    // The side without a type decides: no left type means a prefix operator, no right type a
    // postfix one, and both present a binary one.
    const char* kind = parts.left.empty() ? "左単項" : parts.right.empty() ? "右単項" : "左右両項";

    list.Add("oid (pg_operator)", v[oid]);
    list.Add("ｺﾒﾝﾄ", comment);
    if (v73)
        list.Add("ｽｷｰﾏ", v[10]);
    list.Add("ｵｰﾅｰ", v[0]);
    list.Add("演算子名", parts.op);
    list.Add("左項型", parts.left);
    list.Add("右項型", parts.right);
    list.Add("演算結果型", parts.result);
    list.Add("種類", kind);
    if (!v73) {
        list.Add("精度", v[1]);
        list.Add("左結合", Tf(v[2]));
    }
    list.Add("ﾊｯｼｭ", Tf(v[canhash]));
    list.Add("交替演算子", names[0]);
    list.Add("否定演算子", names[1]);
    list.Add("左整列演算子", names[2]);
    list.Add("右整列演算子", names[3]);
    if (v73) {
        list.Add("less-than 演算子", names[4]);
        list.Add("greater-than 演算子", names[5]);
    }
    list.Add("実行関数名", v[code]);
    list.Add("制限関数名", v[rest]);
    list.Add("結合関数名", v[join]);
    return DBRES_OK;
}

// The rule's definition goes to the source part of the list; the event arrives as a number in text
// form and is decoded by RuleEvent.
int CPgPropertySheets::RuleSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.RuleSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.m_source = v[0];
    list.Add("oid (pg_rewrite)", v[1]);
    list.Add("ｺﾒﾝﾄ", v[2]);
    list.Add("ﾙｰﾙ名", name);
    list.Add("対象ﾃｰﾌﾞﾙ名", v[3]);
    list.Add("ｲﾍﾞﾝﾄ", RuleEvent(v[4]));
    list.Add("INSTEAD", Tf(v[5]));
    return DBRES_OK;
}

int CPgPropertySheets::LargeObjectSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    int status = MainRow(m_queries.LargeObjectSheet(name), v);
    if (status != DBRES_OK)
        return status;
    // From 7.1 the query gives just the comment, in column 0. Before that column 0 is an oid,
    // column 1 the owner's id and column 2 the comment, so the sheet ends here for newer servers.
    if (m_queries.IsAtLeast(7, 1)) {
        list.Add("ｺﾒﾝﾄ", v[0]);
        list.Add("ｵﾌﾞｼﾞｪｸﾄ名", name);
        return DBRES_OK;
    }
    std::string owner;
    if ((status = LookupName(CPgCatalogQueries::LOOKUP_USENAME, v[1], owner)) != DBRES_OK)
        return status;
    list.Add("oid(pg_class)", v[0]);
    list.Add("ｺﾒﾝﾄ", v[2]);
    list.Add("ｵｰﾅｰ", owner);
    list.Add("ｵﾌﾞｼﾞｪｸﾄ名", name);
    return DBRES_OK;
}

// Newer versions append columns at the end: 5 to 7 from 7.1, 8 and 9 from 7.2, 10 and 11 from 7.3.
// The earlier positions stay the same, so no position table is needed here.
int CPgPropertySheets::DatabaseSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.DatabaseSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("oid(pg_database)", v[0]);
    list.Add("ｺﾒﾝﾄ", v[4]);
    list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", name);
    list.Add("特権ﾕｰｻﾞｼｽﾃﾑID", v[1]);
    // From 8.3 the query gives the encoding's name (the numbers changed there).
    list.Add("ｴﾝｺｰﾃﾞｨﾝｸﾞ", m_queries.IsAtLeast(8, 3) ? v[2] : EncodingName(v[2]));
    list.Add("ﾊﾟｽ", v[3]);
    if (m_queries.IsAtLeast(7, 1)) {
        list.Add("ﾃﾝﾌﾟﾚｰﾄ", v[5]);
        list.Add("接続許可", v[6]);
        list.Add("最終ｼｽﾃﾑoid", v[7]);
    }
    if (m_queries.IsAtLeast(7, 2)) {
        list.Add("ﾊﾞｷｭｰﾑxid", v[8]);
        list.Add("ﾌﾛｰｽﾞﾝxid", v[9]);
    }
    if (m_queries.IsAtLeast(7, 3)) {
        list.Add("ﾃﾞﾌｫﾙﾄ実行時ﾊﾟﾗﾒｰﾀ", v[10]);
        list.Add("ｱｸｾｽ権限", v[11]);
    }
    return DBRES_OK;
}

int CPgPropertySheets::ParameterSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.ParameterSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("ﾊﾟﾗﾒｰﾀ名", name);
    list.Add("値", v[0]);
    return DBRES_OK;
}

// Process id, user and database come from the object name and are shown from there; the row adds
// the two ids and the running query. A process that has ended in the meantime gives no row and so
// not found, while a name that cannot be split has its own message.
int CPgPropertySheets::ProcessSheet(CDbPropertyList& list)
{
    std::string pid, user, database;
    if (!SplitProcess(m_driver.m_object_name, pid, user, database)) {
        m_driver.m_error = kBadProcessName;
        return DBRES_ERROR;
    }
    Values v;
    const int status = MainRow(m_queries.ProcessSheet(pid, user, database), v);
    if (status != DBRES_OK)
        return status;
    list.Add("ﾃﾞｰﾀﾍﾞｰｽoid", v[0]);
    list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", database);
    list.Add("ﾌﾟﾛｾｽID", pid);
    list.Add("ﾕｰｻﾞｼｽﾃﾑID", v[1]);
    list.Add("ﾕｰｻﾞ名", user);
    list.Add("実行中ｸｴﾘｰ", v[2]);
    return DBRES_OK;
}

int CPgPropertySheets::SchemaSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    Values v;
    const int status = MainRow(m_queries.SchemaSheet(name), v);
    if (status != DBRES_OK)
        return status;
    list.Add("oid (pg_namespace)", v[0]);
    list.Add("ｽｷｰﾏ名", name);
    list.Add("ｵｰﾅｰ", v[1]);
    list.Add("ｱｸｾｽ権限", v[2]);
    return DBRES_OK;
}

// ---- statistics --------------------------------------------------------------------------------

int CPgPropertySheets::GetObjectStatistics(CDbPropertyList& list)
{
    // The labels are matched to the result by position: label i describes column i of the
    // statement that Statistics builds for that kind. Adding or moving a label therefore requires
    // the same change in the query.
    static const char* const kDatabase[] = {
        "ﾊﾞｯｸｴﾝﾄﾞ数", "ｺﾐｯﾄされたﾄﾗﾝｻﾞｸｼｮﾝ総数", "ﾛｰﾙﾊﾞｯｸされたﾄﾗﾝｻﾞｸｼｮﾝ総数",
        "[I/O]ﾃﾞｨｽｸから読込まれたﾌﾞﾛｯｸ総数", "[I/O]ｷｬｯｼｭから読込まれたﾌﾞﾛｯｸ総数"};
    static const char* const kTable[] = {
        "ﾃｰﾌﾞﾙﾌﾙｽｷｬﾝ総数", "ﾃｰﾌﾞﾙﾌﾙｽｷｬﾝで返されたﾚｺｰﾄﾞ総数", "ｲﾝﾃﾞｯｸｽｽｷｬﾝ総数",
        "ｲﾝﾃﾞｯｸｽｽｷｬﾝで返されたﾚｺｰﾄﾞ総数", "insertされたﾚｺｰﾄﾞ総数", "updateされたﾚｺｰﾄﾞ総数",
        "deleteされたﾚｺｰﾄﾞ総数", "[ﾃｰﾌﾞﾙI/O] ﾃﾞｨｽｸから読込まれたﾌﾞﾛｯｸ総数",
        "[ﾃｰﾌﾞﾙI/O] ｷｬｯｼｭから読込まれたﾌﾞﾛｯｸ総数", "[ｲﾝﾃﾞｯｸｽI/O] ﾃﾞｨｽｸから読込まれたﾌﾞﾛｯｸ総数",
        "[ｲﾝﾃﾞｯｸｽI/O] ｷｬｯｼｭから読込まれたﾌﾞﾛｯｸ総数", "[ﾄｰｽﾄﾃｰﾌﾞﾙI/O] ﾃﾞｨｽｸから読込まれたﾌﾞﾛｯｸ総数",
        "[ﾄｰｽﾄﾃｰﾌﾞﾙI/O] ｷｬｯｼｭから読込まれたﾌﾞﾛｯｸ総数",
        "[ﾄｰｽﾄﾃｰﾌﾞﾙのｲﾝﾃﾞｯｸｽI/O] ﾃﾞｨｽｸから読込まれたﾌﾞﾛｯｸ総数",
        "[ﾄｰｽﾄﾃｰﾌﾞﾙのｲﾝﾃﾞｯｸｽI/O] ｷｬｯｼｭから読込まれたﾌﾞﾛｯｸ総数"};
    static const char* const kIndex[] = {
        "ｲﾝﾃﾞｯｸｽｽｷｬﾝ総数", "ｲﾝﾃﾞｯｸｽから読み込まれたﾚｺｰﾄﾞ総数", "ｷｬｯｼｭから読み込まれたﾚｺｰﾄﾞ総数",
        "[I/O]ﾃﾞｨｽｸから読み込まれたﾌﾞﾛｯｸ総数", "[I/O]ｷｬｯｼｭから読み込まれたﾌﾞﾛｯｸ総数"};
    static const char* const kSequence[] = {"[I/O]ﾃﾞｨｽｸから読み込まれたﾌﾞﾛｯｸ総数",
                                            "[I/O]ｷｬｯｼｭから読み込まれたﾌﾞﾛｯｸ総数"};

    list.Clear();
    const char* const* labels = nullptr;
    size_t count = 0;
    switch (m_driver.m_object_kind) {
    case OBJKIND_DATABASE: labels = kDatabase; count = std::size(kDatabase); break;
    case OBJKIND_TABLE: labels = kTable; count = std::size(kTable); break;
    case OBJKIND_INDEX: labels = kIndex; count = std::size(kIndex); break;
    case OBJKIND_SEQUENCE: labels = kSequence; count = std::size(kSequence); break;
    // Kinds without statistics succeed with an empty list, just as Dispatch does for kinds without
    // a sheet.
    default: return DBRES_OK;
    }
    const std::string sql = m_queries.Statistics(m_driver.m_object_kind, m_driver.m_object_name);
    if (sql.empty())
        return DBRES_OK; // the server keeps no statistics
    Values v;
    const int status = MainRow(sql, v);
    if (status != DBRES_OK) {
        list.Clear();
        return status;
    }
    // Rows are padded to at least kMinRowWidth values, so v.size() is no measure of what the
    // server sent; count keeps the loop to the labels that exist.
    for (size_t i = 0; i < count && i < v.size(); ++i)
        list.Add(labels[i], v[i]);
    return DBRES_OK;
}

// ---- decoders -------------------------------------------------------------------------------------

std::string CPgPropertySheets::Tf(std::string_view value)
{
    // Decodes the server's text form of a boolean. Anything else, including an empty value from
    // padding or NULL, becomes an empty string, so an unknown flag is not shown as false.
    if (value == "t")
        return "true";
    if (value == "f")
        return "false";
    return std::string();
}

// Gives the length as it is written in a column definition. Fixed-size types use attlen directly:
// "4" for an int4. Types of variable length have attlen -1 and carry the declared length plus 4 in
// the type modifier: varchar(20) has 24, which gives "20".
std::string CPgPropertySheets::ColumnLength(std::string_view type, std::string_view attlen,
                                            std::string_view atttypmod)
{
    const int typmod = std::atoi(std::string(atttypmod).c_str());
    std::string upper(type);
    for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    char text[32];
    // Tested before attlen, because numeric is also of variable length and its modifier would
    // otherwise come out as one large number. Less 4, the modifier holds the precision in the
    // upper 16 bits and the scale in the lower: numeric(10,2) has 655366, so t is 655362 and the
    // result "10,2".
    if (upper == "NUMERIC") {
        const int t = typmod - 4;
        std::snprintf(text, sizeof text, "%d,%d", (t >> 16) & 0xffff, t & 0xffff);
        return text;
    }
    if (attlen != "-1")
        return std::string(attlen);
    std::snprintf(text, sizeof text, "%d", typmod - 4);
    return text;
}

// Decodes the bits of tgtype: 1 for row level, 2 for before, then 4, 8 and 16 for the events. For
// 21, which is 16 + 4 + 1, the result is "AFTER INSERT OR UPDATE FOR EACH ROW ". Each piece brings
// its own trailing blank, so the result ends with one too.
std::string CPgPropertySheets::TriggerType(int tgtype)
{
    std::string out = (tgtype & 2) ? "BEFORE " : "AFTER ";
    bool first = true;
    const struct {
        int bit;
        const char* text;
    } events[] = {{4, "INSERT "}, {8, "DELETE "}, {16, "UPDATE "}};
    for (const auto& e : events) {
        if (!(tgtype & e.bit))
            continue;
        if (!first)
            out += "OR ";
        out += e.text;
        first = false;
    }
    out += (tgtype & 1) ? "FOR EACH ROW " : "FOR EACH STATEMENT ";
    return out;
}

// Used for servers before 8.3, where the query gives the encoding as a number. The number is the
// index into the table, so "6" gives MULE_INTERNAL; inserting or reordering names would shift the
// meaning of those after it.
std::string CPgPropertySheets::EncodingName(std::string_view number)
{
    static const char* const kNames[] = {
        "SQL_ASCII", "EUC_JP", "EUC_CN", "EUC_KR", "EUC_TW", "UNICODE", "MULE_INTERNAL",
        "LATIN1", "LATIN2", "LATIN3", "LATIN4", "LATIN5", "LATIN6", "LATIN7", "LATIN8", "LATIN9",
        "KOI8", "WIN", "ALT", "ISO_8859_5", "ISO_8859_6", "ISO_8859_7", "ISO_8859_8"};
    const std::string text(number);
    // Rejects empty text, signs and blanks, which atoi would otherwise accept or turn into 0 and
    // so report as the first encoding.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "不明";
    const int n = std::atoi(text.c_str());
    if (n < 0 || size_t(n) >= std::size(kNames) || text.size() > 3)
        return "不明";
    return kNames[n];
}

// Compares the text as it arrives, without converting it; any value other than "1" to "4" gives
// the word for unknown.
std::string CPgPropertySheets::RuleEvent(std::string_view evType)
{
    if (evType == "1")
        return "SELECT";
    if (evType == "2")
        return "UPDATE";
    if (evType == "3")
        return "INSERT";
    if (evType == "4")
        return "DELETE";
    return "不明";
}

// Translates an index key into column names with the list built by NextIndexDefinition, without a
// query, since the open index list must not be disturbed. The result follows the key order, not
// the list order: key "2 1" with "id\r1\nname\r2\n" gives "name\nid". On failure names is empty
// and error holds the message for the caller to pass on.
int CPgPropertySheets::IndexColumns(std::string_view indkey, std::string_view columns, std::string& names,
                                    std::string& error)
{
    names.clear();
    std::vector<std::string> found;
    for (const std::string& number : VectorItems(indkey)) {
        bool matched = false;
        size_t pos = 0;
        while (pos < columns.size()) {
            // The last line may lack its line feed; it then reaches to the end of the text.
            size_t end = columns.find('\n', pos);
            if (end == std::string_view::npos)
                end = columns.size();
            const std::string_view line = columns.substr(pos, end - pos);
            pos = end + 1;
            const size_t cr = line.find('\r');
            // Happens when a column name itself contains a line feed, which cuts its entry in two
            // and leaves the first part without a carriage return.
            if (cr == std::string_view::npos) {
                error = kBadColumnList;
                names.clear();
                return DBRES_ERROR;
            }
            // The whole number is compared as text, so "1" does not match "11".
            if (line.substr(cr + 1) == number) {
                found.emplace_back(line.substr(0, cr));
                matched = true;
                break;
            }
        }
        // The key names a column that the list does not have, for instance because the table
        // changed between the two statements.
        if (!matched) {
            error = kObjectNotFound;
            names.clear();
            return DBRES_ERROR;
        }
    }
    names = Join(found, "\n");
    return DBRES_OK;
}

// ---- object names ------------------------------------------------------------------------------------

bool CPgPropertySheets::SplitNameAndParenthesis(std::string_view text, std::string& name, std::string& inner)
{
    // The argument list and the table name hold no " (", the name may: split at the last.
    const size_t open = text.rfind(" (");
    // The closing parenthesis must be the last character. Together with the found " (" this
    // guarantees at least three characters from open on, so the length computed below cannot wrap
    // around.
    if (open == std::string_view::npos || text.empty() || text.back() != ')')
        return false;
    name = std::string(text.substr(0, open));
    // Leaves out the blank and both parentheses: "f (int4,text)" gives "int4,text", and "f ()"
    // gives an empty string, which is valid for a function without arguments.
    inner = std::string(text.substr(open + 2, text.size() - open - 3));
    return true;
}

// Aggregates are written without a blank before the parenthesis, hence a splitter of their own.
// "sum(int4)" has 9 characters with the parenthesis at 3, so the type is 9 - 3 - 2 = 4 characters
// long.
bool CPgPropertySheets::SplitAggregate(std::string_view text, std::string& name, std::string& type)
{
    const size_t open = text.rfind('(');
    if (open == std::string_view::npos || text.empty() || text.back() != ')')
        return false;
    name = std::string(text.substr(0, open));
    type = std::string(text.substr(open + 1, text.size() - open - 2));
    return true;
}

// Takes apart "(result)(operands)", where the operands are "left op right", "op right" or "left
// op". From "(bool)(int4 = int4)" come result bool, left int4, op "=" and right int4. The unused
// side stays empty, which OperatorSheet relies on for the OID "0" and for the kind of operator.
bool CPgPropertySheets::SplitOperator(std::string_view text, OperatorName& out)
{
    out = OperatorName();
    if (text.size() < 4 || text.front() != '(' || text.back() != ')')
        return false;
    // The first closing parenthesis ends the result type and must be followed directly by the
    // opening one of the operands. As the text also ends with a parenthesis, the length of body
    // below cannot become negative.
    const size_t close = text.find(')');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(')
        return false;
    out.result = std::string(text.substr(1, close - 1));
    const std::string_view body = text.substr(close + 2, text.size() - close - 3);
    const size_t blank = body.find(' ');
    const std::string_view first = body.substr(0, blank);
    // Operator characters are single bytes: the trail byte of a double-byte
    // character in a type name (ァ = 0x83 0x40) is none.
    bool isOperator = false;
    for (size_t i = 0; i < first.size(); i += platform::CharLength(first, i))
        isOperator = isOperator || (!platform::IsLeadByte(first[i]) && IsOperatorChar(first[i]));
    // With an operator character in the first word there is no left operand, and the rest after
    // the blank is the right type. The test has to come before the other forms, because "@ int4"
    // would otherwise be read as a left type followed by an operator.
    if (isOperator) { // prefix: "op right"
        out.op = std::string(first);
        if (blank != std::string_view::npos)
            out.right = std::string(body.substr(blank + 1));
        return !out.op.empty();
    }
    if (blank == std::string_view::npos)
        return false;
    const std::string_view rest = body.substr(blank + 1);
    const size_t second = rest.find(' ');
    out.left = std::string(first);
    if (second == std::string_view::npos) { // postfix: "left op"
        out.op = std::string(rest);
        return !out.op.empty();
    }
    out.op = std::string(rest.substr(0, second));
    out.right = std::string(rest.substr(second + 1));
    return true;
}

// Splits "1234 (app using sales)" into process id 1234, user app and database sales. On failure
// the three results are left untouched.
bool CPgPropertySheets::SplitProcess(std::string_view text, std::string& pid, std::string& user,
                                     std::string& database)
{
    static constexpr std::string_view kUsing = " using ";
    const size_t usingAt = text.find(kUsing);
    // A second " using " would make it unclear where the user name ends, so such a name is refused
    // rather than guessed at. The search starts one character later, not after the whole word, so
    // that two occurrences sharing a blank are found as well.
    if (usingAt == std::string_view::npos || text.find(kUsing, usingAt + 1) != std::string_view::npos)
        return false;
    const size_t blank = text.find(' ');
    const size_t open = text.find(" (");
    // The opening parenthesis must stand before " using ", otherwise the length of the user name
    // below would wrap around.
    if (open == std::string_view::npos || open > usingAt || text.back() != ')')
        return false;
    pid = std::string(text.substr(0, blank));
    user = std::string(text.substr(open + 2, usingAt - open - 2));
    database = std::string(text.substr(usingAt + kUsing.size(), text.size() - usingAt - kUsing.size() - 1));
    return true;
}

/*
 * Answers the explorer's questions about an ODBC data source by running catalogue functions on the
 * driver's statement and reading their rows through the driver. The list methods are called again
 * and again: with its restart flag set, a method runs the function and starts at the first row;
 * otherwise it goes on in the open result, so another statement run in between loses the place.
 * The flags, the selected name and the last index name live in the driver, since this object does
 * not outlast a call. The property sheet of a table also records the qualifier and owner that the
 * column and index requests then use.
 */
#include "drivers/odbc/odbccatalog.h"

#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "util/objkinds.h"
#include "drivers/odbc/odbcdriver.h"

namespace {

// A text argument of a catalogue function; an empty one is "any" (null).
SQLCHAR* Arg(const std::string& text)
{
    // An empty string sent as such would ask for objects that have no owner or qualifier, not for
    // any. The pointer refers into `text`, which must outlive the ODBC call.
    return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

SQLSMALLINT ArgLength(const std::string& text)
{
    return text.empty() ? 0 : SQLSMALLINT(text.size());
}

} // namespace

COdbcCatalog::COdbcCatalog(CODBCDriver& driver) : m_driver(driver) {}

std::string COdbcCatalog::Value(int col)
{
    // Columns count from 0 here, one less than in the ODBC descriptions: Value(2) of SQLTables is
    // its third column, TABLE_NAME.
    std::string value;
    m_driver.GetValue(col, value);
    return value;
}

void COdbcCatalog::SplitName(std::string_view name, std::string& owner, std::string& object)
{
    // Only the first dot splits: "a.b.c" gives owner "a" and object "b.c".
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        owner.clear();
        object = name;
    } else {
        owner = name.substr(0, dot);
        object = name.substr(dot + 1);
    }
}

const char* COdbcCatalog::TableTypes(int kind)
{
    // The quoted, comma-separated form is the one SQLTables reads as a list of types.
    switch (kind) {
    case OBJKIND_TABLE: return "'TABLE','GLOBAL TEMPORARY','LOCAL TEMPORARY'";
    case OBJKIND_VIEW: return "'VIEW'";
    case OBJKIND_ALIAS: return "'ALIAS','SYNONYM'";
    case OBJKIND_SYSTEM_TABLE: return "'SYSTEM TABLE'";
    default: return nullptr;
    }
}

bool COdbcCatalog::FindObjectRow(const std::string& owner, const std::string& name)
{
    // The current row is tested before any fetch and a match stays current, so a caller wanting
    // the next match must fetch first.
    while (!m_driver.IsEOF()) {
        if (Value(2) == name && (owner.empty() || Value(1) == owner))
            return true;
        if (m_driver.FetchNext() != DBRES_OK)
            return false;
    }
    return false;
}

int COdbcCatalog::NextObjectName(std::string& name)
{
    CODBCDriver& d = m_driver;
    const int kind = d.m_object_kind;
    if (d.m_list_restart) {
        int status;
        if (kind == OBJKIND_PROCEDURE) {
            status = d.RunCatalog([&](SQLHSTMT h) {
                return d.m_odbc.SQLProcedures(h, nullptr, 0, nullptr, 0, nullptr, 0);
            });
        } else if (const char* types = TableTypes(kind)) {
            status = d.RunCatalog([&](SQLHSTMT h) {
                return d.m_odbc.SQLTables(h, nullptr, 0, nullptr, 0, nullptr, 0,
                                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(types)), SQL_NTS);
            });
        } else {
            return DBRES_END_OF_LIST;
        }
        if (status != DBRES_OK)
            return status;
        // Cleared only after success, so a failed request is run anew by the next call.
        d.m_list_restart = false;
    } else {
        const int status = d.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    if (d.IsEOF())
        return DBRES_END_OF_LIST;
    const std::string owner = Value(1);
    std::string object = Value(2);
    if (kind == OBJKIND_PROCEDURE) {
        const size_t semicolon = object.find(';'); // a version suffix (p;1)
        if (semicolon != std::string::npos)
            object.resize(semicolon);
    }
    // Oracle's public synonyms are used without an owner, so they are listed bare; other objects
    // with an owner become "owner.object", the form SplitName takes apart again.
    const bool publicAlias = kind == OBJKIND_ALIAS && owner == "PUBLIC" && d.m_dbms_family == CODBCDriver::FAMILY_ORACLE;
    name = owner.empty() || publicAlias ? object : owner + "." + object;
    return DBRES_OK;
}

int COdbcCatalog::GetObjectProperties(CDbPropertyList& list)
{
    list.Clear();
    const int status = Sheet(list);
    if (status != DBRES_OK)
        list.Clear();
    return status;
}

int COdbcCatalog::Sheet(CDbPropertyList& list)
{
    CODBCDriver& d = m_driver;
    const int kind = d.m_object_kind;
    // The server sheet comes from what the driver already holds; no catalogue function is run.
    if (kind == OBJKIND_SERVER) {
        list.Add("DSN名", d.m_dsn);
        list.Add("DBMS名", d.m_dbms_name);
        list.Add("ﾊﾞｰｼﾞｮﾝ情報", d.m_dbms_version);
        list.Add("ﾕｰｻﾞ名", d.m_user);
        list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", d.m_database);
        return DBRES_OK;
    }
    std::string owner, object;
    SplitName(d.m_object_name, owner, object);
    const std::string ownerPattern = d.EscapePattern(owner);
    const std::string namePattern = d.EscapePattern(object);
    if (kind == OBJKIND_PROCEDURE) {
        const int status = d.RunCatalog([&](SQLHSTMT h) {
            return d.m_odbc.SQLProcedures(h, nullptr, 0, Arg(ownerPattern), ArgLength(ownerPattern),
                                          Arg(namePattern), ArgLength(namePattern));
        });
        if (status != DBRES_OK)
            return status;
        // No row leaves the values empty.
        list.Add("ﾌﾟﾛｼｰｼﾞｬ名", object);
        list.Add("所有者", Value(1));
        list.Add("ｸｵﾘﾌｧｲﾔ", Value(0));
        list.Add("ﾌﾟﾛｼｰｼﾞｬﾀｲﾌﾟ", Value(7));
        return DBRES_OK;
    }
    const char* types = TableTypes(kind);
    // A kind that SQLTables does not serve gets an empty sheet and success, not an error.
    if (!types)
        return DBRES_OK;
    const int status = d.RunCatalog([&](SQLHSTMT h) {
        return d.m_odbc.SQLTables(h, nullptr, 0, Arg(ownerPattern), ArgLength(ownerPattern), Arg(namePattern),
                                  ArgLength(namePattern), reinterpret_cast<SQLCHAR*>(const_cast<char*>(types)),
                                  SQL_NTS);
    });
    if (status != DBRES_OK)
        return status;
    // When the selected name has no owner, the first row with that table name is taken, whoever
    // owns it.
    FindObjectRow(owner, object);
    list.Add("ﾃｰﾌﾞﾙ名", Value(2));
    list.Add("所有者", Value(1));
    list.Add("ｸｵﾘﾌｧｲﾔ", Value(0));
    list.Add("ﾃｰﾌﾞﾙﾀｲﾌﾟ", Value(3));
    list.Add("備考", Value(4));
    // Kept for NextColumnDefinition and NextIndexDefinition, which narrow their requests by them;
    // they describe the table whose sheet was read last.
    d.m_table_qualifier = Value(0);
    d.m_table_owner = Value(1);
    return DBRES_OK;
}

int COdbcCatalog::NextColumnDefinition(CDbColumnDef& col)
{
    CODBCDriver& d = m_driver;
    std::string owner, object;
    SplitName(d.m_object_name, owner, object);
    if (d.m_columns_restart) {
        // The qualifier goes unescaped because SQLColumns takes it literally, while owner and
        // table name are search patterns.
        const std::string qualifier = d.m_table_qualifier;
        const std::string ownerPattern = d.EscapePattern(owner.empty() ? d.m_table_owner : owner);
        const std::string namePattern = d.EscapePattern(object);
        const int status = d.RunCatalog([&](SQLHSTMT h) {
            return d.m_odbc.SQLColumns(h, Arg(qualifier), ArgLength(qualifier), Arg(ownerPattern),
                                       ArgLength(ownerPattern), Arg(namePattern), ArgLength(namePattern), nullptr, 0);
        });
        if (status != DBRES_OK)
            return status;
        d.m_columns_restart = false;
    } else {
        const int status = d.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    // Tests the first row after a restart and the freshly fetched one otherwise, passing over rows
    // of other tables.
    if (!FindObjectRow(owner, object))
        return DBRES_END_OF_LIST;
    col.m_name = Value(3);
    col.m_type = Value(5);
    col.m_length = Value(7);
    // Column 10 is NULLABLE: "0" means no nulls, while both "1" (nullable) and "2" (unknown) leave
    // the text empty.
    col.m_not_null = Value(10) == "0" ? "NOT NULL" : "";
    return DBRES_OK;
}

int COdbcCatalog::NextIndexDefinition(CDbIndexDef& index)
{
    CODBCDriver& d = m_driver;
    index.Clear();
    std::string owner, object;
    SplitName(d.m_object_name, owner, object);
    if (d.m_indexes_restart) {
        // The table name of SQLStatistics is not a pattern.
        const std::string qualifier = d.m_table_qualifier;
        // The owner is not a pattern here either; escaping it would make the escape character part
        // of the name.
        const std::string tableOwner = owner.empty() ? d.m_table_owner : owner;
        const int status = d.RunCatalog([&](SQLHSTMT h) {
            return d.m_odbc.SQLStatistics(h, Arg(qualifier), ArgLength(qualifier), Arg(tableOwner),
                                          ArgLength(tableOwner), Arg(object), ArgLength(object), SQL_INDEX_ALL,
                                          SQL_QUICK);
        });
        if (status != DBRES_OK)
            return status;
        d.m_indexes_restart = false;
        // Otherwise unnamed rows at the start of this table's result would take the name of an
        // index from the previous one.
        d.m_last_index_name.clear();
    }
    // Rows without an index name (the table's own statistics row) are passed over.
    auto indexName = [&]() {
        // An unnamed row belongs to the last named one: names "a", "", "b" read as a, a, b. The
        // result is empty only before the first named row.
        const std::string name = Value(5);
        if (!name.empty())
            d.m_last_index_name = name;
        return name.empty() ? d.m_last_index_name : name;
    };
    // On later calls the current row is the one at which the previous call stopped, so nothing is
    // fetched before this test.
    while (!d.IsEOF() && (Value(2) != object || indexName().empty())) {
        const int status = d.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    if (d.IsEOF())
        return DBRES_END_OF_LIST;
    index.m_name = indexName();
    // Column 3 is NON_UNIQUE, hence "0" for a unique index. It is read before the loop below moves
    // off the index's first row.
    index.m_unique = Value(3) == "0" ? "true" : "false";
    // SQLStatistics does not tell which index serves the primary key.
    index.m_primary = "---";
    // There is one row per index column, so an index over x and y gives "x\ny\n". The loop stops
    // on the next index's first row and leaves it current for the next call. The last index is
    // returned with success only if FetchNext answers DBRES_OK on reaching the end and lets IsEOF
    // report it.
    while (!d.IsEOF() && Value(2) == object && indexName() == index.m_name) {
        index.m_columns += Value(8) + "\n";
        const int status = d.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    return DBRES_OK;
}

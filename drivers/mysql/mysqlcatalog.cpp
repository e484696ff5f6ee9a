/*
 * Answers catalogue requests for the object kind and name held in the driver: lists of names,
 * column and index definitions, and property sheets. Each query takes the same path: a statement
 * is built, Run executes it on the driver, and Value or ValueOf reads the driver's current row.
 * All methods share that one current row, so the order of running, finding and reading matters.
 * The lists are pulled one item per call, with restart flags in the driver telling the first call
 * from the later ones. Names built for the lists are taken apart again by the sheets, so both
 * sides must agree on their format.
 */
#include "drivers/mysql/mysqlcatalog.h"

#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/mysql/mysqldriver.h"
#include "util/objkinds.h"

#include <cctype>

// These texts replace the server's own message through Fail or SetOwnError: one for a feature the
// server lacks, one for a name that cannot be split, and the others for a lookup that finds no
// row.
const char* const CMySQLCatalog::kNotImplemented = "現在接続中のMySQLではこの機能は実装されていません。";
const char* const CMySQLCatalog::kObjectNotFound =
    "指定されたｵﾌﾞｼﾞｪｸﾄの詳細情報を取得することができませんでした。\r\n"
    "このｵﾌﾞｼﾞｪｸﾄは既に削除されている可能性があります。";
const char* const CMySQLCatalog::kBadName = "指定されたｵﾌﾞｼﾞｪｸﾄの名前を解析することが出来ませんでした。";
const char* const CMySQLCatalog::kStatusNotFound = "指定されたｽﾃｰﾀｽの詳細情報を取得することができませんでした。";
const char* const CMySQLCatalog::kProcessNotFound =
    "指定されたﾌﾟﾛｾｽの詳細情報を取得することができませんでした。\r\n"
    "このﾌﾟﾛｾｽは既に終了している可能性があります。";

namespace {

// Server error numbers the catalogue answers in its own way.
constexpr int kErrAccessDenied = 1045;     // login refused
constexpr int kErrSpecificAccess = 1227;   // a privilege (SUPER, BINLOG MONITOR...) is missing
constexpr int kErrSyntax = 1064;           // the server does not know the statement
constexpr int kErrNoSuchTable = 1146;      // mysql.func, mysql.host on servers without it
constexpr int kErrNoBinaryLogging = 1381;  // "show master logs" with the binary log off

// Entry i labels column i of kPrivColumns. PrivilegeSheet pairs the two by position and passes the
// count 10 itself, so a change here must be made in all three places.
const char* const kPrivLabels[] = {
    "SELECT権限", "INSERT権限", "UPDATE権限", "DELETE権限", "DBのCREATE権限",
    "DBのDROP権限", "GRANT権限", "参照権限", "INDEX権限", "ALTER権限",
};
const char* const kPrivColumns =
    "Select_priv,Insert_priv,Update_priv,Delete_priv,Create_priv,Drop_priv,Grant_priv,"
    "References_priv,Index_priv,Alter_priv";

// Works on its own copy and changes only a to z, whatever the locale; other bytes stay as they
// are.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The label of a master or slave status column: the known ones translated, any
// other upper-cased.
std::string ReplicationLabel(const std::string& column, bool slave)
{
    // The column member must be written in upper case, because it is compared with the upper-cased
    // server name: "Master_Host" is found as "MASTER_HOST".
    struct Label {
        const char* column;
        const char* label;
    };
    static const Label master[] = {
        {"FILE", "[ﾏｽﾀｰ] ﾊﾞｲﾅﾘﾛｸﾞﾌｧｲﾙ名"},
        {"POSITION", "[ﾏｽﾀｰ] ﾛｸﾞﾌｧｲﾙ内位置"},
        {"BINLOG_DO_DB", "[ﾏｽﾀｰ] 複製するDB"},
        {"BINLOG_IGNORE_DB", "[ﾏｽﾀｰ] 複製しないDB"},
    };
    static const Label slaves[] = {
        {"MASTER_HOST", "[ｽﾚｰﾌﾞ] ﾏｽﾀｰﾎｽﾄ"},
        {"MASTER_USER", "[ｽﾚｰﾌﾞ] ﾏｽﾀｰﾕｰｻﾞ"},
        {"MASTER_PORT", "[ｽﾚｰﾌﾞ] ﾏｽﾀｰﾎﾟｰﾄ番号"},
        {"CONNECT_RETRY", "[ｽﾚｰﾌﾞ] ﾘﾄﾗｲ間隔(秒)"},
        {"LOG_FILE", "[ｽﾚｰﾌﾞ] ﾊﾞｲﾅﾘﾛｸﾞﾌｧｲﾙ名"},
        {"POS", "[ｽﾚｰﾌﾞ] ﾛｸﾞﾌｧｲﾙ内位置"},
        {"SLAVE_RUNNING", "[ｽﾚｰﾌﾞ] 稼動状態"},
        {"REPLICATE_DO_DB", "[ｽﾚｰﾌﾞ] 複製するDB"},
        {"REPLICATE_IGNORE_DB", "[ｽﾚｰﾌﾞ] 複製しないDB"},
        {"LAST_ERRNO", "[ｽﾚｰﾌﾞ] 最終ｴﾗｰ番号"},
        {"LAST_ERROR", "[ｽﾚｰﾌﾞ] 最終ｴﾗｰﾒｯｾｰｼﾞ"},
        {"SKIP_COUNTER", "[ｽﾚｰﾌﾞ] ｽｷｯﾌﾟｶｳﾝﾀ"},
    };
    // The whole name has to match. A column that is in neither table, such as
    // Seconds_Behind_Master, is still listed, as SECONDS_BEHIND_MASTER.
    const std::string upper = Upper(column);
    if (slave) {
        for (const Label& l : slaves)
            if (upper == l.column)
                return l.label;
    } else {
        for (const Label& l : master)
            if (upper == l.column)
                return l.label;
    }
    return upper;
}

} // namespace

CMySQLCatalog::CMySQLCatalog(CMySQLDriver& driver) : m_driver(driver) {}

// After DBRES_OK the callers read the first row, or test IsEOF for an empty result, without
// calling FetchNext first. Calling it here would lose the first row.
int CMySQLCatalog::Run(const std::string& sql)
{
    m_driver.SetSQL(sql.c_str());
    return m_driver.Execute();
}

// The string starts empty and the result of GetValue is not tested, so a value that GetValue does
// not fill in is returned as empty text.
std::string CMySQLCatalog::Value(int col)
{
    std::string value;
    m_driver.GetValue(col, value);
    return value;
}

// A column the result does not have gives empty text, not an error. TableSheet relies on this for
// columns that differ between server versions.
std::string CMySQLCatalog::ValueOf(const char* name)
{
    const int col = m_driver.FindColumn(name);
    return col < 0 ? std::string() : Value(col);
}

// For values inside a statement; identifiers go through QuoteName instead. For LIKE, the wildcards
// are escaped first and the result is passed here, so that the escapes themselves survive the
// reading of the string literal.
std::string CMySQLCatalog::Literal(std::string_view text) const
{
    return "'" + m_driver.EscapeString(text) + "'";
}

// Searches from the current row onwards and does not go back. On true the matching row stays
// current, so the caller can read its other columns with Value. The comparison is exact, including
// case, and a fetch that does not return DBRES_OK counts as not found.
bool CMySQLCatalog::FindRow(int col, std::string_view text)
{
    while (!m_driver.IsEOF()) {
        if (Value(col) == text)
            return true;
        if (m_driver.FetchNext() != DBRES_OK)
            return false;
    }
    return false;
}

// Sets the message and returns the error status together, so that a caller can leave with a single
// return statement.
int CMySQLCatalog::Fail(const char* text)
{
    m_driver.SetOwnError(text);
    return DBRES_ERROR;
}

// ---- names -------------------------------------------------------------------

bool CMySQLCatalog::SplitUserHost(std::string_view name, bool withRest, std::string& user,
                                  std::string& host, std::string& rest)
{
    if (!withRest) {
        // The last "@" is the separator, since a user name may contain one itself: "a@b@localhost"
        // gives user "a@b" and host "localhost". An empty user, as in "@localhost", is accepted.
        const size_t at = name.rfind('@');
        if (at == std::string_view::npos)
            return false;
        user = name.substr(0, at);
        host = name.substr(at + 1);
        rest.clear();
        return true;
    }
    // The first " on " that ends a host: a run after an "@" without "@" or blank.
    for (size_t on = name.find(" on "); on != std::string_view::npos; on = name.find(" on ", on + 1)) {
        // A user name may contain " on " too. In "joe on x@localhost on shop" the first " on " has
        // no "@" before it and is skipped; the second gives user "joe on x", host "localhost" and
        // rest "shop".
        const size_t at = name.rfind('@', on);
        if (at == std::string_view::npos)
            continue;
        const std::string_view hostPart = name.substr(at + 1, on - at - 1);
        // A blank means this " on " still belongs to the user name. In "a@b c on d@host on db" the
        // first candidate host is "b c", so the search goes on and finds "host".
        if (hostPart.find(' ') != std::string_view::npos)
            continue;
        user = name.substr(0, at);
        host = hostPart;
        // 4 is the length of " on ".
        rest = name.substr(on + 4);
        return true;
    }
    return false;
}

// Splits at the first dot and leaves further dots in tail: "shop.orders.id" gives "shop" and
// "orders.id". Without a dot both outputs keep their old values. The text must not be a view of
// head, because head is written before tail is read from the text.
bool CMySQLCatalog::SplitAtDot(std::string_view text, std::string& head, std::string& tail)
{
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    head = text.substr(0, dot);
    tail = text.substr(dot + 1);
    return true;
}

// ---- lists -------------------------------------------------------------------

int CMySQLCatalog::ListQuery(std::string& sql) const
{
    // The concatenated names are more than display text: SplitUserHost, SplitAtDot and
    // PrivilegeSheet look for the same "@", " on " and "." again. A kind without a case here has
    // no list and ends at once.
    switch (m_driver.m_object_kind) {
    case OBJKIND_TABLE: sql = "SHOW TABLES"; break;
    case OBJKIND_FUNCTION: sql = "select name from mysql.func order by name"; break;
    case OBJKIND_DATABASE: sql = "SHOW DATABASES"; break;
    case OBJKIND_USER_PRIV: sql = "select CONCAT(user,'@',host) from mysql.user order by user,host"; break;
    case OBJKIND_DB_PRIV:
        sql = "select CONCAT(user,'@',host,' on ',db) from mysql.db order by user,host,db";
        break;
    case OBJKIND_HOST_PRIV: sql = "select CONCAT(host,' on ',db) from mysql.host order by host,db"; break;
    case OBJKIND_TABLE_PRIV:
        sql = "select CONCAT(user,'@',host,' on ',db,'.',table_name) from mysql.tables_priv"
              " order by user,host,db,table_name";
        break;
    case OBJKIND_COLUMN_PRIV:
        sql = "select CONCAT(user,'@',host,' on ',db,'.',table_name,'.',column_name) from"
              " mysql.columns_priv order by user,host,db,table_name,column_name";
        break;
    case OBJKIND_PARAMETER: sql = "SHOW VARIABLES"; break;
    case OBJKIND_PROCESS:
        // FULL keeps the server from cutting off the statement text of each process.
        sql = m_driver.IsServerAtLeast(3, 23, 0) ? "SHOW FULL PROCESSLIST" : "SHOW PROCESSLIST";
        break;
    case OBJKIND_STATUS: sql = "show status"; break;
    case OBJKIND_BINARY_LOG: sql = "show master logs"; break;
    case OBJKIND_OPEN_TABLE: sql = "show open tables"; break;
    default: return DBRES_END_OF_LIST;
    }
    return DBRES_OK;
}

int CMySQLCatalog::NextObjectName(std::string& name)
{
    const int kind = m_driver.m_object_kind;
    // The flag is cleared only after the statement has succeeded, so a call after a failure runs
    // the statement again instead of fetching from a result that does not exist.
    if (m_driver.m_list_restart) {
        std::string sql;
        if (ListQuery(sql) != DBRES_OK)
            return DBRES_END_OF_LIST;
        const int status = Run(sql);
        if (status != DBRES_OK) {
            const int number = m_driver.m_errno;
            // No binary log: an empty folder, not an error.
            if (kind == OBJKIND_BINARY_LOG && (number == 0 || number == kErrNoBinaryLogging))
                return DBRES_END_OF_LIST;
            // Each error number counts only for the kinds where it shows a missing feature. With
            // any other kind the status is returned unchanged and the server's message is not
            // replaced.
            if (((kind == OBJKIND_BINARY_LOG || kind == OBJKIND_OPEN_TABLE) && number == kErrSyntax)
                || ((kind == OBJKIND_FUNCTION || kind == OBJKIND_HOST_PRIV) && number == kErrNoSuchTable))
                return Fail(kNotImplemented);
            return status;
        }
        m_driver.m_list_restart = false;
    } else {
        const int status = m_driver.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    // Covers both a list that is empty from the start and one whose last row has been passed.
    if (m_driver.IsEOF())
        return DBRES_END_OF_LIST;

    if (kind == OBJKIND_PROCESS) {
        // Gives for example "12 (root@localhost)". SheetOf takes the process id back out by
        // cutting at " (".
        name = Value(0) + " (" + Value(1) + "@" + Value(2) + ")";
    } else if (kind == OBJKIND_OPEN_TABLE && m_driver.FindColumn("Database") >= 0) {
        // Servers that list open tables of every database name them db.table.
        name = ValueOf("Database") + "." + ValueOf("Table");
    } else {
        name = Value(0);
    }
    return DBRES_OK;
}

// ---- columns and indexes ---------------------------------------------------------

int CMySQLCatalog::NextColumnDefinition(CDbColumnDef& col)
{
    if (m_driver.m_object_kind != OBJKIND_TABLE)
        return DBRES_END_OF_LIST;
    if (m_driver.m_columns_restart) {
        const int status = Run("SHOW COLUMNS FROM " + CMySQLDriver::QuoteName(m_driver.m_object_name));
        if (status != DBRES_OK)
            return status;
        m_driver.m_columns_restart = false;
    } else {
        const int status = m_driver.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    if (m_driver.IsEOF())
        return DBRES_END_OF_LIST;
    col.m_name = Value(0);
    col.m_type = Value(1);
    // The length is not split off; it stays in the type text, as in "varchar(20)".
    col.m_length.clear();
    // Old servers leave Null empty for a NOT NULL column, current ones say NO.
    const std::string null = Value(2);
    col.m_not_null = null.empty() || null == "NO" ? "NOT NULL" : "";
    col.m_key = Value(3);
    col.m_default = Value(4);
    return DBRES_OK;
}

// Returns one index per call, although the server sends one row per indexed column. Rows with the
// same key name are joined into one definition.
int CMySQLCatalog::NextIndexDefinition(CDbIndexDef& index)
{
    // Column names are appended below, so what a reused object holds from the previous index has
    // to go first.
    index.Clear();
    if (m_driver.m_indexes_restart) {
        const int status = Run("SHOW INDEX FROM " + CMySQLDriver::QuoteName(m_driver.m_object_name));
        if (status != DBRES_OK) {
            // Only a plain error gets the catalogue's own message; other statuses pass through
            // with the driver's state untouched.
            if (status == DBRES_ERROR)
                m_driver.SetOwnError(kObjectNotFound);
            return status;
        }
        m_driver.m_indexes_restart = false;
    }
    // The previous call left the first row of this index current.
    if (m_driver.IsEOF())
        return DBRES_END_OF_LIST;
    // Whether the index is the primary key is not read from the result. Column 1 is Non_unique, so
    // "0" there means a unique index.
    index.m_primary = "---";
    index.m_unique = Value(1) == "0" ? "true" : "false";
    index.m_name = Value(2);
    // Expects the rows of one index to follow each other. An index over a and b collects "a\nb\n".
    // The loop stops on the first row of the next index and leaves it unread, which is why the
    // next call must not fetch before reading.
    while (!m_driver.IsEOF() && Value(2) == index.m_name) {
        index.m_columns += Value(4) + "\n";
        const int status = m_driver.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    return DBRES_OK;
}

// ---- property sheets -------------------------------------------------------------

int CMySQLCatalog::GetObjectProperties(CDbPropertyList& list)
{
    // Cleared before the sheet is built and again on failure, so the sheet methods may add entries
    // as they go and the caller still never gets half a sheet.
    list.Clear();
    const int status = SheetOf(list);
    if (status != DBRES_OK)
        list.Clear();
    return status;
}

// Label i is paired with result column first + i, so the labels must follow the order of the
// select list and count must not exceed their number.
void CMySQLCatalog::AddColumns(CDbPropertyList& list, const char* const* labels, int count, int first)
{
    for (int i = 0; i < count; ++i)
        list.Add(labels[i], Value(first + i));
}

// Sheets that need several steps have their own method; the short ones are built here. A kind
// without a case returns DBRES_OK with an empty sheet.
int CMySQLCatalog::SheetOf(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    switch (m_driver.m_object_kind) {
    case OBJKIND_SERVER: return ServerSheet(list);
    case OBJKIND_TABLE: return TableSheet(list);
    case OBJKIND_FUNCTION: {
        const int status = Run("select ret,dl,type from mysql.func where name=" + Literal(name));
        if (status != DBRES_OK)
            return status;
        if (m_driver.IsEOF())
            return Fail(kObjectNotFound);
        const std::string ret = Value(0);
        list.Add("関数名", name);
        list.Add("戻値型", ret == "0" ? "STRING" : ret == "1" ? "REAL" : ret == "2" ? "INTEGER" : "???");
        list.Add("共有ﾗｲﾌﾞﾗﾘ名", Value(1));
        list.Add("種類", Value(2));
        return DBRES_OK;
    }
    // For databases and binary logs the name is all there is to show, so no statement is run and a
    // name that has since disappeared is not noticed.
    case OBJKIND_DATABASE:
        list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", name);
        return DBRES_OK;
    case OBJKIND_BINARY_LOG:
        list.Add("ﾊﾞｲﾅﾘﾛｸﾞﾌｧｲﾙ名", name);
        return DBRES_OK;
    case OBJKIND_USER_PRIV: return UserPrivSheet(list);
    case OBJKIND_DB_PRIV:
    case OBJKIND_HOST_PRIV:
    case OBJKIND_TABLE_PRIV:
    case OBJKIND_COLUMN_PRIV: return PrivilegeSheet(list);
    case OBJKIND_PARAMETER: return NameValueSheet(list, "SHOW VARIABLES", "変数名", kObjectNotFound);
    case OBJKIND_STATUS: return NameValueSheet(list, "SHOW STATUS", "ｽﾃｰﾀｽ名", kStatusNotFound);
    case OBJKIND_PROCESS: {
        // Undoes the format of NextObjectName: "12 (root@localhost)" becomes "12". The user and
        // host are read afresh from the process row.
        const size_t paren = name.find(" (");
        if (paren == std::string::npos)
            return Fail(kBadName);
        const std::string id = name.substr(0, paren);
        const int status = Run(m_driver.IsServerAtLeast(3, 23, 0) ? "SHOW FULL PROCESSLIST" : "SHOW PROCESSLIST");
        if (status != DBRES_OK)
            return status;
        // The whole process list is read and searched by id. The process may have ended since its
        // name was listed, hence the separate message.
        if (!FindRow(0, id))
            return Fail(kProcessNotFound);
        static const char* const labels[] = {
            "ﾕｰｻﾞ名", "ﾎｽﾄ名", "DB名", "ｺﾏﾝﾄﾞ", "時間", "ｽﾃｰﾀｽ", "ｲﾝﾌｫﾒｰｼｮﾝ",
        };
        list.Add("ﾌﾟﾛｾｽID", id);
        // Column 0 is the id already added, so the seven labels start at column 1.
        AddColumns(list, labels, 7, 1);
        return DBRES_OK;
    }
    case OBJKIND_OPEN_TABLE: return OpenTableSheet(list);
    default: return DBRES_OK;
    }
}

// Serves both server variables and status values, whose results have the same shape: the name in
// column 0 and the value in column 1.
int CMySQLCatalog::NameValueSheet(CDbPropertyList& list, const char* show, const char* label,
                                  const char* notFound)
{
    // LIKE with the wildcards escaped, and the row of the name itself.
    const std::string& name = m_driver.m_object_name;
    const int status = Run(std::string(show) + " LIKE " + Literal(CMySQLDriver::EscapeLikePattern(name)));
    if (status != DBRES_OK)
        return status;
    if (!FindRow(0, name))
        return Fail(notFound);
    list.Add(label, name);
    list.Add("値", Value(1));
    return DBRES_OK;
}

int CMySQLCatalog::TableSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    // Servers before 3.23 are not asked for a table status; their sheet has the name alone.
    if (!m_driver.IsServerAtLeast(3, 23, 0)) {
        list.Add("ﾃｰﾌﾞﾙ名", name);
        return DBRES_OK;
    }
    // LIKE matches more than the name (t_1 also finds tx1): the row of the name itself
    // is taken, and the columns by their names, which have changed over the versions.
    const int status = Run("SHOW TABLE STATUS LIKE " + Literal(CMySQLDriver::EscapeLikePattern(name)));
    if (status != DBRES_OK)
        return status;
    if (!FindRow(0, name))
        return Fail(kObjectNotFound);
    struct Row {
        const char* label;
        const char* column;
    };
    // The order here is the order on the sheet. A column the server does not send still gets its
    // line, with an empty value.
    static const Row rows[] = {
        {"種類", "Engine"}, {"ﾚｺｰﾄﾞ保存形式", "Row_format"}, {"ﾚｺｰﾄﾞ数", "Rows"},
        {"ﾚｺｰﾄﾞ平均長", "Avg_row_length"}, {"ﾃﾞｰﾀﾌｧｲﾙ長", "Data_length"},
        {"ﾃﾞｰﾀﾌｧｲﾙ最大長", "Max_data_length"}, {"ｲﾝﾃﾞｯｸｽﾌｧｲﾙ長", "Index_length"},
        {"断片化ﾃﾞｰﾀ長", "Data_free"}, {"次AUTOINCREMENT値", "Auto_increment"},
        {"作成時刻", "Create_time"}, {"最終更新時刻", "Update_time"}, {"最終ﾁｪｯｸ時刻", "Check_time"},
        {"拡張ｵﾌﾟｼｮﾝ", "Create_options"}, {"ｺﾒﾝﾄ", "Comment"},
    };
    list.Add("ﾃｰﾌﾞﾙ名", name);
    for (const Row& row : rows) {
        // Servers before 4.1 call the engine "Type".
        const bool engine = std::string_view(row.column) == "Engine" && m_driver.FindColumn("Engine") < 0;
        list.Add(row.label, ValueOf(engine ? "Type" : row.column));
    }
    return DBRES_OK;
}

int CMySQLCatalog::UserPrivSheet(CDbPropertyList& list)
{
    std::string user, host, rest;
    // A name in the user list has no " on " part, so it is split at its last "@".
    if (!SplitUserHost(m_driver.m_object_name, false, user, host, rest))
        return Fail(kBadName);
    // The password is column 0 and the 14 privileges are columns 1 to 14, in the order of the
    // labels below. Adding or moving a column means changing the labels and the count in
    // AddColumns as well.
    const int status = Run(
        "select Password,Select_priv,Insert_priv,Update_priv,Delete_priv,Create_priv,Drop_priv,"
        "Reload_priv,Shutdown_priv,Process_priv,File_priv,Grant_priv,References_priv,Index_priv,"
        "Alter_priv from mysql.user where user=" + Literal(user) + " and host=" + Literal(host));
    if (status != DBRES_OK)
        return status;
    if (m_driver.IsEOF())
        return Fail(kObjectNotFound);
    static const char* const labels[] = {
        "SELECT権限", "INSERT権限", "UPDATE権限", "DELETE権限", "DBのCREATE権限", "DBのDROP権限",
        "ﾘﾛｰﾄﾞ権限", "ｼｬｯﾄﾀﾞｳﾝ権限", "ﾌﾟﾛｾｽ権限", "ﾌｧｲﾙ権限", "GRANT権限", "参照権限",
        "INDEX権限", "ALTER権限",
    };
    list.Add("ﾕｰｻﾞ名", user);
    list.Add("ﾎｽﾄ名", host);
    // Only whether a password is set, never the stored hash.
    list.Add("ﾊﾟｽﾜｰﾄﾞ", Value(0).empty() ? "(なし)" : "(設定済み)");
    AddColumns(list, labels, 14, 1);
    return DBRES_OK;
}

// Takes the list name apart as far as the kind requires, reads the matching grant row and lists
// its columns. For a column privilege, "joe@% on shop.orders.id" becomes user "joe", host "%",
// database "shop", table "orders" and column "id".
int CMySQLCatalog::PrivilegeSheet(CDbPropertyList& list)
{
    const int kind = m_driver.m_object_kind;
    const std::string& name = m_driver.m_object_name;
    std::string user, host, rest, db, table, column;
    // Names of host privileges have no user and no "@", so SplitUserHost would reject them.
    if (kind == OBJKIND_HOST_PRIV) {
        const size_t on = name.find(" on ");
        if (on == std::string::npos)
            return Fail(kBadName);
        host = name.substr(0, on);
        db = name.substr(on + 4);
    } else {
        if (!SplitUserHost(name, true, user, host, rest))
            return Fail(kBadName);
        // For a database privilege the whole rest is the database name, even if it has a dot in
        // it. The table and column kinds overwrite db with the part before the first dot.
        db = rest;
        if (kind == OBJKIND_TABLE_PRIV || kind == OBJKIND_COLUMN_PRIV) {
            if (!SplitAtDot(rest, db, table))
                return Fail(kBadName);
        }
        if (kind == OBJKIND_COLUMN_PRIV) {
            // The copy is needed because SplitAtDot writes table before it has finished reading
            // its input.
            const std::string both = table;
            if (!SplitAtDot(both, table, column))
                return Fail(kBadName);
        }
    }
    // Shared by the kinds that have a user. For host privileges user is still empty and the
    // condition is not used.
    const std::string userHostDb = "user=" + Literal(user) + " and host=" + Literal(host) + " and db=" + Literal(db);
    std::string sql;
    switch (kind) {
    case OBJKIND_DB_PRIV: sql = std::string("select ") + kPrivColumns + " from mysql.db where " + userHostDb; break;
    case OBJKIND_HOST_PRIV:
        sql = std::string("select ") + kPrivColumns + " from mysql.host where db=" + Literal(db) + " and host=" + Literal(host);
        break;
    case OBJKIND_TABLE_PRIV:
        sql = "select grantor,timestamp,table_priv,column_priv from mysql.tables_priv where " + userHostDb
            + " and table_name=" + Literal(table);
        break;
    // Column privileges: SheetOf sends four kinds here, and the other three have their own case.
    default:
        sql = "select timestamp,column_priv from mysql.columns_priv where " + userHostDb
            + " and table_name=" + Literal(table) + " and column_name=" + Literal(column);
        break;
    }
    const int status = Run(sql);
    if (status != DBRES_OK)
        return status;
    if (m_driver.IsEOF())
        return Fail(kObjectNotFound);
    if (kind != OBJKIND_HOST_PRIV)
        list.Add("ﾕｰｻﾞ名", user);
    list.Add("ﾎｽﾄ名", host);
    list.Add("DB名", db);
    if (kind == OBJKIND_DB_PRIV || kind == OBJKIND_HOST_PRIV) {
        AddColumns(list, kPrivLabels, 10, 0);
    } else if (kind == OBJKIND_TABLE_PRIV) {
        // As with the other label arrays, the order is that of the select list above.
        static const char* const labels[] = {"権限付与者", "権限付与時刻", "TABLE権限", "COLUMN権限"};
        list.Add("ﾃｰﾌﾞﾙ名", table);
        AddColumns(list, labels, 4, 0);
    } else {
        static const char* const labels[] = {"権限付与時刻", "COLUMN権限"};
        list.Add("ﾃｰﾌﾞﾙ名", table);
        list.Add("ｶﾗﾑ名", column);
        AddColumns(list, labels, 2, 0);
    }
    return DBRES_OK;
}

int CMySQLCatalog::OpenTableSheet(CDbPropertyList& list)
{
    const std::string& name = m_driver.m_object_name;
    // Current servers list open tables as db.table and match LIKE against the table.
    std::string db, table = name;
    std::string sql = "SHOW OPEN TABLES";
    // With "shop.orders" on a 5.0 server this asks FROM the database "shop" LIKE "orders". On an
    // older server, or when the name has no dot, table keeps the full name and is matched as it
    // stands.
    if (m_driver.IsServerAtLeast(5, 0, 0) && SplitAtDot(name, db, table))
        sql += " FROM " + CMySQLDriver::QuoteName(db);
    sql += " LIKE " + Literal(CMySQLDriver::EscapeLikePattern(table));
    const int status = Run(sql);
    if (status != DBRES_OK)
        return status;
    // A result without a "Table" column has the name in column 0 and its remark in column 1, and
    // is listed in that simpler form.
    const int tableCol = m_driver.FindColumn("Table");
    if (!FindRow(tableCol < 0 ? 0 : tableCol, table))
        return Fail(kObjectNotFound);
    list.Add("ﾃｰﾌﾞﾙ名", name);
    if (tableCol < 0) {
        list.Add("ｺﾒﾝﾄ", Value(1));
        return DBRES_OK;
    }
    // Columns beyond the name (in use, name locked) by their own names.
    for (int c = 0; c < m_driver.GetColumnCount(); ++c) {
        std::string column;
        m_driver.GetColumnName(c, column);
        if (column != "Database" && column != "Table")
            list.Add(column, Value(c));
    }
    return DBRES_OK;
}

// The return value says whether the caller may go on with the next statement; status is what the
// sheet should return. A refused privilege gives false with DBRES_OK, any other failure gives
// false with its own status, and an empty result gives true with nothing added.
bool CMySQLCatalog::AddReplicationRows(CDbPropertyList& list, const char* sql, bool slave, int& status)
{
    status = Run(sql);
    if (status != DBRES_OK) {
        // Not allowed to see it: the sheet ends with what it has.
        const int number = m_driver.m_errno;
        if (status == DBRES_ERROR && (number == kErrAccessDenied || number == kErrSpecificAccess))
            status = DBRES_OK;
        return false;
    }
    // No row: this server is not a master (no binary log) or not a slave.
    if (m_driver.IsEOF())
        return true;
    // Columns are labelled by their names, not their positions, so a server that sends more
    // columns simply gets more lines. Only the first row is listed.
    for (int c = 0; c < m_driver.GetColumnCount(); ++c) {
        std::string column;
        m_driver.GetColumnName(c, column);
        list.Add(ReplicationLabel(column, slave), Value(c));
    }
    return true;
}

// The connection details come from fields of the driver and need no statement. The replication
// state is added after them, on servers from 3.23.22 onwards.
int CMySQLCatalog::ServerSheet(CDbPropertyList& list)
{
    CMySQLDriver& d = m_driver;
    list.Add("DBMS名", "MySQL");
    list.Add("ﾊﾞｰｼﾞｮﾝ情報", d.m_version);
    list.Add("ｻｰﾊﾞｰ名", d.m_host_info);
    list.Add("ﾕｰｻﾞ名", d.m_user);
    list.Add("ﾃﾞｰﾀﾍﾞｰｽ名", d.m_dbname);
    list.Add("ﾎﾟｰﾄ番号", d.m_port);
    list.Add("UNIXｿｹｯﾄ", d.m_unix_socket);
    list.Add("圧縮ﾌﾟﾛﾄｺﾙ使用", d.m_compress ? "true" : "false");
    if (!d.IsServerAtLeast(3, 23, 22))
        return DBRES_OK;
    int status = DBRES_OK;
    // If the master status is refused, the slave status is not asked for, and the sheet ends
    // successfully with the connection details.
    if (!AddReplicationRows(list, "SHOW MASTER STATUS", false, status))
        return status;
    // Nothing follows this call, so its return value is not needed; status already holds the
    // result for the whole sheet.
    AddReplicationRows(list, "SHOW SLAVE STATUS", true, status);
    return status;
}

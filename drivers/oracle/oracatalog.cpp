/*
 * Answers catalogue questions about an Oracle database by running data dictionary queries through
 * the driver's own statement and reading its current row. The Select methods store a choice and
 * raise restart flags; the first Next call after that runs the query, and later calls step through
 * the result. Property sheets are table-driven: a kind leads to a sheet, the sheet's columns are
 * probed once against the dictionary, and the select is built from those that exist. Because all
 * of it shares one result on the driver, a list that is still being fetched is lost when another
 * query runs; the index list is therefore read into memory first.
 */
#include "drivers/oracle/oracatalog.h"

#include "util/dbkinds.h"
#include "util/objkinds.h"
#include "drivers/oracle/oracledriver.h"

#include <cstring>

namespace {

// ORA-00942. Oracle reports it both for a missing object and for one the user has no privilege to
// see, so the code below treats it as missing access to the dictionary.
constexpr int kNoSuchTable = 942;

const char* const kNoDictionaryAccess =
    "表、又はﾋﾞｭｰが存在しません。\nﾃﾞｨｸｼｮﾅﾘにｱｸｾｽする権限が不足しているか、又は現在接続中のOracleではこの機能が実装されていません。";
const char* const kVanished =
    "指定されたｵﾌﾞｼﾞｪｸﾄの詳細情報を取得することができませんでした。\r\nこのｵﾌﾞｼﾞｪｸﾄは既に削除されている可能性があります。";

struct KindQuery {
    int kind;
    const char* sql;
};

// Each query gives the name as its first column, in display order. The line=1 condition picks one
// row per object, as user_source holds one row per source line. Kind 41 builds its name from two
// columns, so SID 12 with SERIAL# 345 is listed as 12-345; the sheet of kind 41 compares the same
// expression, and the two must be changed together.
const KindQuery kObjectLists[] = {
    {0, "select table_name from user_tables order by table_name"},
    {1, "select index_name from user_indexes order by index_name"},
    {2, "select view_name from user_views order by view_name"},
    {3, "select name from user_source where type='PROCEDURE' and line=1 order by name"},
    {4, "select name from user_source where type='FUNCTION' and line=1 order by name"},
    {5, "select name from user_source where type='PACKAGE' and line=1 order by name"},
    {6, "select name from user_source where type='PACKAGE BODY' and line=1 order by name"},
    {7, "select name from user_source where type='TYPE' and line=1 order by name"},
    {8, "select name from user_source where type='TYPE BODY' and line=1 order by name"},
    {9, "select trigger_name from user_triggers order by trigger_name"},
    {10, "select sequence_name from user_sequences order by sequence_name"},
    {11, "select cluster_name from user_clusters order by cluster_name"},
    {12, "select synonym_name from user_synonyms order by synonym_name"},
    {13, "select name from user_snapshots order by name"},
    {14, "select log_table from user_snapshot_logs order by log_table"},
    {15, "select rname from user_refresh order by rname"},
    {16, "select db_link from USER_DB_LINKS order by db_link"},
    {18, "select constraint_name from user_constraints order by constraint_name"},
    {32, "select name from v$parameter order by name"},
    {38, "select name from user_source where type='JAVA SOURCE' and line=1 order by name"},
    {39, "select object_name from user_objects where OBJECT_TYPE LIKE 'JAVA CLASS' order by object_name"},
    {40, "select object_name from user_objects where OBJECT_TYPE LIKE 'JAVA RESOURCE' order by object_name"},
    {41, "select SID || '-' || SERIAL# from v$session where username is not null order by SID,SERIAL#"},
    {42, "select name from v$controlfile order by name"},
    {43, "select file_name from sys.dba_data_files order by file_name"},
    {44, "select group# from v$log order by group#"},
    {45, "select name from v$archived_log order by name"},
    {46, "select segment_name from sys.dba_rollback_segs order by segment_name"},
    {47, "select tablespace_name from sys.dba_tablespaces order by tablespace_name"},
    {48, "select username from sys.dba_users order by username"},
    {49, "select role from sys.dba_roles order by role"},
    {50, "select table_name from dictionary where table_name like 'USER%' order by table_name"},
    {51, "select table_name from dictionary where table_name like 'ALL%' order by table_name"},
    {52, "select table_name from dictionary where table_name like 'DBA%' order by table_name"},
    {53, "select table_name from dictionary where table_name like 'V$%' order by table_name"},
    {54, "select table_name from dictionary where table_name like 'GV$%' order by table_name"},
    {55, "select table_name from dictionary where table_name not like 'USER%' and table_name not like 'ALL%' and "
         "table_name not like 'DBA%' and table_name not like 'V$%' and table_name not like 'GV$%' order by table_name"},
    {56, "select directory_name from all_directories order by directory_name"},
    {57, "select distinct profile from sys.dba_profiles order by profile"},
    {58, "select consumer_group from sys.dba_rsrc_consumer_groups order by consumer_group"},
    {59, "select plan from sys.DBA_RSRC_PLANS order by plan"},
};

// A table shown below an object's sheet, found by resourcePlan and index together. The number of
// captions is also the number of columns read from each row, so it must equal the number of
// columns in the select list of head.
struct SubList {
    bool resourcePlan;
    int index;
    const char* head; // + name + tail
    const char* tail;
    std::vector<const char*> captions;
};

// Built on the first call and unchanged afterwards, so a pointer to one of its entries stays
// valid.
const std::vector<SubList>& SubLists()
{
    static const std::vector<SubList> lists = {
        {false, 0, "select granted_role,admin_option,default_role from sys.dba_role_privs where grantee=", " order by granted_role",
         {"ﾛｰﾙ名", "ｱﾄﾞﾐﾆｽﾄﾚｰｼｮﾝ", "ﾃﾞﾌｫﾙﾄﾛｰﾙ"}},
        {false, 1, "select privilege,admin_option from sys.dba_sys_privs where grantee=", " order by privilege",
         {"権限名", "ｱﾄﾞﾐﾆｽﾄﾚｰｼｮﾝ"}},
        {false, 2, "select privilege,owner,table_name,grantable,grantor from sys.dba_tab_privs where grantee=",
         " order by privilege,owner,table_name", {"権限", "ｵｰﾅｰ", "ｵﾌﾞｼﾞｪｸﾄ名", "ｱﾄﾞﾐﾆｽﾄﾚｰｼｮﾝ", "権限付与者"}},
        {false, 3, "select granted_group,grant_option,initial_group from sys.dba_rsrc_consumer_group_privs where grantee=",
         " order by granted_group", {"ｸﾞﾙｰﾌﾟ名", "GRANTｵﾌﾟｼｮﾝ", "ﾃﾞﾌｫﾙﾄ"}},
        {false, 4, "select tablespace_name,bytes,max_bytes,blocks,max_blocks from sys.dba_ts_quotas where username=",
         " order by tablespace_name", {"表領域名", "割当済ｻｲｽﾞ", "割当制限ｻｲｽﾞ", "割当済ﾌﾞﾛｯｸ数", "割当制限ﾌﾞﾛｯｸ数"}},
        {true, 0, "select GROUP_OR_SUBPLAN,CPU_P1,CPU_P2,CPU_P3,CPU_P4,CPU_P5,CPU_P6,CPU_P7,CPU_P8 from "
                  "sys.DBA_RSRC_PLAN_DIRECTIVES where plan=", " order by GROUP_OR_SUBPLAN",
         {"ｸﾞﾙｰﾌﾟ/副計画", "ﾚﾍﾞﾙ1", "ﾚﾍﾞﾙ2", "ﾚﾍﾞﾙ3", "ﾚﾍﾞﾙ4", "ﾚﾍﾞﾙ5", "ﾚﾍﾞﾙ6", "ﾚﾍﾞﾙ7", "ﾚﾍﾞﾙ8"}},
        {true, 1, "select GROUP_OR_SUBPLAN,PARALLEL_DEGREE_LIMIT_P1 from sys.DBA_RSRC_PLAN_DIRECTIVES where plan=",
         " and type='CONSUMER_GROUP' order by GROUP_OR_SUBPLAN", {"ｸﾞﾙｰﾌﾟ", "並列度制限ﾘｿｰｽ割当ﾒｿｯﾄﾞ第1ﾊﾟﾗﾒｰﾀ"}},
    };
    return lists;
}

// A table-driven sheet: its table, probe view, FROM head (the name and its closing
// quote follow), source column, detail query and the columns shown as dates.
struct Sheet {
    int kind;
    // Index of the property table in m_tables that holds the columns and labels of this sheet.
    int table;
    // The name under which the columns are probed: upper case and without an owner, since it is
    // compared as a value with the dictionary's table_name.
    const char* view;
    const char* from;
    // One more column, selected after the probed ones and shown as the source text; null when the
    // kind has none.
    const char* source;
    // Null when the kind has no detail list; when it is set, detailTail must be at least an empty
    // string.
    const char* detailHead; // + name literal + detailTail
    const char* detailTail;
    // Compared exactly with the entry's column name, so these must be spelled as in the property
    // table.
    std::vector<const char*> dates;
};

const std::vector<Sheet>& Sheets()
{
    // Each from text ends just before the name literal. In the two joined sheets the subqueries
    // rename their key (sum_id, tsn), so that the unqualified file_id and tablespace_name in the
    // rest of the statement stay unambiguous. The (+) outer joins keep a data file or tablespace
    // that has no free space rows; without them a full one would be reported as not found.
    static const std::vector<Sheet> sheets = {
        {0, 0, "USER_TABLES", " from user_tables where table_name =", nullptr, nullptr, nullptr, {"LAST_ANALYZED"}},
        {1, 2, "USER_INDEXES", " from user_indexes where index_name =", nullptr,
         "select column_name from user_ind_columns where index_name =", " order by column_position", {"LAST_ANALYZED"}},
        {2, 1, "USER_VIEWS", " from user_views where view_name =", "TEXT", nullptr, nullptr, {}},
        {9, 3, "USER_TRIGGERS", " from user_triggers where trigger_name =", "TRIGGER_BODY", nullptr, nullptr, {}},
        {10, 4, "USER_SEQUENCES", " from user_sequences where sequence_name =", nullptr, nullptr, nullptr, {}},
        {11, 5, "USER_CLUSTERS", " from user_clusters where cluster_name =", nullptr, nullptr, nullptr, {}},
        {12, 6, "USER_SYNONYMS", " from user_synonyms where synonym_name =", nullptr, nullptr, nullptr, {}},
        {13, 7, "USER_SNAPSHOTS", " from user_snapshots where name =", "QUERY", nullptr, nullptr, {"LAST_REFRESH", "START_WITH"}},
        {14, 8, "USER_SNAPSHOT_LOGS", " from user_snapshot_logs where log_table =", nullptr, nullptr, nullptr, {"CURRENT_SNAPSHOTS"}},
        {15, 9, "USER_REFRESH", " from user_refresh where rname =", nullptr,
         "select name from user_refresh_children where rname=", " order by name", {"NEXT_DATE"}},
        {16, 10, "USER_DB_LINKS", " from user_db_links where db_link =", nullptr, nullptr, nullptr, {"CREATED"}},
        {18, 13, "USER_CONSTRAINTS", " from user_constraints where constraint_name=", nullptr, nullptr, nullptr, {"LAST_CHANGE"}},
        {32, 15, "V$PARAMETER", " from v$parameter where name = ", nullptr, nullptr, nullptr, {}},
        {39, 11, "USER_OBJECTS", " from user_objects where OBJECT_TYPE LIKE 'JAVA CLASS' and object_name=", nullptr, nullptr, nullptr, {}},
        {40, 12, "USER_OBJECTS", " from user_objects where OBJECT_TYPE LIKE 'JAVA RESOURCE' and object_name=", nullptr, nullptr, nullptr, {}},
        {41, 14, "V$SESSION", " from v$session where SID || '-' || SERIAL# = ", nullptr, nullptr, nullptr, {"LOGON_TIME"}},
        {42, 16, "V$CONTROLFILE", " from v$controlfile where name = ", nullptr, nullptr, nullptr, {}},
        {43, 17, "DBA_DATA_FILES", " from sys.dba_data_files,(select file_id as sum_id,sum(bytes) as sb from sys.dba_free_space "
                                   "group by file_id) sum where (sum.sum_id (+)= file_id) and file_name = ", nullptr, nullptr, nullptr, {}},
        {44, 18, "V$LOG", " from v$log where GROUP# = ", nullptr, "select member from v$logfile where GROUP#=", "", {}},
        {45, 19, "V$ARCHIVED_LOG", " from v$archived_log where name = ", nullptr, nullptr, nullptr,
         {"RESETLOGS_TIME", "COMPLETION_TIME", "FIRST_TIME", "NEXT_TIME"}},
        {46, 20, "DBA_ROLLBACK_SEGS", " from sys.dba_rollback_segs where segment_name = ", nullptr, nullptr, nullptr, {}},
        // The data files of a tablespace are looked up by "=": a "_" in the name must
        // not match any character.
        {47, 21, "DBA_TABLESPACES", " from sys.dba_tablespaces,(SELECT tablespace_name tsn,sum(bytes) sb FROM "
                                    "sys.dba_data_files GROUP BY tablespace_name)a,(SELECT tablespace_name tsn,sum(bytes) sb "
                                    "FROM sys.dba_free_space GROUP BY tablespace_name)f where tablespace_name=a.tsn(+) and "
                                    "tablespace_name=f.tsn(+) and tablespace_name=",
         nullptr, "SELECT file_name FROM sys.dba_data_files WHERE tablespace_name = ", "", {}},
        {48, 22, "DBA_USERS", " from sys.dba_users where username=", nullptr, nullptr, nullptr, {"CREATED", "LOCK_DATE", "EXPIRY_DATE"}},
        {49, 23, "DBA_ROLES", " from sys.dba_roles where role=", nullptr, nullptr, nullptr, {}},
        {56, 25, "ALL_DIRECTORIES", " from all_directories where DIRECTORY_NAME=", nullptr, nullptr, nullptr, {}},
        {58, 26, "DBA_RSRC_CONSUMER_GROUPS", " from sys.dba_rsrc_consumer_groups where consumer_group=", nullptr,
         "select grantee from sys.DBA_RSRC_CONSUMER_GROUP_PRIVS where granted_group=", " and grantee<>'PUBLIC' order by grantee", {}},
        {59, 27, "DBA_RSRC_PLANS", " from sys.dba_rsrc_plans where plan=", nullptr, nullptr, nullptr, {}},
    };
    return sheets;
}

// Finds the sheet of a kind, or null when it has none, which TableSheet reports as an error. The
// result points into static data, so the caller may keep it.
const Sheet* SheetOf(int kind)
{
    // The dictionary kinds differ in the names they list but share this sheet. It is picked by the
    // range test below, so its kind of 0 is not compared with anything; kind 0 itself is found in
    // Sheets.
    static const Sheet dictionary{0, 24, "DICTIONARY", " from dictionary where table_name=", nullptr, nullptr, nullptr, {}};
    if (kind >= OBJKIND_USER_DICTIONARY && kind <= OBJKIND_OTHER_DICTIONARY)
        return &dictionary;
    for (const Sheet& s : Sheets()) {
        if (s.kind == kind)
            return &s;
    }
    return nullptr;
}

// Changes ASCII letters alone, whatever the locale. It serves to compare type names; the type
// handed to the caller keeps its own case.
std::string Upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

} // namespace

// Object names joined into SQL text pass through here and come back as complete literals, which is
// why the text before a name carries no opening quote.
std::string COraCatalog::Literal(const std::string& text) { return COracleDriver::Quoted(text); }

// Raises all restart flags, so that the next call of each Next method runs its query again instead
// of fetching from an earlier result. The selected kind, object and sub-list are kept.
void COraCatalog::Reset()
{
    m_tables.Init();
    m_indexes.clear();
    m_index_position = 0;
    m_list_first = m_columns_first = m_indexes_first = true;
    m_kind_index = 0;
}

// On success the first row is already current, or IsEOF is true when there is none. Readers
// therefore test IsEOF, take the values and only then fetch; a fetch straight after Run would skip
// a row. The binds fill :1, :2 and so on in their order.
int COraCatalog::Run(const std::string& sql, const std::vector<std::string>& binds)
{
    m_driver.SetSQL(sql.c_str());
    return m_driver.ExecuteBound(binds);
}

// Columns count from 0, in the order of the select list.
std::string COraCatalog::Value(int col)
{
    std::string v;
    m_driver.GetValue(col, v);
    return v;
}

int COraCatalog::NextObjectKind(int& kind)
{
    ObjectKindContext context;
    context.show_system = m_show_system;
    // The position moves only after a kind was found, so once the end is reached further calls
    // report the end again.
    if (!ObjectKindAt(DBKIND_ORACLE, m_kind_index, context, kind))
        return DBRES_END_OF_LIST;
    ++m_kind_index;
    return DBRES_OK;
}

void COraCatalog::SelectObjectKind(int kind)
{
    m_kind = kind;
    m_list_first = true;
}

void COraCatalog::SelectSubList(int index)
{
    m_sub_list = index;
    // The name list and the sub-lists share this flag as well as the driver's result, so selecting
    // either one ends the walk through the other.
    m_list_first = true;
}

void COraCatalog::SelectObject(const char* name)
{
    // A null name is stored as an empty one, since the string cannot be built from a null pointer.
    m_object = name ? name : "";
    // Both flags are raised because the column and index queries depend on the object's name.
    m_columns_first = true;
    m_indexes_first = true;
}

int COraCatalog::NextObjectName(std::string& name)
{
    if (m_list_first) {
        const char* sql = nullptr;
        for (const KindQuery& q : kObjectLists) {
            if (q.kind == m_kind)
                sql = q.sql;
        }
        // A kind without a query is an empty list, not an error.
        if (!sql)
            return DBRES_END_OF_LIST;
        const int rc = Run(sql);
        if (rc != DBRES_OK) {
            // Only the text is replaced; the caller still gets the failure code, and other errors
            // keep the driver's own message.
            if (m_driver.m_error_code == kNoSuchTable)
                m_driver.m_error_text = kNoDictionaryAccess;
            return rc;
        }
        // Lowered only after the query has succeeded, so a call after a failure runs the query
        // again instead of fetching from nothing.
        m_list_first = false;
    } else {
        const int rc = m_driver.FetchNext();
        if (rc != DBRES_OK)
            return rc;
    }
    // Serves both branches: an empty result of the query, and a fetch past the last row, which
    // returns DBRES_OK and sets the end flag.
    if (m_driver.IsEOF())
        return DBRES_END_OF_LIST;
    name = Value(0);
    return DBRES_OK;
}

// The first call returns the captions and leaves the first data row current; each later call hands
// out the current row and then fetches the next one. A user with two roles thus gets captions,
// role 1, role 2 and, on the fourth call, the end of the list.
int COraCatalog::NextSubListRow(std::vector<std::string>& cells)
{
    if (m_list_first) {
        // Index numbers start at 0 for resource plans as well as for the other kinds, so the index
        // alone would not tell the lists apart: 1 is either the system privileges or the parallel
        // degree limits.
        const bool plan = m_kind == OBJKIND_RESOURCE_PLAN;
        const SubList* list = nullptr;
        for (const SubList& l : SubLists()) {
            if (l.resourcePlan == plan && l.index == m_sub_list)
                list = &l;
        }
        if (!list)
            return DBRES_END_OF_LIST;
        const int rc = Run(std::string(list->head) + Literal(m_object) + list->tail);
        if (rc != DBRES_OK && m_driver.m_error_code != kNoSuchTable)
            return rc;
        // The failed query gave no rows, so the end flag is set by hand; the next call then ends
        // the list instead of reading values.
        if (rc != DBRES_OK)
            m_driver.m_eof = true; // no access: an empty list with its captions
        cells.assign(list->captions.begin(), list->captions.end());
        // Kept for the later calls, which no longer look up the list and so cannot count its
        // captions.
        m_cell_count = static_cast<int>(cells.size());
        m_list_first = false;
        return DBRES_OK;
    }
    if (m_driver.IsEOF())
        return DBRES_END_OF_LIST;
    cells.assign(static_cast<size_t>(m_cell_count), std::string());
    for (int i = 0; i < m_cell_count; ++i)
        cells[static_cast<size_t>(i)] = Value(i);
    return m_driver.FetchNext();
}

// Gives one column per call, in column_id order. The positions read below are those of the select
// list, so a column added to the query belongs at its end.
int COraCatalog::NextColumnDefinition(CDbColumnDef& col)
{
    if (m_columns_first) {
        const char* const columns =
            "select column_name,data_type,data_length,nullable,data_default,data_precision,data_scale from ";
        int rc;
        // For example, V$SESSION is a public synonym of the view V_$SESSION, and all_tab_columns
        // knows its columns under the second name only.
        if (m_kind >= OBJKIND_USER_DICTIONARY && m_kind <= OBJKIND_OTHER_DICTIONARY) {
            // A dictionary view's columns are those of the SYS view behind its public synonym.
            rc = Run("select table_name from all_synonyms where  owner='PUBLIC' and synonym_name=" + Literal(m_object));
            if (rc != DBRES_OK)
                return rc;
            // Read before the next Run, which replaces this result. A name without a public
            // synonym is looked up as it stands.
            const std::string resolved = m_driver.IsEOF() ? m_object : Value(0);
            rc = Run(std::string(columns) + "all_tab_columns where table_name=" + Literal(resolved) +
                     " and owner='SYS' order by column_id");
        } else {
            rc = Run(std::string(columns) + "user_tab_columns where table_name=" + Literal(m_object) + " order by column_id");
        }
        if (rc != DBRES_OK)
            return rc;
        m_columns_first = false;
    } else {
        const int rc = m_driver.FetchNext();
        if (rc != DBRES_OK)
            return rc;
    }
    // Reached when the query found no column at all and also after the last column; the text and
    // the code returned are the same in both cases.
    if (m_driver.IsEOF()) {
        m_driver.m_error_text = kVanished;
        return DBRES_END_OF_LIST;
    }
    col.m_name = Value(0);
    col.m_type = Value(1);
    const std::string type = Upper(col.m_type);
    // For a NUMBER, precision 10 and scale 2 give "10,2", precision 5 and scale 0 give "5,0", and
    // precision 10 without a scale gives "10". Without a precision the length stays empty whatever
    // the scale says.
    const std::string precision = Value(5), scale = Value(6);
    // Only these types show data_length. Types not named in this chain, such as DATE, get an empty
    // length, because the dictionary holds a byte size for them that is not part of the
    // declaration.
    if (type == "CHAR" || type == "VARCHAR2" || type == "NCHAR" || type == "NVARCHAR2" || type == "RAW" || type == "UROWID")
        col.m_length = Value(2);
    else if (type == "NUMBER")
        col.m_length = precision.empty() ? std::string() : scale.empty() ? precision : precision + "," + scale;
    else if (type == "FLOAT")
        col.m_length = precision;
    else
        col.m_length.clear();
    col.m_not_null = Value(3) == "N" ? "NOT NULL" : "";
    col.m_default = Value(4);
    return DBRES_OK;
}

// The first call collects all indexes of the table in m_indexes with several queries, which could
// not run in between fetches on the shared statement. Later calls only move m_index_position.
int COraCatalog::NextIndexDefinition(CDbIndexDef& index)
{
    if (m_indexes_first) {
        // A run that failed halfway leaves entries behind while its flag is still raised, so they
        // are dropped before the list is built again.
        m_indexes.clear();
        // The decode puts unique indexes first, each group sorted by name.
        int rc = Run("select index_name,uniqueness from user_indexes where table_name=" + Literal(m_object) +
                     " order by decode(uniqueness,'UNIQUE','0','1'),index_name");
        if (rc != DBRES_OK)
            return rc;
        while (!m_driver.IsEOF()) {
            m_indexes.push_back(IndexEntry{Value(0), "", Value(1) == "UNIQUE", false});
            if ((rc = m_driver.FetchNext()) != DBRES_OK)
                return rc;
        }
        // Without this test a table with no index would give "in ()", which Oracle rejects as a
        // syntax error.
        if (!m_indexes.empty()) {
            std::string in;
            for (const IndexEntry& e : m_indexes)
                in += (in.empty() ? "" : ",") + Literal(e.name);
            // One query fetches the columns of all the indexes. Ordering by column_position keeps
            // them in key order; each is added to the entry of the same name with a line feed
            // after it, the last one too.
            rc = Run("select index_name,column_name from user_ind_columns where index_name in (" + in +
                     ") order by index_name,column_position");
            if (rc != DBRES_OK)
                return rc;
            while (!m_driver.IsEOF()) {
                const std::string name = Value(0);
                for (IndexEntry& e : m_indexes) {
                    if (e.name == name)
                        e.columns += Value(1) + "\n";
                }
                if ((rc = m_driver.FetchNext()) != DBRES_OK)
                    return rc;
            }
        }
        // An index is marked primary when a primary key constraint bears its name, the name Oracle
        // gives by default to an index it creates for a constraint. Indexes that are not unique
        // are skipped, which saves a query for each.
        for (IndexEntry& e : m_indexes) {
            if (!e.unique)
                continue;
            rc = Run("select constraint_name from user_constraints where constraint_name=" + Literal(e.name) +
                     " and CONSTRAINT_TYPE='P'");
            if (rc != DBRES_OK)
                return rc;
            e.primary = !m_driver.IsEOF();
        }
        // Lowered after the last query, so a failure in any of them makes the next call start from
        // the beginning.
        m_indexes_first = false;
        m_index_position = 0;
    } else {
        ++m_index_position;
    }
    // Done before the end test, so the caller does not keep the previous index's values when the
    // list is over.
    index.Clear();
    if (m_index_position >= m_indexes.size())
        return DBRES_END_OF_LIST;
    const IndexEntry& e = m_indexes[m_index_position];
    index.m_name = e.name;
    index.m_columns = e.columns;
    index.m_primary = e.primary ? "true" : "false";
    index.m_unique = e.unique ? "true" : "false";
    return DBRES_OK;
}

void COraCatalog::SetNotFound() { m_driver.m_error_text = kVanished; }

// Picks the way to build the sheet by kind. Whatever has no case of its own goes to TableSheet,
// which also reports the kinds that have no sheet.
int COraCatalog::GetObjectProperties(CDbPropertyList& list)
{
    list.Clear();
    int rc;
    switch (m_kind) {
    case OBJKIND_SERVER:
        // Takes values the driver already holds and runs no query, so there is no result code to
        // pass on.
        ServerSheet(list);
        return DBRES_OK;
    case OBJKIND_PROCEDURE: case OBJKIND_FUNCTION: case OBJKIND_PACKAGE: case OBJKIND_PACKAGE_BODY:
    case OBJKIND_TYPE: case OBJKIND_TYPE_BODY: case OBJKIND_JAVA_SOURCE:
        rc = SourceSheet(list);
        break;
    case OBJKIND_PROFILE:
        rc = ProfileSheet(list);
        break;
    default:
        rc = TableSheet(list);
        break;
    }
    // A sheet can fail after some rows were added, for instance in its detail query; clearing it
    // means the caller gets a whole sheet or an empty one.
    if (rc != DBRES_OK)
        list.Clear();
    return rc;
}

// Finds out which of a sheet's columns this database has, since dictionary views differ between
// Oracle releases and one unknown column would make the whole select fail. It costs one query for
// each column not yet known to be present.
int COraCatalog::ProbeColumns(int table, const std::string& view)
{
    // In all_tab_columns the V$ views stand under their V_$ names, so their columns are looked up
    // in dict_columns, which lists them by the public name.
    const bool dynamic = view.rfind("V$", 0) == 0;
    const char* sql = dynamic ? "select column_name from dict_columns where table_name=:1 and column_name=:2"
                              : "select column_name from all_tab_columns where owner='SYS' and table_name=:1 and column_name=:2";
    for (COraPropertyTables::Entry& e : m_tables.Table(table)) {
        // Columns found by an earlier run are not asked for again, be it one that broke off or one
        // for another kind sharing this table.
        if (e.present)
            continue;
        const int rc = Run(sql, {view, e.column});
        if (rc != DBRES_OK)
            return rc;
        e.present = !m_driver.IsEOF();
    }
    // Set only when all columns were asked for; after an error the probe stays pending and is
    // continued by the next sheet of this kind.
    m_tables.SetProbed(m_kind);
    return DBRES_OK;
}

// Builds one select from the columns found by the probe. With A and B present and TEXT as source
// it reads "select A,B,TEXT from user_views where view_name =" and the name's literal.
int COraCatalog::TableSheet(CDbPropertyList& list)
{
    const Sheet* sheet = SheetOf(m_kind);
    if (!sheet) {
        SetNotFound();
        return DBRES_ERROR;
    }
    if (m_tables.ProbePending(m_kind)) {
        const int rc = ProbeColumns(sheet->table, sheet->view);
        if (rc != DBRES_OK)
            return rc;
    }
    std::string select = "select ";
    // Holds the entries in the order they are selected, so result column k belongs to shown[k].
    // Columns that are not present take no number.
    std::vector<const COraPropertyTables::Entry*> shown;
    for (const COraPropertyTables::Entry& e : m_tables.Table(sheet->table)) {
        if (!e.present)
            continue;
        bool date = false;
        for (const char* d : sheet->dates)
            date = date || e.column == d;
        // TO_CHAR fixes the form of the dates, which would otherwise follow the session's
        // NLS_DATE_FORMAT. Each column leaves a comma behind it.
        select += (date ? "TO_CHAR(" + e.column + ",'YYYY/MM/DD HH24:MI:SS')" : e.column) + ",";
        shown.push_back(&e);
    }
    // The source column uses up the last comma; without one the comma must go, or the select list
    // would end in it.
    if (sheet->source)
        select += sheet->source;
    else if (!shown.empty())
        select.pop_back();
    int rc = Run(select + sheet->from + Literal(m_object));
    if (rc != DBRES_OK)
        return rc;
    if (m_driver.IsEOF()) {
        SetNotFound();
        return DBRES_ERROR;
    }
    for (size_t k = 0; k < shown.size(); ++k) {
        std::string value = Value(static_cast<int>(k));
        // The password's hash is never shown: only whether one is set.
        if (m_kind == OBJKIND_ORACLE_USER && shown[k]->column == "PASSWORD" && !value.empty())
            value = "********";
        list.Add(shown[k]->label, value);
    }
    // The source was selected last, so its position equals the number of columns shown.
    if (sheet->source)
        list.m_source = Value(static_cast<int>(shown.size()));
    // The detail query replaces the row being read, so it has to wait until all values and the
    // source have been copied to the list.
    if (sheet->detailHead) {
        rc = Detail(std::string(sheet->detailHead) + Literal(m_object) + sheet->detailTail, list);
        if (rc != DBRES_OK)
            return rc;
    }
    if (m_kind == OBJKIND_CONSTRAINT)
        return ConstraintDetail(list);
    return DBRES_OK;
}

// Writes the first column of each row into the detail text, one per line with a line feed after
// each. Text already in the detail is dropped once the query has succeeded.
int COraCatalog::Detail(const std::string& sql, CDbPropertyList& list)
{
    int rc = Run(sql);
    if (rc != DBRES_OK)
        return rc;
    list.m_detail.clear();
    while (!m_driver.IsEOF()) {
        list.m_detail += Value(0) + "\n";
        if ((rc = m_driver.FetchNext()) != DBRES_OK)
            return rc;
    }
    return DBRES_OK;
}

// Rows 1, 4 and 5 of a constraint's sheet are its type, R_OWNER and R_CONSTRAINT_NAME.
int COraCatalog::ConstraintDetail(CDbPropertyList& list)
{
    // Read by position, so entries of the constraint's property table must not be moved or
    // inserted before these rows without changing the numbers here.
    const std::string type = list.m_value[1];
    if (type == "P" || type == "U")
        return Detail("select column_name from user_cons_columns where constraint_name =" + Literal(m_object) +
                      " order by position", list);
    // Pairs the columns of a foreign key with those they refer to by their position in the two
    // constraints; a two-column key gives two lines, such as DEPT_ID → DEPT.ID. The owner is part
    // of the condition because constraint names are unique only within a schema.
    if (type == "R")
        return Detail("select u.column_name || ' → ' || a.table_name || '.' || a.column_name from user_cons_columns u,"
                      "all_cons_columns a where u.constraint_name=" + Literal(m_object) + " and a.owner=" +
                      Literal(list.m_value[4]) + " and a.constraint_name=" + Literal(list.m_value[5]) +
                      " and a.position = u.position order by a.position", list);
    // Other types, such as check constraints, get no detail list and still count as success.
    return DBRES_OK;
}

// Joins the lines of a stored program into the source text; the sheet itself has one row, the
// name.
int COraCatalog::SourceSheet(CDbPropertyList& list)
{
    struct Kind {
        int kind;
        const char* type;
        const char* label;
    };
    static const Kind kinds[] = {{OBJKIND_PROCEDURE, "PROCEDURE", "ﾌﾟﾛｼｰｼﾞｬ名"}, {OBJKIND_FUNCTION, "FUNCTION", "ﾌｧﾝｸｼｮﾝ名"},
                                 {OBJKIND_PACKAGE, "PACKAGE", "ﾊﾟｯｹｰｼﾞ名"}, {OBJKIND_PACKAGE_BODY, "PACKAGE BODY", "ﾊﾟｯｹｰｼﾞ本体名"},
                                 {OBJKIND_TYPE, "TYPE", "ﾀｲﾌﾟ名"}, {OBJKIND_TYPE_BODY, "TYPE BODY", "ﾀｲﾌﾟ本体名"},
                                 {OBJKIND_JAVA_SOURCE, "JAVA SOURCE", "JAVAｿｰｽ"}};
    // Always found, because GetObjectProperties sends here just the seven kinds of the table
    // above. A kind added to that case also needs a row in this table.
    const Kind* kind = nullptr;
    for (const Kind& k : kinds) {
        if (k.kind == m_kind)
            kind = &k;
    }
    int rc = Run("select text from user_source where name=" + Literal(m_object) + " and type='" + kind->type +
                 "' order by line");
    if (rc != DBRES_OK)
        return rc;
    if (m_driver.IsEOF()) {
        SetNotFound();
        return DBRES_ERROR;
    }
    list.Add(kind->label, m_object);
    while (!m_driver.IsEOF()) {
        // The pieces are joined with nothing between them, so the line ends are those stored in
        // the text. This relies on the query's order by line.
        list.m_source += Value(0);
        if ((rc = m_driver.FetchNext()) != DBRES_OK)
            return rc;
    }
    return DBRES_OK;
}

// Shows one row per resource of the profile, below a first row with the profile's name.
int COraCatalog::ProfileSheet(CDbPropertyList& list)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"COMPOSITE_LIMIT", "複合制限(ｻｰﾋﾞｽ･ﾕﾆｯﾄ)"}, {"CONNECT_TIME", "接続時間(分)"},
        {"CPU_PER_CALL", "CPU/ｺｰﾙ(秒/100)"}, {"CPU_PER_SESSION", "CPU/ｾｯｼｮﾝ(秒/100)"},
        {"FAILED_LOGIN_ATTEMPTS", "ﾛｸﾞｲﾝ再試行回数"}, {"IDLE_TIME", "ｱｲﾄﾞﾙ時間(分)"},
        {"LOGICAL_READS_PER_CALL", "読込ﾌﾞﾛｯｸ/ｺｰﾙ"}, {"LOGICAL_READS_PER_SESSION", "読込ﾌﾞﾛｯｸ/ｾｯｼｮﾝ"},
        {"PRIVATE_SGA", "ﾌﾟﾗｲﾍﾞｰﾄSGA(ﾊﾞｲﾄ)"}, {"SESSIONS_PER_USER", "同時ｾｯｼｮﾝ/ﾕｰｻﾞｰ"},
        {"PASSWORD_LIFE_TIME", "ﾊﾟｽﾜｰﾄﾞ有効日数"}, {"PASSWORD_GRACE_TIME", "ﾊﾟｽﾜｰﾄﾞ変更猶予日数"},
        {"PASSWORD_VERIFY_FUNCTION", "ﾊﾟｽﾜｰﾄﾞ難易度の機能"}, {"PASSWORD_LOCK_TIME", "ﾛｯｸ日数"},
        {"PASSWORD_REUSE_MAX", "ﾊﾟｽﾜｰﾄﾞ履歴保存個数"}, {"PASSWORD_REUSE_TIME", "ﾊﾟｽﾜｰﾄﾞ履歴保存日数"}};
    int rc = Run("select resource_name,limit from sys.dba_profiles where profile=" + Literal(m_object) +
                 " order by resource_name");
    if (rc != DBRES_OK)
        return rc;
    if (m_driver.IsEOF()) {
        SetNotFound();
        return DBRES_ERROR;
    }
    list.Add("ﾌﾟﾛﾌｧｲﾙ名", m_object);
    while (!m_driver.IsEOF()) {
        const std::string resource = Value(0);
        // A resource missing from the table keeps its dictionary name as the label, so limits
        // unknown here are still shown.
        std::string label = resource;
        for (const auto& [name, text] : labels) {
            if (resource == name)
                label = text;
        }
        list.Add(label, Value(1));
        if ((rc = m_driver.FetchNext()) != DBRES_OK)
            return rc;
    }
    return DBRES_OK;
}

// Runs no query, so a list being fetched is not disturbed. The labels are tied to the banner lines
// by index: m_banner must hold the database, PL/SQL, CORE, TNS and NLSRTL versions in this order.
void COraCatalog::ServerSheet(CDbPropertyList& list)
{
    list.Add("DBMS名", "Oracle");
    list.Add("ﾕｰｻﾞ", m_driver.m_logon_user);
    list.Add("接続文字列", m_driver.m_connect_string);
    list.Add("ﾊﾞｰｼﾞｮﾝ情報", m_driver.m_banner[0]);
    list.Add("PL/SQLﾊﾞｰｼﾞｮﾝ", m_driver.m_banner[1]);
    list.Add("COREﾊﾞｰｼﾞｮﾝ", m_driver.m_banner[2]);
    list.Add("TNSﾊﾞｰｼﾞｮﾝ", m_driver.m_banner[3]);
    list.Add("NLSRTLﾊﾞｰｼﾞｮﾝ", m_driver.m_banner[4]);
}

/*
 * Turns a compact text table of view families into SQL scripts and runs them on a SQLite
 * connection. Families() parses the table once into families and columns, and both builders walk
 * that list, with ViewColumns() deciding which columns a view shows for a version. Create() must
 * run first, as it makes and fills the ORA$ tables in the database; InstallViews() then runs on a
 * logon's connection and defines temporary views over them. Since both use the same list and
 * column filter, the self-description stored by Create() agrees with the views built later,
 * provided both get the same profile.
 */
#include "standins/ora7/ora7dictionary.h"

#include <sstream>
#include <vector>

namespace {

// One metadata table and its views: the table (without "ORA$"), the views, the
// owner column (USER_ views filter on it and leave it out, unless it starts with
// "+"), the columns every profile has and those of 8.1 only; "!" as the 8.1 list
// means the whole family is 8.1 only. "n:" marks a number column, "d:" a date.
const char* const kFamilies = R"(
TABLES|USER_TABLES,ALL_TABLES,DBA_TABLES|OWNER|TABLE_NAME,TABLESPACE_NAME,CLUSTER_NAME,n:PCT_FREE,n:PCT_USED,n:INI_TRANS,n:MAX_TRANS,n:INITIAL_EXTENT,n:NEXT_EXTENT,n:MIN_EXTENTS,n:MAX_EXTENTS,n:PCT_INCREASE,n:FREELISTS,n:FREELIST_GROUPS,BACKED_UP,n:NUM_ROWS,n:BLOCKS,n:EMPTY_BLOCKS,n:AVG_SPACE,n:CHAIN_CNT,n:AVG_ROW_LEN,DEGREE,INSTANCES,CACHE,TABLE_LOCK|IOT_NAME,LOGGING,n:AVG_SPACE_FREELIST_BLOCKS,n:NUM_FREELIST_BLOCKS,n:SAMPLE_SIZE,d:LAST_ANALYZED,PARTITIONED,IOT_TYPE,TEMPORARY,SECONDARY,NESTED,BUFFER_POOL,ROW_MOVEMENT,GLOBAL_STATS,USER_STATS,DURATION,SKIP_CORRUPT,MONITORING
VIEWS|USER_VIEWS,ALL_VIEWS,DBA_VIEWS|OWNER|VIEW_NAME,n:TEXT_LENGTH,TEXT|n:TYPE_TEXT_LENGTH,TYPE_TEXT,n:OID_TEXT_LENGTH,OID_TEXT,VIEW_TYPE_OWNER,VIEW_TYPE
INDEXES|USER_INDEXES,ALL_INDEXES,DBA_INDEXES|OWNER|INDEX_NAME,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME,n:INI_TRANS,n:MAX_TRANS,n:INITIAL_EXTENT,n:NEXT_EXTENT,n:MIN_EXTENTS,n:MAX_EXTENTS,n:PCT_INCREASE,n:FREELISTS,n:FREELIST_GROUPS,n:PCT_FREE,n:BLEVEL,n:LEAF_BLOCKS,n:DISTINCT_KEYS,n:AVG_LEAF_BLOCKS_PER_KEY,n:AVG_DATA_BLOCKS_PER_KEY,n:CLUSTERING_FACTOR,STATUS|INDEX_TYPE,COMPRESSION,n:PREFIX_LENGTH,n:PCT_THRESHOLD,n:INCLUDE_COLUMN,LOGGING,n:NUM_ROWS,n:SAMPLE_SIZE,d:LAST_ANALYZED,DEGREE,INSTANCES,PARTITIONED,TEMPORARY,GENERATED,SECONDARY,BUFFER_POOL,USER_STATS,DURATION,n:PCT_DIRECT_ACCESS,ITYP_OWNER,ITYP_NAME,PARAMETERS,GLOBAL_STATS,DOMIDX_STATUS,DOMIDX_OPSTATUS,FUNCIDX_STATUS
IND_COLUMNS|USER_IND_COLUMNS,ALL_IND_COLUMNS,DBA_IND_COLUMNS|INDEX_OWNER|INDEX_NAME,TABLE_OWNER,TABLE_NAME,COLUMN_NAME,n:COLUMN_POSITION,n:COLUMN_LENGTH|
TRIGGERS|USER_TRIGGERS,ALL_TRIGGERS,DBA_TRIGGERS|OWNER|TRIGGER_NAME,TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,REFERENCING_NAMES,WHEN_CLAUSE,STATUS,DESCRIPTION,TRIGGER_BODY|BASE_OBJECT_TYPE,COLUMN_NAME,ACTION_TYPE
SEQUENCES|USER_SEQUENCES,ALL_SEQUENCES,DBA_SEQUENCES|SEQUENCE_OWNER|SEQUENCE_NAME,n:MIN_VALUE,n:MAX_VALUE,n:INCREMENT_BY,CYCLE_FLAG,ORDER_FLAG,n:CACHE_SIZE,n:LAST_NUMBER|
CLUSTERS|USER_CLUSTERS,ALL_CLUSTERS,DBA_CLUSTERS|OWNER|CLUSTER_NAME,TABLESPACE_NAME,n:PCT_FREE,n:PCT_USED,n:KEY_SIZE,n:INI_TRANS,n:MAX_TRANS,n:INITIAL_EXTENT,n:NEXT_EXTENT,n:MIN_EXTENTS,n:MAX_EXTENTS,n:PCT_INCREASE,n:FREELISTS,n:FREELIST_GROUPS,n:AVG_BLOCKS_PER_KEY,CLUSTER_TYPE,FUNCTION,n:HASHKEYS,DEGREE,INSTANCES,CACHE|BUFFER_POOL,SINGLE_TABLE
SYNONYMS|USER_SYNONYMS,ALL_SYNONYMS,DBA_SYNONYMS|OWNER|SYNONYM_NAME,TABLE_OWNER,TABLE_NAME,DB_LINK|
SNAPSHOTS|USER_SNAPSHOTS,ALL_SNAPSHOTS,DBA_SNAPSHOTS|OWNER|NAME,TABLE_NAME,MASTER_VIEW,MASTER_OWNER,MASTER,MASTER_LINK,CAN_USE_LOG,UPDATABLE,d:LAST_REFRESH,n:ERROR,TYPE,NEXT,d:START_WITH,REFRESH_GROUP,UPDATE_TRIG,UPDATE_LOG,QUERY|REFRESH_METHOD,FR_OPERATIONS,CR_OPERATIONS,MASTER_ROLLBACK_SEG,STATUS,REFRESH_MODE,PREBUILD
SNAPSHOT_LOGS|USER_SNAPSHOT_LOGS,ALL_SNAPSHOT_LOGS,DBA_SNAPSHOT_LOGS|+LOG_OWNER|MASTER,LOG_TABLE,LOG_TRIGGER,d:CURRENT_SNAPSHOTS|ROWIDS,PRIMARY_KEY,FILTER_COLUMNS,n:SNAPSHOT_ID
REFRESH|USER_REFRESH,ALL_REFRESH,DBA_REFRESH|+ROWNER|RNAME,n:REFGROUP,IMPLICIT_DESTROY,n:JOB,d:NEXT_DATE,INTERVAL,BROKEN|PUSH_DEFERRED_RPC,REFRESH_AFTER_ERRORS,ROLLBACK_SEG,PURGE_OPTION,n:PARALLELISM,n:HEAP_SIZE
REFRESH_CHILDREN|USER_REFRESH_CHILDREN,ALL_REFRESH_CHILDREN,DBA_REFRESH_CHILDREN|OWNER|NAME,TYPE,ROWNER,RNAME,n:REFGROUP|
DB_LINKS|USER_DB_LINKS,ALL_DB_LINKS,DBA_DB_LINKS|OWNER|DB_LINK,USERNAME,HOST,d:CREATED|
OBJECTS|USER_OBJECTS,ALL_OBJECTS,DBA_OBJECTS|OWNER|OBJECT_NAME,n:OBJECT_ID,OBJECT_TYPE,d:CREATED,d:LAST_DDL_TIME,STATUS|
CONSTRAINTS|USER_CONSTRAINTS,ALL_CONSTRAINTS,DBA_CONSTRAINTS|OWNER|CONSTRAINT_NAME,CONSTRAINT_TYPE,TABLE_NAME,SEARCH_CONDITION,R_OWNER,R_CONSTRAINT_NAME,DELETE_RULE,STATUS|DEFERRABLE,DEFERRED,VALIDATED,GENERATED,BAD,RELY,d:LAST_CHANGE
CONS_COLUMNS|USER_CONS_COLUMNS,ALL_CONS_COLUMNS,DBA_CONS_COLUMNS|OWNER|CONSTRAINT_NAME,TABLE_NAME,COLUMN_NAME,n:POSITION|
SOURCE|USER_SOURCE,ALL_SOURCE,DBA_SOURCE|OWNER|NAME,TYPE,n:LINE,TEXT|
TAB_COLUMNS|USER_TAB_COLUMNS,ALL_TAB_COLUMNS,DBA_TAB_COLUMNS|OWNER|TABLE_NAME,COLUMN_NAME,DATA_TYPE,n:DATA_LENGTH,n:DATA_PRECISION,n:DATA_SCALE,NULLABLE,n:COLUMN_ID,DATA_DEFAULT|
ERRORS|USER_ERRORS,ALL_ERRORS,DBA_ERRORS|OWNER|NAME,TYPE,n:SEQUENCE,n:LINE,n:POSITION,TEXT|
DIRECTORIES|ALL_DIRECTORIES,DBA_DIRECTORIES||OWNER,DIRECTORY_NAME,DIRECTORY_PATH|!
DICTIONARY|DICTIONARY||TABLE_NAME,COMMENTS|
DICT_COLUMNS|DICT_COLUMNS||TABLE_NAME,COLUMN_NAME,COMMENTS|
VERSION|V$VERSION||BANNER|
PARAMETER|V$PARAMETER||n:NUM,NAME,n:TYPE,VALUE,ISDEFAULT|ISSES_MODIFIABLE,ISSYS_MODIFIABLE,ISMODIFIED,ISADJUSTED,DESCRIPTION
SESSION|V$SESSION||SADDR,n:SID,n:SERIAL#,n:AUDSID,PADDR,n:USER#,USERNAME,n:COMMAND,TADDR,LOCKWAIT,STATUS,SERVER,n:SCHEMA#,SCHEMANAME,OSUSER,PROCESS,MACHINE,TERMINAL,PROGRAM,TYPE,SQL_ADDRESS,n:SQL_HASH_VALUE,MODULE,n:MODULE_HASH,ACTION,n:ACTION_HASH,CLIENT_INFO,n:FIXED_TABLE_SEQUENCE,n:ROW_WAIT_OBJ#,n:ROW_WAIT_FILE#,n:ROW_WAIT_BLOCK#,n:ROW_WAIT_ROW#|n:OWNERID,PREV_SQL_ADDR,n:PREV_HASH_VALUE,d:LOGON_TIME,n:LAST_CALL_ET,FAILOVER_TYPE,FAILOVER_METHOD,FAILED_OVER,RESOURCE_CONSUMER_GROUP,PDML_STATUS,PDDL_STATUS,PQ_STATUS
CONTROLFILE|V$CONTROLFILE||STATUS,NAME|
LOG|V$LOG||n:GROUP#,n:THREAD#,n:SEQUENCE#,n:BYTES,n:MEMBERS,ARCHIVED,STATUS,n:FIRST_CHANGE#,d:FIRST_TIME|
LOGFILE|V$LOGFILE||n:GROUP#,STATUS,MEMBER|
ARCHIVED_LOG|V$ARCHIVED_LOG|||n:RECID,n:STAMP,NAME,n:THREAD#,n:SEQUENCE#,n:RESETLOGS_CHANGE#,d:RESETLOGS_TIME,n:FIRST_CHANGE#,d:FIRST_TIME,n:NEXT_CHANGE#,d:NEXT_TIME,n:BLOCKS,n:BLOCK_SIZE,ARCHIVED,DELETED,d:COMPLETION_TIME
USERS|DBA_USERS||USERNAME,n:USER_ID,PASSWORD,DEFAULT_TABLESPACE,TEMPORARY_TABLESPACE,d:CREATED,PROFILE|ACCOUNT_STATUS,d:LOCK_DATE,d:EXPIRY_DATE,INITIAL_RSRC_CONSUMER_GROUP,EXTERNAL_NAME
ROLES|DBA_ROLES||ROLE|PASSWORD_REQUIRED
ROLE_PRIVS|DBA_ROLE_PRIVS||GRANTEE,GRANTED_ROLE,ADMIN_OPTION,DEFAULT_ROLE|
SYS_PRIVS|DBA_SYS_PRIVS||GRANTEE,PRIVILEGE,ADMIN_OPTION|
TAB_PRIVS|DBA_TAB_PRIVS||GRANTEE,OWNER,TABLE_NAME,GRANTOR,PRIVILEGE,GRANTABLE|
TS_QUOTAS|DBA_TS_QUOTAS||TABLESPACE_NAME,USERNAME,n:BYTES,n:MAX_BYTES,n:BLOCKS,n:MAX_BLOCKS|
PROFILES|DBA_PROFILES||PROFILE,RESOURCE_NAME,RESOURCE_TYPE,LIMIT|
DATA_FILES|DBA_DATA_FILES||FILE_NAME,n:FILE_ID,TABLESPACE_NAME,n:BYTES,n:BLOCKS,STATUS|n:RELATIVE_FNO,AUTOEXTENSIBLE,n:MAXBYTES,n:MAXBLOCKS,n:INCREMENT_BY,n:USER_BYTES,n:USER_BLOCKS
FREE_SPACE|DBA_FREE_SPACE||TABLESPACE_NAME,n:FILE_ID,n:BLOCK_ID,n:BYTES,n:BLOCKS|n:RELATIVE_FNO
TABLESPACES|DBA_TABLESPACES||TABLESPACE_NAME,n:INITIAL_EXTENT,n:NEXT_EXTENT,n:MIN_EXTENTS,n:MAX_EXTENTS,n:PCT_INCREASE,STATUS|n:MIN_EXTLEN,CONTENTS,LOGGING,EXTENT_MANAGEMENT,ALLOCATION_TYPE,PLUGGED_IN
ROLLBACK_SEGS|DBA_ROLLBACK_SEGS||SEGMENT_NAME,OWNER,TABLESPACE_NAME,n:SEGMENT_ID,n:FILE_ID,n:BLOCK_ID,n:INITIAL_EXTENT,n:NEXT_EXTENT,n:MIN_EXTENTS,n:MAX_EXTENTS,n:PCT_INCREASE,STATUS,n:INSTANCE_NUM|n:RELATIVE_FNO
RSRC_CONSUMER_GROUPS|DBA_RSRC_CONSUMER_GROUPS||CONSUMER_GROUP,CPU_METHOD,COMMENTS,STATUS,MANDATORY|!
RSRC_CONSUMER_GROUP_PRIVS|DBA_RSRC_CONSUMER_GROUP_PRIVS||GRANTEE,GRANTED_GROUP,GRANT_OPTION,INITIAL_GROUP|!
RSRC_PLANS|DBA_RSRC_PLANS||PLAN,n:NUM_PLAN_DIRECTIVES,CPU_METHOD,MAX_ACTIVE_SESS_TARGET_MTH,PARALLEL_DEGREE_LIMIT_MTH,COMMENTS,STATUS,MANDATORY|!
RSRC_PLAN_DIRECTIVES|DBA_RSRC_PLAN_DIRECTIVES||PLAN,GROUP_OR_SUBPLAN,TYPE,n:CPU_P1,n:CPU_P2,n:CPU_P3,n:CPU_P4,n:CPU_P5,n:CPU_P6,n:CPU_P7,n:CPU_P8,n:PARALLEL_DEGREE_LIMIT_P1,COMMENTS,STATUS,MANDATORY|!
)";

// The order of columns in a family is the column order of its table, so the seed rows without a
// column list depend on it.
struct Column {
    std::string name;
    char type; // 't' text, 'n' number, 'd' date
    // Hides the column from 7.3 views only; the table itself has the column under every profile.
    bool only81;
};

// One parsed line of kFamilies. The column list starts with the owner column, if there is one,
// then the columns of every version, then those of 8.1.
struct Family {
    std::string table;
    std::vector<std::string> views;
    // Empty for families that are not divided by owner, such as V$VERSION; none of those has a
    // USER_ view.
    std::string owner;
    // Set by a leading "+": the USER_ view then keeps the owner column, but its rows are still
    // filtered on it.
    bool ownerShown = false;
    // When set, 7.3 gets neither the views nor their dictionary rows. The table is created all the
    // same.
    bool only81 = false;
    std::vector<Column> columns;
};

// Keeps empty fields, because the position of a field in a kFamilies line gives its meaning:
// "a||b" gives "a", "", "b". An empty string gives no fields at all.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) {
        out.push_back(cur);
    }
    // getline reports no last empty field after a closing separator, so it is added here: "A|B|"
    // gives three fields, not two.
    if (!s.empty() && s.back() == sep) {
        out.emplace_back();
    }
    return out;
}

// Appends to the columns already there, so the order of the calls for one family sets the column
// order of its table.
void AddColumns(Family& f, const std::string& list, bool only81)
{
    for (const std::string& c : Split(list, ',')) {
        if (c.empty()) {
            continue;
        }
        // A type prefix is one letter and a colon: "n:BLOCKS" becomes BLOCKS with type 'n', while
        // "OWNER" has no colon in second place and becomes text.
        const bool typed = c.size() > 2 && c[1] == ':';
        f.columns.push_back(Column{typed ? c.substr(2) : c, typed ? c[0] : 't', only81});
    }
}

const std::vector<Family>& Families()
{
    // Built on the first call and constant afterwards. C++ makes this initialization happen once
    // even when threads race for it, and the column pointers handed out by ViewColumns() stay
    // valid until the program ends.
    static const std::vector<Family> all = [] {
        std::vector<Family> out;
        std::istringstream in(kFamilies);
        std::string line;
        while (std::getline(in, line)) {
            // The raw string begins with a line break, which yields an empty first line.
            if (line.empty()) {
                continue;
            }
            std::vector<std::string> p = Split(line, '|');
            // Guarantees that p[0] to p[4] exist, with missing fields read as empty.
            p.resize(5);
            Family f;
            f.table = "ORA$" + p[0];
            f.views = Split(p[1], ',');
            f.ownerShown = !p[2].empty() && p[2][0] == '+';
            f.owner = f.ownerShown ? p[2].substr(1) : p[2];
            // A family with no common columns counts as 8.1 only even without "!". V$ARCHIVED_LOG
            // is such a case: under 7.3 it would have no columns left, and the empty select list
            // would make the CREATE VIEW script fail.
            f.only81 = p[4] == "!" || p[3].empty();
            // The owner goes in first, which is why seed rows for owned tables start with it:
            // ORA$DB_LINKS takes owner, link, user name, host, creation date.
            if (!f.owner.empty()) {
                f.columns.push_back(Column{f.owner, 't', false});
            }
            AddColumns(f, p[3], false);
            // "!" is a mark, not a column name. The columns of such a family are not flagged one
            // by one, because the family flag already keeps its views out of 7.3.
            if (p[4] != "!") {
                AddColumns(f, p[4], true);
            }
            out.push_back(std::move(f));
        }
        return out;
    }();
    return all;
}

// Makes an SQL string literal, doubling each apostrophe so that it does not end the literal:
// O'Neil becomes 'O''Neil'. The result includes the outer quotes, so callers must not add their
// own.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// Quotes an identifier, which names such as SERIAL# or V$SESSION need. It does not double a quote
// inside the name, so it fits only names without one, like those in kFamilies.
std::string Name(const std::string& s) { return "\"" + s + "\""; }

// The columns `view` shows under `profile`.
std::vector<const Column*> ViewColumns(const Family& f, const std::string& view, bool is81)
{
    // The pointers refer to the family's own columns, so the family must outlive the result. For
    // USER_TABLES under 7.3 the list leaves out OWNER and IOT_NAME and starts with TABLE_NAME;
    // ALL_TABLES starts with OWNER.
    std::vector<const Column*> out;
    // True only when the view name begins with "USER_"; rfind with position 0 tests the start of
    // the string alone.
    const bool user = view.rfind("USER_", 0) == 0;
    for (const Column& c : f.columns) {
        if (c.only81 && !is81) {
            continue;
        }
        if (user && c.name == f.owner && !f.ownerShown) {
            continue;
        }
        out.push_back(&c);
    }
    return out;
}

// Sample objects of the administrator and the instance's own rows; "@U" is the
// administrator's name, "@P" the password hash, "@V" the version.
const char* const kSeed = R"(
INSERT INTO "ORA$VERSION" VALUES ('Oracle @V - stand-in database'),('PL/SQL Release @V - Production'),('CORE @V Production'),('TNS for Linux: Version @V - Production'),('NLSRTL Version @V - Production');
INSERT INTO "ORA$USERS"(USERNAME,USER_ID,PASSWORD,DEFAULT_TABLESPACE,TEMPORARY_TABLESPACE,CREATED,PROFILE,ACCOUNT_STATUS,INITIAL_RSRC_CONSUMER_GROUP) VALUES
 ('SYS',0,NULL,'SYSTEM','TEMP','2000-01-01 00:00:00','DEFAULT','LOCKED','SYS_GROUP'),
 ('SYSTEM',5,NULL,'SYSTEM','TEMP','2000-01-01 00:00:00','DEFAULT','LOCKED','SYS_GROUP'),
 (@U,20,@P,'USERS','TEMP',datetime('now','localtime'),'DEFAULT','OPEN','DEFAULT_CONSUMER_GROUP');
INSERT INTO "ORA$ROLES" VALUES ('CONNECT','NO'),('RESOURCE','NO'),('DBA','NO');
INSERT INTO "ORA$ROLE_PRIVS" VALUES (@U,'DBA','YES','YES'),(@U,'CONNECT','NO','YES'),('DBA','RESOURCE','NO','YES');
INSERT INTO "ORA$SYS_PRIVS" VALUES (@U,'UNLIMITED TABLESPACE','NO'),('CONNECT','CREATE SESSION','NO'),('RESOURCE','CREATE TABLE','NO'),('DBA','CREATE USER','YES');
INSERT INTO "ORA$TAB_PRIVS" VALUES ('CONNECT','SYS','DUAL','SYS','SELECT','NO');
INSERT INTO "ORA$TS_QUOTAS" VALUES ('USERS',@U,65536,-1,32,-1);
INSERT INTO "ORA$PROFILES" VALUES ('DEFAULT','COMPOSITE_LIMIT','KERNEL','UNLIMITED'),('DEFAULT','CONNECT_TIME','KERNEL','UNLIMITED'),('DEFAULT','CPU_PER_CALL','KERNEL','UNLIMITED'),('DEFAULT','CPU_PER_SESSION','KERNEL','UNLIMITED'),('DEFAULT','FAILED_LOGIN_ATTEMPTS','PASSWORD','10'),('DEFAULT','IDLE_TIME','KERNEL','UNLIMITED'),('DEFAULT','LOGICAL_READS_PER_CALL','KERNEL','UNLIMITED'),('DEFAULT','LOGICAL_READS_PER_SESSION','KERNEL','UNLIMITED'),('DEFAULT','PRIVATE_SGA','KERNEL','UNLIMITED'),('DEFAULT','SESSIONS_PER_USER','KERNEL','UNLIMITED'),('DEFAULT','PASSWORD_LIFE_TIME','PASSWORD','UNLIMITED'),('DEFAULT','PASSWORD_GRACE_TIME','PASSWORD','UNLIMITED'),('DEFAULT','PASSWORD_VERIFY_FUNCTION','PASSWORD','NULL'),('DEFAULT','PASSWORD_LOCK_TIME','PASSWORD','UNLIMITED'),('DEFAULT','PASSWORD_REUSE_MAX','PASSWORD','UNLIMITED'),('DEFAULT','PASSWORD_REUSE_TIME','PASSWORD','UNLIMITED');
INSERT INTO "ORA$DATA_FILES"(FILE_NAME,FILE_ID,TABLESPACE_NAME,BYTES,BLOCKS,STATUS,RELATIVE_FNO,AUTOEXTENSIBLE,MAXBYTES,MAXBLOCKS,INCREMENT_BY,USER_BYTES,USER_BLOCKS) VALUES
 ('/u01/oradata/system01.dbf',1,'SYSTEM',104857600,12800,'AVAILABLE',1,'NO',0,0,0,104800000,12790),
 ('/u01/oradata/users01.dbf',2,'USERS',52428800,6400,'AVAILABLE',2,'YES',209715200,25600,128,52400000,6390);
INSERT INTO "ORA$FREE_SPACE" VALUES ('SYSTEM',1,100,26214400,3200,1),('USERS',2,10,41943040,5120,2);
INSERT INTO "ORA$TABLESPACES" VALUES ('SYSTEM',64,64,1,249,50,'ONLINE',0,'PERMANENT','LOGGING','DICTIONARY','USER','NO'),('USERS',128,128,1,249,0,'ONLINE',0,'PERMANENT','LOGGING','DICTIONARY','USER','NO'),('TEMP',64,64,1,249,0,'ONLINE',0,'TEMPORARY','NOLOGGING','DICTIONARY','USER','NO');
INSERT INTO "ORA$ROLLBACK_SEGS" VALUES ('SYSTEM','SYS','SYSTEM',0,1,2,50,50,2,121,0,'ONLINE',NULL,1),('RBS0','PUBLIC','SYSTEM',1,1,500,100,100,2,121,0,'ONLINE',NULL,1);
INSERT INTO "ORA$PARAMETER" VALUES (1,'db_block_size',3,'8192','FALSE','FALSE','FALSE','FALSE','FALSE','Size of database block in bytes'),(2,'db_name',2,'STANDIN','FALSE','FALSE','FALSE','FALSE','FALSE','database name'),(3,'open_cursors',3,'300','FALSE','FALSE','IMMEDIATE','FALSE','FALSE','max # cursors per session'),(4,'timed_statistics',1,'TRUE','TRUE','TRUE','IMMEDIATE','FALSE','FALSE','maintain internal timing statistics');
INSERT INTO "ORA$CONTROLFILE" VALUES (NULL,'/u01/oradata/control01.ctl'),(NULL,'/u01/oradata/control02.ctl');
INSERT INTO "ORA$LOG" VALUES (1,1,41,1048576,1,'NO','CURRENT',120000,'2026-01-01 10:00:00'),(2,1,40,1048576,1,'YES','INACTIVE',110000,'2025-12-31 09:00:00');
INSERT INTO "ORA$LOGFILE" VALUES (1,NULL,'/u01/oradata/redo01.log'),(2,NULL,'/u01/oradata/redo02.log');
INSERT INTO "ORA$ARCHIVED_LOG" VALUES (1,100,'/u01/arch/arch_40.arc',1,40,1,'2000-01-01 00:00:00',110000,'2025-12-31 09:00:00',120000,'2026-01-01 10:00:00',2048,512,'YES','NO','2026-01-01 10:00:05');
INSERT INTO "ORA$SESSION"(SADDR,SID,"SERIAL#",USERNAME,STATUS,SERVER,TYPE,PROGRAM,LOGON_TIME) VALUES ('00',1,1,NULL,'ACTIVE','DEDICATED','BACKGROUND','ora_pmon','2000-01-01 00:00:00'),('01',2,1,NULL,'ACTIVE','DEDICATED','BACKGROUND','ora_dbw0','2000-01-01 00:00:00');
INSERT INTO "ORA$CLUSTERS"(OWNER,CLUSTER_NAME,TABLESPACE_NAME,PCT_FREE,PCT_USED,KEY_SIZE,INI_TRANS,MAX_TRANS,INITIAL_EXTENT,NEXT_EXTENT,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,FREELISTS,FREELIST_GROUPS,AVG_BLOCKS_PER_KEY,CLUSTER_TYPE,FUNCTION,HASHKEYS,DEGREE,INSTANCES,CACHE,BUFFER_POOL,SINGLE_TABLE) VALUES (@U,'EMP_DEPT','USERS',10,40,600,2,255,65536,65536,1,121,50,1,1,1,'INDEX',NULL,0,'1','1','N','DEFAULT','N');
INSERT INTO "ORA$SNAPSHOTS"(OWNER,NAME,TABLE_NAME,MASTER_VIEW,MASTER_OWNER,MASTER,MASTER_LINK,CAN_USE_LOG,UPDATABLE,LAST_REFRESH,ERROR,TYPE,NEXT,START_WITH,REFRESH_GROUP,UPDATE_TRIG,UPDATE_LOG,QUERY,REFRESH_METHOD,STATUS,REFRESH_MODE,PREBUILD) VALUES (@U,'EMP_SNAP','SNAP$_EMP_SNAP','MVIEW$_EMP_SNAP',@U,'EMP',NULL,'YES','NO','2026-01-01 12:00:00',0,'FAST','sysdate + 1','2026-01-02 12:00:00',1,NULL,NULL,'SELECT * FROM EMP','FAST','VALID','DEMAND','NO');
INSERT INTO "ORA$SNAPSHOT_LOGS" VALUES (@U,'EMP','MLOG$_EMP','TLOG$_EMP','2026-01-01 12:00:00','YES','NO','NO',1);
INSERT INTO "ORA$REFRESH" VALUES (@U,'NIGHTLY',1,'N',5,'2026-01-02 00:00:00','SYSDATE + 1','N','Y','N',NULL,1,0,0);
INSERT INTO "ORA$REFRESH_CHILDREN" VALUES (@U,'EMP_SNAP','SNAPSHOT',@U,'NIGHTLY',1);
INSERT INTO "ORA$DB_LINKS" VALUES (@U,'REMOTE.WORLD','SCOTT','remote_host','2025-06-01 08:30:00');
INSERT INTO "ORA$DIRECTORIES" VALUES ('SYS','DATA_DIR','/u01/data');
INSERT INTO "ORA$OBJECTS" VALUES (@U,'demo/Hello',9001,'JAVA CLASS','2025-06-01 08:30:00','2025-06-01 08:30:00','VALID'),(@U,'demo/messages.properties',9002,'JAVA RESOURCE','2025-06-01 08:30:00','2025-06-01 08:30:00','VALID');
)";

// Rows for the resource manager tables, added only when the profile is not 7.3. They use the same
// markers as kSeed, so both texts must be joined before the markers are replaced.
const char* const kSeed81 = R"(
INSERT INTO "ORA$RSRC_CONSUMER_GROUPS" VALUES ('DEFAULT_CONSUMER_GROUP','ROUND-ROBIN','consumer group for users not assigned to any group','ACTIVE','YES'),('SYS_GROUP','ROUND-ROBIN','group of system sessions','ACTIVE','YES'),('OTHER_GROUPS','ROUND-ROBIN','consumer group for users not included in any group in the active top-plan','ACTIVE','YES');
INSERT INTO "ORA$RSRC_CONSUMER_GROUP_PRIVS" VALUES ('PUBLIC','DEFAULT_CONSUMER_GROUP','YES','YES'),(@U,'DEFAULT_CONSUMER_GROUP','NO','YES'),('SYSTEM','SYS_GROUP','NO','YES');
INSERT INTO "ORA$RSRC_PLANS" VALUES ('SYSTEM_PLAN',3,'EMPHASIS','ACTIVE_SESS_POOL_ABSOLUTE','PARALLEL_DEGREE_LIMIT_ABSOLUTE','Plan to give system sessions priority','ACTIVE','YES');
INSERT INTO "ORA$RSRC_PLAN_DIRECTIVES" VALUES ('SYSTEM_PLAN','SYS_GROUP','CONSUMER_GROUP',100,0,0,0,0,0,0,0,NULL,NULL,'ACTIVE','YES'),('SYSTEM_PLAN','OTHER_GROUPS','CONSUMER_GROUP',0,100,0,0,0,0,0,0,8,NULL,'ACTIVE','YES');
)";

// Replaces from left to right, working in place. `what` must not be empty, since an empty string
// is found at every position.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with)
{
    // The search resumes behind the inserted text, so a replacement that contains the marker is
    // not expanded again and the loop ends.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) {
        s.replace(p, what.size(), with);
    }
}

} // namespace

// Accepts several statements in one string. SQLite stops at the first that fails and keeps the
// effect of those before it, so a caller that needs all or nothing must put a transaction around
// them. `error` is left untouched on success.
bool COra7Dictionary::Run(sqlite3* db, const std::string& sql, std::string& error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        // SQLite may leave the message null, for instance when it has no memory for it; the
        // connection's own error text is used then. Freeing a null message does nothing.
        error = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Expects the bare type name in upper case, without a length: "NUMBER" gives NUMERIC, but
// "NUMBER(10)" would fall through to TEXT. Dates and character types take the TEXT default.
const char* COra7Dictionary::Affinity(const std::string& t)
{
    if (t == "NUMBER" || t == "FLOAT" || t == "INTEGER" || t == "DECIMAL" || t == "SMALLINT") {
        return "NUMERIC";
    }
    if (t == "RAW" || t == "LONG RAW" || t == "BLOB") {
        return "BLOB";
    }
    return "TEXT";
}

// The connection must not be inside a transaction, because SQLite refuses a nested BEGIN. The
// tables are created without IF NOT EXISTS, so a database that already has them makes the call
// fail.
bool COra7Dictionary::Create(sqlite3* db, const std::string& profile, const std::string& user,
                             const std::string& passwordHash, std::string& error)
{
    // Any profile other than "7.3" is treated as 8.1, here and in InstallViews().
    const bool is81 = profile != "7.3";
    std::string sql = "BEGIN;\n";
    // Every family gets its table with the columns of both versions, whatever the profile. The
    // common seed relies on this: it fills ORA$DIRECTORIES and gives ORA$ROLES two values under
    // 7.3 as well.
    for (const Family& f : Families()) {
        sql += "CREATE TABLE " + Name(f.table) + "(";
        for (size_t i = 0; i < f.columns.size(); ++i) {
            const Column& c = f.columns[i];
            // SQLite gives a column declared DATE numeric affinity, but strings such as
            // '2000-01-01 00:00:00' do not convert to a number and stay text. The declared name
            // still tells a date from plain text.
            sql += (i ? "," : "") + Name(c.name) + (c.type == 'n' ? " NUMERIC" : c.type == 'd' ? " DATE" : " TEXT");
        }
        sql += ");\n";
    }
    // Settings kept by name, all as text, including the two counters. The profile is stored here
    // under PROFILE.
    sql += "CREATE TABLE \"ORA$PROPS\"(NAME TEXT PRIMARY KEY, VALUE TEXT);\n";
    sql += "INSERT INTO \"ORA$PROPS\" VALUES ('PROFILE'," + Quote(profile) + "),('NEXT_SID','10'),('NEXT_ID','100');\n";
    sql += "CREATE TABLE PLAN_TABLE(STATEMENT_ID TEXT, TIMESTAMP DATE, REMARKS TEXT, OPERATION TEXT, OPTIONS TEXT,"
           " OBJECT_NODE TEXT, OBJECT_OWNER TEXT, OBJECT_NAME TEXT, OBJECT_INSTANCE NUMERIC, OBJECT_TYPE TEXT,"
           " OPTIMIZER TEXT, SEARCH_COLUMNS NUMERIC, ID NUMERIC, PARENT_ID NUMERIC, POSITION NUMERIC, COST NUMERIC,"
           " CARDINALITY NUMERIC, BYTES NUMERIC, OTHER_TAG TEXT, OTHER TEXT);\n";
    std::string seed = std::string(kSeed) + (is81 ? kSeed81 : "");
    // The user and the hash are inserted as finished literals, so their markers stand outside
    // quotes in the seed.
    ReplaceAll(seed, "@U", Quote(user));
    ReplaceAll(seed, "@P", Quote(passwordHash));
    // The version goes in without quotes because its marker sits inside longer strings, as in
    // 'CORE @V Production'.
    ReplaceAll(seed, "@V", is81 ? "8.1.7.0.0" : "7.3.4.0.0");
    sql += seed;

    // The dictionary describes itself: every view, its columns, its public synonym.
    int object = 1000;
    for (const Family& f : Families()) {
        // These rows follow the same rule as InstallViews(), so the dictionary does not list a
        // view the profile lacks. DBA_ views are listed for everyone, though only administrators
        // get them.
        if (f.only81 && !is81) {
            continue;
        }
        for (const std::string& v : f.views) {
            sql += "INSERT INTO \"ORA$DICTIONARY\" VALUES (" + Quote(v) + ",'Stand-in dictionary view over " + f.table + "');\n";
            sql += "INSERT INTO \"ORA$SYNONYMS\" VALUES ('PUBLIC'," + Quote(v) + ",'SYS'," + Quote(v) + ",NULL);\n";
            // The number runs on across families, giving each view its own OBJECT_ID from 1000
            // upwards.
            sql += "INSERT INTO \"ORA$OBJECTS\" VALUES ('SYS'," + Quote(v) + "," + std::to_string(object++) +
                   ",'VIEW','2000-01-01 00:00:00','2000-01-01 00:00:00','VALID');\n";
            // Column numbers restart at 1 for each view and count only the columns it shows:
            // TABLE_NAME is column 2 of ALL_TABLES but column 1 of USER_TABLES.
            int id = 1;
            for (const Column* c : ViewColumns(f, v, is81)) {
                sql += "INSERT INTO \"ORA$DICT_COLUMNS\" VALUES (" + Quote(v) + "," + Quote(c->name) + ",NULL);\n";
                const char* type = c->type == 'n' ? "NUMBER" : c->type == 'd' ? "DATE" : "VARCHAR2";
                const char* len = c->type == 'n' ? "22" : c->type == 'd' ? "7" : "4000";
                sql += "INSERT INTO \"ORA$TAB_COLUMNS\" VALUES ('SYS'," + Quote(v) + "," + Quote(c->name) + ",'" +
                       type + "'," + len + ",NULL,NULL,'Y'," + std::to_string(id++) + ",NULL);\n";
            }
        }
    }
    sql += "COMMIT;\n";
    if (!Run(db, sql, error)) {
        // Undoes whatever ran before the failure. A rollback that succeeds leaves `error` alone,
        // so the caller still gets the message of the statement that failed.
        Run(db, "ROLLBACK", error);
        return false;
    }
    return true;
}

// Meant to run once per connection: temporary views last until it closes, and a second call would
// fail on DUAL. There is no transaction here, so after a failure the views created earlier in the
// script remain.
bool COra7Dictionary::InstallViews(sqlite3* db, const std::string& profile, bool dba, std::string& error)
{
    const bool is81 = profile != "7.3";
    std::string sql = "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;\n";
    for (const Family& f : Families()) {
        if (f.only81 && !is81) {
            continue;
        }
        for (const std::string& v : f.views) {
            // Leaving the view out makes its name unknown to this logon, so a query on it fails as
            // for a table that does not exist.
            if (v.rfind("DBA_", 0) == 0 && !dba) {
                continue;
            }
            sql += "CREATE TEMP VIEW " + Name(v) + " AS SELECT ";
            bool first = true;
            for (const Column* c : ViewColumns(f, v, is81)) {
                sql += (first ? "" : ",") + Name(c->name);
                first = false;
            }
            // The background sessions are in the database, the logons in the live file.
            sql += f.table == "ORA$SESSION" ? " FROM (SELECT * FROM main.\"ORA$SESSION\" UNION ALL SELECT * FROM "
                                              "live.\"ORA$SESSION\")"
                                            : " FROM " + Name(f.table);
            // ORA_USER() is evaluated when the view is queried, not when it is created, so the
            // connection must have that function registered. The filter also applies where the
            // owner column is shown, as in USER_REFRESH.
            if (v.rfind("USER_", 0) == 0 && !f.owner.empty()) {
                sql += " WHERE " + Name(f.owner) + "=ORA_USER()";
            }
            sql += ";\n";
        }
    }
    return Run(db, sql, error);
}

/*
 * Keeps the program's settings in member variables and moves them to and from the profile store.
 * One table, built by Entries, ties each member to its section, key, storage form and default;
 * loading, saving and resetting are loops over that table, which pick the conversion by the form.
 * Writing goes in two steps: values enter the shared store first, and the store's own Save
 * follows. Passwords take a separate path through the secret protector and may stay in protected
 * form in memory, so they are to be read through UsablePassword.
 */
#include "app/appsettings.h"

#include "platform/profilestore.h"
#include "platform/secretprotector.h"
#include "platform/sjistext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// Default words of keyword class 1: one blank before each word and one at the end.
const char* const kDefaultKeywords1 =
    " ABORT ABS ABSTIME ACCESS ACCOUNT ACOS ACTER ADD ADD_MONTHS ADDDATE ADMIN ADMINISTER AFTER"
    " AGE AGGREGATE AJ_MERGE ALL ALL_ROWS ALLOCATE ALTER ANALYZE AND AND_EQUALS ANY AS ASC ASCII"
    " ASIN ASSERTION ASSOCIATE ATAN ATAN2 AUDIT AUTHID AUTHORIZATION AUTO_INCREMENT AUTOALLOCATE"
    " AUTOEXTEND AVG BACKUP BACKWARD BASETYPE BECOME BEFORE BEGIN BETWEEN BFILENAME BIGINT BIN"
    " BINARY BIT BIT_LENGTH BITAND BITMAP BLOB BLOCK BODY BOOL BOTH BTREE BUFFER_POOL BUILD BY"
    " CACHE CASCADE CASE CAST CATALOG CEIL CEILING CHACHE CHAINED CHANGE CHAR CHAR_LENGTH"
    " CHARACTER CHARACTER_LENGTH CHARINDEX CHARTOROWID CHECK CHOOSE CHR CLASS CLIENT_ENCODING"
    " CLOB CLOSE CLUSTER COALESCE COLLATE COLLATION COLUMN COLUMNS COMMENT COMMIT COMMITTED"
    " COMMUTATOR COMPLETE COMPRESS COMPUTE CONCAT CONNECT CONSTANT CONSTRAINT CONSTRAINTS"
    " CONTENTS CONTEXT CONV CONVERT COPY COS COSH COST COST_HEAP COST_INDEX COT COUNT CREATE"
    " CREATEDB CREATEUSER CROSS CUBE CURDATE CURRENT_TI CURRENT_USER CURRVAL CURSOR CURTIME CYCLE"
    " DANGLING DATA DATABASE DATABASES DATAFILE DATE DATE_ADD DATE_FORMAT DATE_PART DATE_SUB"
    " DATE_TRUNC DATEADD DATENAME DATEPART DATESTYLE DATETIME DAY DAY_HOUR DAY_MINUTE DAY_SECOND"
    " DAYNAME DAYOFMONTH DAYOFWEEK DAYOFYEAR DDL DEC DECIMAL DECLARE DECODE DEFAULT DEFERRABLE"
    " DEFERRED DEFINER DEGREES DEGRESS DELAYED DELETE DELIMITER DELIMITERS DEMAND DESC DESCRIBE"
    " DETERMINISTIC DICTIONARY DIMENSION DIRECTORY DISABLE DISASSOCIATE DISCONNECT DISTINCT"
    " DISTINCTROW DO DOMAIN DOUBLE DRIVING_SITE DROP DUMP DUMPFILE EACH EGER ELEMENT ELSE ELT"
    " EMPTY_BLOB EMPTY_CLOB ENABLE ENCLOSED ENCODE ENCRYPT END ENUM ESCAPED ESTIMATE EUC_JP"
    " EUROPEAN EXCEPT EXCEPTION EXCEPTIONS EXCLUDING EXCLUSIVE EXEC EXECUTE EXISTS EXIT EXP"
    " EXPIRE EXPLAIN EXPORT_SET EXTENT EXTERNALLENGTH EXTERNALLY EXTRACT FAST FETCH FIELD FIELDS"
    " FILE FINALFUNC FIND_IN_SET FIRST FIRST_ROWS FLOAT FLOAT4 FLOAT8 FLOOR FLUSH FOR FORCE"
    " FOREIGN FORMAT FORWARD FREELIST FREELISTS FROM FROM_DAYS FROM_UNIXTIME FULL FUNCTION GEQO"
    " GERMAN GET_LOCK GETDATE GLOBAL GLOBALLY GRANT GRANTS GREATER GREATEST GROUP GROUPS HANDLER"
    " HASH HASH_AJ HASHES HASHKEYS HAVING HEX HEXTORAW HIGH_PRIORITY HOSTS HOUR HOUR_MINUTE"
    " HOUR_SECOND IDENTIFIED IDENTIFIER IF IFNULL IGNORE IMAGE IMAL IMMEDIATE IN INCLUDING"
    " INCREMENT INDEX INDEX_DESC INDEXED INDEXES INDEXTYPE INFILE INHERITS INITCAP INITCOND1"
    " INITCOND2 INITIAL INITIALLY INITRANS INNER INPUT INSENSITIVE INSERT INSERT_ID INSTEAD INSTR"
    " INT INT2 INT4 INT8 INTEGER INTERNALLENGTH INTERSECT INTERVAL INTO IS ISNULL ISO ISOLATION"
    " JAVA JOIN KEEP KEY KILL LANCOMPILER LANGUAGE LAST LAST_DAY LAST_INSERT_ID LCASE LEADING"
    " LEAST LEFT LEFTARG LEN LENGTH LESS LEVEL LIBRARY LIKE LIMIT LINES LINK LIST LN LO LOAD"
    " LOAD_FILE LOCAL LOCATE LOCATION LOCK LOG LOG10 LOGGING LOGOFF LOGON LOGS LONG LONGBLOB LOOP"
    " LOW_PRIORITY LOWER LPAD LTRIM MAKE_SET MANAGE MANAGEMENT MASTER MATCH MATERIALIZED MAX"
    " MAXEXTENTS MAXSIZE MAXTRANS MAXVALUE MD5 MEDIUMBLOB MEDIUMINT MEDIUMTEXT MID MIN MINEXTENTS"
    " MINIMUM MINUS MINUTE MINUTE_SECOND MINVALUE MOD MODE MODIFY MONEY MONITORING MONTH"
    " MONTH_BETWEEN MONTHNAME MONTHS_BETWEEN MOVE NAME NAMES NATIONAL NATURAL NCHAR NEGATOR"
    " NESTED NEVER NEW NEW_TIME NEXT NEXT_DAY NEXTVAL NO NOAUDIT NOCACHE NOCOMPRESS NOCOPY"
    " NOCREATEDB NOCREATEUSER NOCYCLE NOLOGGING NOMAXVALUE NOMINVALUE NOMONITORING NONEUROPEAN"
    " NOORDER NOPARALLEL NORELY NOSORT NOT NOTHING NOTIFY NOVALIDATE NOWAIT NULL NULLS NUMBER"
    " NUMERIC NVL NVL2 OBJECT OCT OCTET_LENGTH OF OFF OFFLINE OFFSET OIDS OLD ON ONLINE ONLY OPEN"
    " OPERATOR OPTIMAL OPTIMIZE OPTION OPTIONALLY OR ORD ORDER ORDERED ORGANIZATION OUT OUTER"
    " OUTFILE OUTLINE OUTPUT OVERFLOW OVERLAPS PACKAGE PARALLEL PARALLEL_ENABLE PARAMETERS PARENT"
    " PARTITION PARTITIONS PASSEDBYVALUE PASSWORD PCTFREE PCTINCREAE PCTTHRESHOLD PCTUSED PERCENT"
    " PERIOD_ADD PERIOD_DIFF PERMANENT PERSENT PI PL POSITION POSTGRES POW POWER PREBUILT"
    " PRECISION PRESERVE PRIMARY PRIOR PRIVILEGE PRIVILEGES PROCEDURAL PROCEDURE PROCESS"
    " PROCESSLIST PROFILE PUBLIC PURGE QUARTER QUERY QUOTA RADIANS RAND RANGE RAWTOHEX READ"
    " READTEXT REAL REBUILD RECEIVE RECYCLE REDUCED REF REFERENCES REFERENCING REFRESH RELATIVE"
    " RELEASE_LOCK RELOAD RELTIME RELY RENAME REPEAT REPLACE REPLICATE RESET RESOURCE RESTORE"
    " RESTRICT RESTRICTED RETURN RETURNS REUSE REVERSE REVOKE REWRITE RIGHT RIGHTARG ROLE"
    " ROLLBACK ROLLUP ROUND ROW ROWID ROWIDTOCHAR ROWS RPAD RTREE RTRIM RULE SAMPLE SAVEPOINT"
    " SCHEMA SCROLL SEC_TO_TIME SECOND SEGMENT SELECT SEND SEQUENCE SERIAL SERIALIZED"
    " SERVER_ENCODING SERVERERROR SESSION SESSION_USER SET SETUSER SFUNC1 SFUNC2 SHARE SHOW"
    " SHUTDOWN SIGN SIN SINGLE SINH SIZE SJIS SMALLDATETIME SMALLINT SMALLMONEY SNAPSHOT SOME"
    " SONAME SORT1 SORT2 SOUNDEX SOURCE SP_ADDLOGIN SP_DROPLOGIN SP_DROPUSER SP_GRANTDBACCESS"
    " SP_RENAME SP_REVOKEACCESS SPACE SQL SQL_AUTO_IS_NULL SQL_BIG_RESULT SQL_BIG_SELECTS"
    " SQL_BIG_TABLES SQL_LOG_OFF SQL_LOG_UPDATE SQL_LOW_PRIORITY_UPDATES SQL_SELECT_LIMIT"
    " SQL_SMALL_RESULT SQLCODE SQLERRM SQRT SQUARE STAR START STARTUP STATEMENT STATISTICS STATUS"
    " STDDEV STDEV STDEVP STDIN STDOUT STORAGE STORE STR STRAIGHT_JOIN STRING STRUCTURE STUFF"
    " STYPE1 STYPE2 SUBDATE SUBPARTITION SUBPARTITIONS SUBSTR SUBSTRING SUBSTRING_INDEX SUM"
    " SYNONYM SYS_CONTEXT SYS_GUID SYSDBA SYSOPER SYSTEM SYSTEM_USER TABLE TABLES TABLESPACE TAN"
    " TANH TEMP TEMPORARY TERMINATED TEXT TEXTPOS THAN THEN TIME TIME_FORMAT TIME_TO_SEC TIMESPAN"
    " TIMESTAMP TIMEZONE TINYBLOB TINYINT TINYTEXT TO TO_CHAR TO_DATE TO_DAYS TO_LOB"
    " TO_MULTI_BYTE TO_NUMBER TO_SINGLE_BYTE TRAILING TRAN TRANSACTION TRANSLATE TRANSLATION"
    " TRIGGER TRIM TRUNC TRUNCATE TRUSTED TYPE UCASE UID UNICODE UNIFORM UNION UNIQUE"
    " UNIX_TIMESTAMP UNLIMITED UNLISTEN UNLOCK UNRECOVERABLE UNSIGNED UNTIL UPDATE UPDATETEXT"
    " UPPER US USAGE USE USE_CONCAT USE_HASH USE_MERGE USE_NL USER USERENV USING VACUUM VALID"
    " VALIDATE VALUES VAR VARCHAR VARCHAR2 VARCHARCTER VARIABLE VARIABLES VARIANCE VARP VARYING"
    " VERBOSE VERSION VIEW VSIZE WEEK WEEKDAY WHEN WHERE WHILE WITH WITHOUT WORK WRITE WRITETEXT"
    " YEAR YEAR_MONTH ZEROFILL ZONE CALL CONTROLFILE PLAN NCLOB BFILE UROWID RAW NVARCHAR2 REPAIR"
    " CHECKPOINT LISTEN REINDEX"
    " ";

// Single characters in the same layout as the word lists: a blank before and after each one.
const char* const kDefaultKeywords2 = " ' - \" # % ( ) * , / : ; @ [ ] | + < = > ";
const char* const kDefaultKeywords4 =
    " CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER EPOCH FALSE NOW NULL TODAY"
    " TOMORROW TRUE YESTERDAY SYSDATE ";
const char* const kDefaultCodeLeft = "    SQL = SQL & \" ";

// Red sits in the lowest byte, so pure blue is 0xFF0000 and pure red 0x0000FF, the reverse of the
// usual web notation.
constexpr int kBlue = 0xFF0000;   // 0x00BBGGRR
constexpr int kRed = 0x0000FF;
constexpr int kGrey = 0x808080;
constexpr int kWhite = 0xFFFFFF;

// Each call returns the same instance, so values written by one method are there for the next one
// to read or save.
platform::CProfileStore& Store() { return platform::CProfileStore::Instance(); }

// Face of the desktop's general GUI font; only a GUI application, on its own
// thread, can tell.
std::string GuiFontFace()
{
    // The instance is null before the application object exists. The cast then gives null too, and
    // the thread test, which would dereference it, is not reached.
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread()) {
        QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (!family.isEmpty())
            return platform::FromQt(family);
    }
    // Also used when the desktop reports an empty family name, so the face is never empty by
    // default.
    return "Sans Serif";
}

// The user's home folder as internal text, without a trailing slash.
std::string HomeFolder()
{
    std::string home = platform::FromQt(QDir::homePath());
    // Stops at one character, so a home folder of "/" stays "/" and does not become empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

// A flag member is either a plain byte or an atomic one. The two helpers hide the difference, so
// the table can treat both alike. A member of another type makes std::get throw.
uint8_t GetFlag(const CAppSettings::Member& m)
{
    if (auto p = std::get_if<uint8_t*>(&m))
        return **p;
    return std::get<std::atomic<uint8_t>*>(m)->load();
}

void SetFlag(const CAppSettings::Member& m, uint8_t value)
{
    if (auto p = std::get_if<uint8_t*>(&m))
        **p = value;
    else
        std::get<std::atomic<uint8_t>*>(m)->store(value);
}

} // namespace

// The key of a setting is the name of its member.
#define SETTING(member) #member, &member

CAppSettings::CAppSettings()
{
    // Gives each member in the table its default at once, so the object can be used before Load or
    // without it.
    SetDefaults();
}

// The six keys are the same for every font, and only the section keeps the fonts apart. Two fonts
// under one section would overwrite each other's values.
void CAppSettings::AddFontEntries(std::vector<Entry>& out, const char* section, CFontSetting& font,
                                  const std::string& face, int size)
{
    out.push_back({section, "m_font_fore", Form::Colour, &font.m_font_fore, {}, 0});
    out.push_back({section, "m_font_back", Form::Colour, &font.m_font_back, {}, kWhite});
    out.push_back({section, "m_font_name", Form::String, &font.m_font_name, face});
    out.push_back({section, "m_font_size", Form::Int, &font.m_font_size, {}, size});
    out.push_back({section, "m_font_bold", Form::Flag, &font.m_font_bold, {}, 0});
    out.push_back({section, "m_font_italic", Form::Flag, &font.m_font_italic, {}, 0});
}

// The table is built anew on each call and holds pointers into this object, so an entry must not
// outlive it. A setting that is missing here is neither loaded, saved nor reset. Because the key
// is the member's name, renaming a member also changes its key, and values saved under the old
// name are no longer found.
std::vector<CAppSettings::Entry> CAppSettings::Entries()
{
    std::vector<Entry> t;
    // Only avoids repeated reallocation while the table is filled; a longer table still grows as
    // needed.
    t.reserve(480);
    auto text = [&t](const char* section, const char* key, std::string* m, std::string def = {}) {
        t.push_back({section, key, Form::String, m, std::move(def)});
    };
    auto number = [&t](const char* section, const char* key, int* m, int def) {
        t.push_back({section, key, Form::Int, m, {}, def});
    };
    auto flag = [&t](const char* section, const char* key, Member m, int def) {
        t.push_back({section, key, Form::Flag, m, {}, def});
    };
    auto colour = [&t](const char* section, const char* key, uint32_t* m, int def) {
        t.push_back({section, key, Form::Colour, m, {}, def});
    };
    // Passwords get no default text, so a missing one reads as empty.
    auto password = [&t](const char* section, const char* key, std::string* m) {
        t.push_back({section, key, Form::Password, m, {}});
    };

    const std::string editorFace = "ＭＳ ゴシック";
    AddFontEntries(t, "EditorFont", m_editor_font, editorFace, 12);
    AddFontEntries(t, "LogFont", m_log_font, editorFace, 12);
    // The default face is asked for each time the table is built, so it can differ between a call
    // before the GUI application exists and one after.
    AddFontEntries(t, "DataFont", m_data_font, GuiFontFace(), 9);

    flag("EditorTab", SETTING(m_tab_istab), 0);
    number("EditorTab", SETTING(m_tab_cnt), 4);
    // A width of 0 would leave the editor without tab stops.
    t.back().minimum = 1;
    // Both limits belong to the entry added last, m_tab_cnt, so no other entry may be pushed in
    // between. A stored 0 is read as 1, and a stored 20 as 9.
    t.back().maximum = 9;

    text("EditorElse", SETTING(m_comment), "--");
    text("EditorElse", SETTING(m_code_init));
    text("EditorElse", SETTING(m_code_left), kDefaultCodeLeft);
    text("EditorElse", SETTING(m_code_right), "\"");

    colour("EditorStress", SETTING(m_stress_color1), kBlue);
    colour("EditorStress", SETTING(m_stress_color2), kBlue);
    colour("EditorStress", SETTING(m_stress_color3), kRed);
    colour("EditorStress", SETTING(m_stress_color4), kGrey);
    colour("EditorStress", SETTING(m_stress_color5), 0);
    text("EditorStress", SETTING(m_stress_keyword1), kDefaultKeywords1);
    text("EditorStress", SETTING(m_stress_keyword2), kDefaultKeywords2);
    // An empty list is one blank, which keeps the rule that a list begins and ends with a blank.
    text("EditorStress", SETTING(m_stress_keyword3), " ");
    text("EditorStress", SETTING(m_stress_keyword4), kDefaultKeywords4);
    text("EditorStress", SETTING(m_stress_keyword5), " ");

    flag("Lha", SETTING(m_lha_issfx), 0);
    flag("Lha", SETTING(m_lha_auto_create_folder), 1);
    number("Lha", SETTING(m_lha_compress_version), 2);

    // The default is the user's home folder, looked up at run time and not a fixed path.
    text("SqlExplorer", SETTING(m_sqlexp_rootdir), HomeFolder());

    text("PostgreSQL", SETTING(m_psql_user));
    text("PostgreSQL", SETTING(m_psql_server));
    text("PostgreSQL", SETTING(m_psql_dbname));
    text("PostgreSQL", SETTING(m_psql_portno));
    text("PostgreSQL", SETTING(m_psql_option));
    text("PostgreSQL", SETTING(m_psql_tty));
    flag("PostgreSQL", SETTING(m_psql_show_system), 1);
    flag("PostgreSQL", SETTING(m_psql_euc), 0);
    password("PostgreSQL", SETTING(m_psql_passwd));
    flag("PostgreSQL", SETTING(m_psql_auto_drop), 0);
    flag("PostgreSQL", SETTING(m_psql_auto_quote), 0);

    text("MySQL", SETTING(m_mysql_user));
    text("MySQL", SETTING(m_mysql_server));
    text("MySQL", SETTING(m_mysql_dbname));
    text("MySQL", SETTING(m_mysql_portno));
    text("MySQL", SETTING(m_mysql_unix_sock));
    flag("MySQL", SETTING(m_mysql_compress), 0);
    flag("MySQL", SETTING(m_mysql_show_system), 1);
    password("MySQL", SETTING(m_mysql_passwd));

    text("ODBC", SETTING(m_odbc_dsn));
    text("ODBC", SETTING(m_odbc_user));
    password("ODBC", SETTING(m_odbc_passwd));

    text("Oracle", SETTING(m_ora_user));
    text("Oracle", SETTING(m_ora_server));
    flag("Oracle", SETTING(m_ora_show_system), 1);
    flag("Oracle", SETTING(m_ora_output), 1);
    flag("Oracle", SETTING(m_ora_autocom), 0);
    password("Oracle", SETTING(m_ora_passwd));

    flag("Internal", SETTING(m_sqlexp_msg), 1);

    number("MainFrame", SETTING(m_main_width), 0);
    number("MainFrame", SETTING(m_main_height), 0);
    flag("MainFrame", SETTING(m_main_ismax), 1);
    flag("MainFrame", SETTING(m_view_ismax), 1);

    flag("Database", SETTING(m_db_trace), 0);
    flag("Database", SETTING(m_db_show_onsel), 1);
    number("Database", SETTING(m_db_dbms), 0);
    flag("Database", SETTING(m_db_save_info), 1);
    flag("Database", SETTING(m_db_bookmark), 0);

    // Each field of each saved connection gets its own key: connection 3, field 2 is
    // "m_dbset-3-2". The field at kPasswordField takes the password form, so moving that column
    // without changing the constant would store the password as ordinary text.
    for (int i = 0; i < kConnectionCount; ++i)
        for (int j = 0; j < kConnectionFields; ++j) {
            std::string key = "m_dbset-" + std::to_string(i) + "-" + std::to_string(j);
            Form form = j == kPasswordField ? Form::Password : Form::String;
            t.push_back({"DBSetList", std::move(key), form, &m_dbset[i][j], {}});
        }

    // A statement and its date share the index in their keys, "m_sql0" with "m_sql_date0", so both
    // arrays must be shifted together to keep the pairs.
    for (int i = 0; i < kHistoryCount; ++i) {
        t.push_back({"SQLHistory", "m_sql" + std::to_string(i), Form::String, &m_sql[i], {}});
        t.push_back({"SQLHistory", "m_sql_date" + std::to_string(i), Form::String, &m_sql_date[i], {}});
    }

    text("ExcelPrint", SETTING(m_xls_system));
    text("ExcelPrint", SETTING(m_xls_sub_system));
    text("ExcelPrint", SETTING(m_xls_mk_man));
    text("ExcelPrint", SETTING(m_xls_app_man));

    flag("DesignSetting", SETTING(m_design_print), 0);
    flag("DesignSetting", SETTING(m_design_order), 0);
    flag("DesignSetting", SETTING(m_design_order_detail), 0);
    // The width has no limits set here, unlike the tab count above.
    number("DesignSetting", SETTING(m_design_width), 350);
    return t;
}

#undef SETTING

bool CAppSettings::Load()
{
    // A missing or damaged file leaves the store empty: every read gives its default.
    Store().Load();
    // Members are overwritten one by one, so changes that were not saved are lost when this runs
    // again.
    for (const Entry& e : Entries())
        ReadEntry(e);
    // The result is true in every case, so a caller cannot use it to tell a first start from a
    // successful read.
    return true;
}

// The entries only reach the store in the loop; the result is that of the store's Save, after all
// of them have been handed over. A password that could not be protected is skipped without
// changing this result.
bool CAppSettings::Save()
{
    for (const Entry& e : Entries())
        WriteEntry(e);
    return Store().Save();
}

// Copies the members of one section only. Changed members of other sections stay in memory until
// their own section or everything is saved.
bool CAppSettings::SaveSection(const std::string& section)
{
    WriteSection(section);
    return Store().Save();
}

// Stops at the store, so several sections can be written before one Save. The name must match
// exactly, and an unknown section writes nothing.
void CAppSettings::WriteSection(const std::string& section)
{
    for (const Entry& e : Entries())
        if (e.section == section)
            WriteEntry(e);
}

// Changes the members only; the store keeps its old values until something is written to it.
void CAppSettings::SetDefaults()
{
    for (const Entry& e : Entries())
        ApplyDefault(e);
}

void CAppSettings::ApplyDefault(const Entry& e)
{
    // The form must agree with the pointer type held in the entry. A mismatch compiles, but
    // std::get throws std::bad_variant_access when the entry is used.
    switch (e.form) {
    case Form::String:
    case Form::Password: *std::get<std::string*>(e.member) = e.text_default; break;
    case Form::Int: *std::get<int*>(e.member) = e.number_default; break;
    case Form::Flag: SetFlag(e.member, uint8_t(e.number_default)); break;
    case Form::Colour: *std::get<uint32_t*>(e.member) = uint32_t(e.number_default); break;
    }
}

// Picks the reader that undoes what WriteEntry did for the same form. The two switches have to
// change together, or values saved by one are misread by the other.
void CAppSettings::ReadEntry(const Entry& e)
{
    switch (e.form) {
    case Form::String: ReadString(e.section, e.key, *std::get<std::string*>(e.member), e.text_default); break;
    case Form::Password: ReadBinary(e.section, e.key, *std::get<std::string*>(e.member), e.text_default); break;
    case Form::Int: {
        int& value = *std::get<int*>(e.member);
        ReadInt(e.section, e.key, value, e.number_default);
        // The limits are applied on reading only, so a number out of range in the profile is
        // pulled to the nearest limit, while WriteEntry stores the member as it is.
        value = std::clamp(value, e.minimum, e.maximum);
        break;
    }
    case Form::Flag: {
        // Read into a local first, because the member may be atomic and then cannot be passed as a
        // plain byte reference.
        uint8_t value = 0;
        ReadBool(e.section, e.key, value, uint8_t(e.number_default));
        SetFlag(e.member, value);
        break;
    }
    case Form::Colour: ReadColor(e.section, e.key, *std::get<uint32_t*>(e.member), uint32_t(e.number_default)); break;
    }
}

void CAppSettings::WriteEntry(const Entry& e)
{
    switch (e.form) {
    case Form::String: WriteString(e.section, e.key, *std::get<std::string*>(e.member)); break;
    case Form::Password: WriteBinary(e.section, e.key, *std::get<std::string*>(e.member)); break;
    case Form::Int: WriteInt(e.section, e.key, *std::get<int*>(e.member)); break;
    case Form::Flag: WriteBool(e.section, e.key, GetFlag(e.member)); break;
    case Form::Colour: WriteColor(e.section, e.key, *std::get<uint32_t*>(e.member)); break;
    }
}

// The numbers select the PostgreSQL, MySQL and Oracle settings. Any other kind has no setting of
// its own and answers 1, so system objects are shown.
uint8_t CAppSettings::GetShowSystemObjects(int dbKind) const
{
    switch (dbKind) {
    case 1: return m_psql_show_system;
    case 2: return m_mysql_show_system;
    case 4: return m_ora_show_system;
    default: return 1;
    }
}

// Other kinds are ignored, matching the fixed answer of the getter. Only the member changes; it
// reaches the profile with the next save of its section.
void CAppSettings::SetShowSystemObjects(int dbKind, uint8_t flag)
{
    switch (dbKind) {
    case 1: m_psql_show_system = flag; break;
    case 2: m_mysql_show_system = flag; break;
    case 4: m_ora_show_system = flag; break;
    default: break;
    }
}

// The brackets are added without looking at the value, so a text that has its own brackets
// survives: "<a>" is stored as "<<a>>" and read back as "<a>".
void CAppSettings::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Store().WriteString(section, key, "<" + value + ">");
}

void CAppSettings::ReadString(const std::string& section, const std::string& key, std::string& value,
                              const std::string& def)
{
    // The brackets keep leading and trailing blanks; whatever the first and last
    // characters are, they are taken off.
    std::string stored = Store().GetString(section, key, "<" + def + ">");
    // The default is wrapped in brackets too, so both sources take the same path: "< >" gives one
    // blank and "<>" an empty text. A stored text of fewer than two characters has no pair to
    // remove and is returned unchanged.
    value = stored.size() < 2 ? stored : stored.substr(1, stored.size() - 2);
}

void CAppSettings::WriteInt(const std::string& section, const std::string& key, int value)
{
    Store().WriteInt(section, key, value);
}

void CAppSettings::ReadInt(const std::string& section, const std::string& key, int& value, int def)
{
    value = Store().GetInt(section, key, def);
}

void CAppSettings::WriteBool(const std::string& section, const std::string& key, uint8_t value)
{
    Store().WriteInt(section, key, value);
}

void CAppSettings::ReadBool(const std::string& section, const std::string& key, uint8_t& value, uint8_t def)
{
    // Keeps the low byte only and does not reduce it to 0 or 1: a stored 256 reads as 0, and -1 as
    // 255.
    value = uint8_t(Store().GetInt(section, key, def) & 0xFF);
}

void CAppSettings::WriteColor(const std::string& section, const std::string& key, uint32_t value)
{
    // Stored as signed decimal text: blue, 0xFF0000, becomes "16711680", and a value with the top
    // bit set becomes negative, such as "-1" for 0xFFFFFFFF.
    Store().WriteString(section, key, std::to_string(int32_t(value)));
}

void CAppSettings::ReadColor(const std::string& section, const std::string& key, uint32_t& value, uint32_t def)
{
    std::string stored = Store().GetString(section, key, std::to_string(int32_t(def)));
    // The cast back to unsigned restores values with the top bit set, so "-1" is 0xFFFFFFFF again.
    // Text that does not start with a number gives 0, which is black.
    value = uint32_t(std::atoi(stored.c_str()));
}

// Ends in one of three ways: a value already in protected form is written as it is, a plain
// password is sealed and then written, and one that cannot be sealed leaves the store untouched.
void CAppSettings::WriteBinary(const std::string& section, const std::string& key, const std::string& password)
{
    // A password that did not open at load is still its protected form: it goes
    // back as it was, so a damaged or foreign key never costs the saved passwords.
    if (platform::CSecretProtector::IsProtectedForm(password)) {
        // Sealing it again would wrap one protected form in another, and a single Unprotect at the
        // next load would no longer reach the password.
        Store().WriteBinary(section, key, std::vector<uint8_t>(password.begin(), password.end()));
        return;
    }
    // Never the earlier "<...>" form: a password that cannot be protected is not kept.
    std::string sealed = platform::CSecretProtector::Instance().Protect(password);
    // An empty result counts as a failure only if there was something to protect. An empty
    // password goes on to the write below, so clearing a password does replace the stored one.
    if (sealed.empty() && !password.empty())
        return; // the key is unusable: leave what the profile holds
    Store().WriteBinary(section, key, std::vector<uint8_t>(sealed.begin(), sealed.end()));
}

// Accepts two stored forms, the protected one and plain text in brackets. Missing or unrecognised
// data gives the default.
void CAppSettings::ReadBinary(const std::string& section, const std::string& key, std::string& value,
                              const std::string& def)
{
    std::optional<std::vector<uint8_t>> bytes = Store().GetBinary(section, key);
    // No value under this key is different from an empty one, which goes on through the checks
    // below and ends at the default as well.
    if (!bytes) {
        value = def;
        return;
    }
    std::string stored(bytes->begin(), bytes->end());
    if (platform::CSecretProtector::IsProtectedForm(stored)) {
        // An empty result is taken as failure, so a non-empty member after loading is either the
        // password itself or its protected form.
        std::string plain = platform::CSecretProtector::Instance().Unprotect(stored);
        // Sealed under another key, or the key is unusable: the member keeps the
        // protected form (see UsablePassword), and it is written back unchanged.
        value = plain.empty() ? stored : plain;
        return;
    }
    // Text such as "<abc>" is read as "abc" and is sealed when it is next written. The length test
    // keeps a single character from counting as both brackets.
    if (stored.size() >= 2 && stored.front() == '<' && stored.back() == '>')
        value = stored.substr(1, stored.size() - 2);
    else
        value = def;
}

// Gives an empty text while the member still holds the protected form, so those bytes are not used
// as if they were a password. Code that connects should read a password through this and not from
// the member, while saving needs the member itself so that the protected form can be written back.
std::string CAppSettings::UsablePassword(const std::string& member)
{
    return platform::CSecretProtector::IsProtectedForm(member) ? std::string() : member;
}

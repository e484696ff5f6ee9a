// The Oracle driver's catalogue, property sheets, editable results and EXPLAIN
// against the stand-in call library, each test on a fresh database of its own.
#include "drivers/bindprompt.h"
#include "drivers/oracle/oracledriver.h"
#include "drivers/test_oraclesupport.h"
#include "standins/ora7/ora7control.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Checks COracleDriver through its own calls and judges it by what it returns, by the log of
// library calls and by what a second session on the same database can see. The catalogue fixture
// builds and commits a small schema, then wraps the order the driver's lists need: choose a kind,
// choose an object, read until the code is no longer DBRES_OK. The editing fixture extends it with
// a grid's cycle of fetching, caching, giving new values and writing by row number. Helpers that
// read through the driver's own session or through another one tell pending work from committed
// work.
class CCountingPrompt : public CBindPrompt {
public:
    // Answers each bind variable with "1", whatever its name, and returns true, so a statement
    // with binds can run unattended.
    bool AskValue(const std::string&, std::string& value) override
    {
        ++asked;
        value = "1";
        return true;
    }
    // Starts at 0 for each test because the test framework builds a new fixture object, and its
    // prompt, per test.
    int asked = 0;
};

using oratest::CallLog;
using oratest::Count;
using oratest::NewDatabase;

class OracleCatalogTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the setup and the test body is then skipped, so tests may take the
    // connection, the tables and the rows for granted.
    void SetUp() override
    {
        ora7ctl_reset();
        path = NewDatabase("8.1");
        driver.SetBindPrompt(&prompt);
        ASSERT_TRUE(driver.LoadClientLibrary());
        ASSERT_TRUE(driver.Connect("admin", "secret", path.c_str()));
        // The order matters: DEPT must exist before the foreign key of EMP names it, and
        // department 10 must be there before the employees that refer to it. N and HIRED stay NULL
        // in both employees, which the null and date checks rely on.
        for (const char* sql : {
                 "CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(14))",
                 "CREATE TABLE EMP (EMPNO NUMBER(4) CONSTRAINT EMP_PK PRIMARY KEY, ENAME VARCHAR2(30) NOT NULL, "
                 "SAL NUMBER(10,2), N NUMBER, HIRED DATE, DEPTNO NUMBER(2) CONSTRAINT EMP_FK REFERENCES DEPT(DEPTNO), "
                 "CONSTRAINT EMP_SAL CHECK (SAL > 0))",
                 "CREATE UNIQUE INDEX A_NAME ON EMP (ENAME)",
                 "CREATE INDEX B_DEPT ON EMP (DEPTNO, HIRED)",
                 "CREATE VIEW EMP_V AS SELECT ename FROM emp",
                 "CREATE TABLE \"O'T\" (X NUMBER)",
                 "CREATE SEQUENCE EMP_SEQ",
                 "CREATE SYNONYM E FOR EMP",
                 "CREATE TRIGGER EMP_T BEFORE INSERT ON EMP FOR EACH ROW BEGIN NULL; END;",
                 "CREATE PROCEDURE P1 IS\nBEGIN\n  NULL;\nEND;",
                 "CREATE PACKAGE BODY PK IS\nEND;",
                 "INSERT INTO DEPT VALUES (10,'ACCOUNTING')",
                 "INSERT INTO EMP VALUES (1,'SMITH',100,NULL,NULL,10)",
                 "INSERT INTO EMP VALUES (2,'JONES',200,NULL,NULL,10)",
             }) {
            driver.SetSQL(sql);
            ASSERT_EQ(driver.Execute(), DBRES_OK) << sql << ": " << Error();
        }
        // Makes the inserted rows visible to the other sessions that tests open. Whatever is
        // pending later is then the test's own work.
        ASSERT_EQ(driver.Commit(), DBRES_OK);
    }
    std::string Error()
    {
        std::string e;
        driver.GetErrorMessage(e);
        return e;
    }
    // Lists the names of one kind in the order the driver gives them. The code that ended the loop
    // goes to `last`, since a list cut short by an error otherwise looks like a complete one.
    std::vector<std::string> Names(int kind)
    {
        driver.SelectObjectKind(kind);
        std::vector<std::string> names;
        std::string name;
        int rc;
        while ((rc = driver.NextObjectName(name)) == DBRES_OK)
            names.push_back(name);
        last = rc;
        return names;
    }
    // Reads one property sheet and stores the result code in `last`. The list is returned on
    // failure too, so a caller can check that it stayed empty. The kind must be selected before
    // the name, because the name is looked up within it.
    CDbPropertyList Sheet(int kind, const std::string& name)
    {
        driver.SelectObjectKind(kind);
        driver.SelectObject(name.c_str());
        CDbPropertyList list;
        last = driver.GetObjectProperties(list);
        return list;
    }
    // Finds a value by its label, so that tests don't depend on the position of a row. A missing
    // label gives a marker text instead of an empty string, which keeps an absent row apart from a
    // row with an empty value.
    static std::string Row(const CDbPropertyList& list, const std::string& label)
    {
        // m_count bounds the search, not the size of the arrays.
        for (int i = 0; i < list.m_count; ++i) {
            if (list.m_label[static_cast<size_t>(i)] == label)
                return list.m_value[static_cast<size_t>(i)];
        }
        return "<no row " + label + ">";
    }

    // Kept so that a test can log on to the same database a second time.
    std::string path;
    COracleDriver driver;
    CCountingPrompt prompt;
    // Overwritten by each call of Names and Sheet, so it must be read before the next one.
    int last = 0;
};

TEST_F(OracleCatalogTest, KindsFollowTheSystemObjectSwitch)
{
    for (bool system : {false, true}) {
        driver.SetShowSystemObjects(system);
        // The first pass runs the enumeration to its end, so the second needs the rewind to count
        // from the start. Turning the switch on adds 13 kinds: 41 against 28.
        driver.RewindObjectKinds();
        int kind = 0, n = 0;
        while (driver.NextObjectKind(kind) == DBRES_OK)
            ++n;
        EXPECT_EQ(n, system ? 41 : 28);
    }
}

TEST_F(OracleCatalogTest, ObjectListsSessionsAndANonDbaUser)
{
    EXPECT_EQ(Names(OBJKIND_TABLE), (std::vector<std::string>{"DEPT", "EMP", "O'T"}));
    EXPECT_EQ(Names(OBJKIND_PROCEDURE), (std::vector<std::string>{"P1"}));
    const std::vector<std::string> sessions = Names(OBJKIND_SESSION);
    ASSERT_EQ(sessions.size(), 1u); // this logon; the background sessions have no user
    // Looks just for the separator in the name, as the parts around it are not fixed values.
    EXPECT_NE(sessions[0].find('-'), std::string::npos);
    EXPECT_EQ(Names(OBJKIND_ORACLE_USER), (std::vector<std::string>{"ADMIN", "SYS", "SYSTEM"}));

    // The user is added before the second driver logs on as clerk, while the fixture's driver
    // stays connected as admin.
    ASSERT_EQ(ora7ctl_add_user(path.c_str(), "clerk", "pw", 0), 0);
    COracleDriver clerk;
    ASSERT_TRUE(clerk.LoadClientLibrary());
    ASSERT_TRUE(clerk.Connect("clerk", "pw", path.c_str()));
    clerk.SelectObjectKind(OBJKIND_ORACLE_USER);
    std::string name;
    // The refusal must come back as an error and not as an empty list. The text checked below has
    // two parts, the server's message and then a hint about missing rights.
    EXPECT_EQ(clerk.NextObjectName(name), DBRES_ERROR);
    std::string e;
    clerk.GetErrorMessage(e);
    EXPECT_EQ(e, "表、又はﾋﾞｭｰが存在しません。\nﾃﾞｨｸｼｮﾅﾘにｱｸｾｽする権限が不足しているか、又は現在接続中のOracleではこの機能が実装されていません。");
    clerk.SelectObject("CLERK");
    clerk.SelectSubList(0);
    std::vector<std::string> cells;
    // The first row of a sublist is its headings, so a user without roles still gives one row
    // before the end of the list. This also shows that the driver remains usable after the error
    // above.
    EXPECT_EQ(clerk.NextSubListRow(cells), DBRES_OK);
    EXPECT_EQ(cells, (std::vector<std::string>{"ﾛｰﾙ名", "ｱﾄﾞﾐﾆｽﾄﾚｰｼｮﾝ", "ﾃﾞﾌｫﾙﾄﾛｰﾙ"}));
    EXPECT_EQ(clerk.NextSubListRow(cells), DBRES_END_OF_LIST);
}

TEST_F(OracleCatalogTest, SubListsOfAUserAndAResourcePlan)
{
    driver.SelectObjectKind(OBJKIND_ORACLE_USER);
    driver.SelectObject("ADMIN");
    driver.SelectSubList(0);
    std::vector<std::string> cells;
    ASSERT_EQ(driver.NextSubListRow(cells), DBRES_OK);
    // Reads past the heading row; the second row is the first one with data.
    ASSERT_EQ(driver.NextSubListRow(cells), DBRES_OK);
    EXPECT_EQ(cells, (std::vector<std::string>{"CONNECT", "NO", "YES"}));
    driver.SelectObjectKind(OBJKIND_RESOURCE_PLAN);
    driver.SelectObject("SYSTEM_PLAN");
    driver.SelectSubList(0);
    ASSERT_EQ(driver.NextSubListRow(cells), DBRES_OK);
    // Counts the headings of the plan's sublist, which fixes its number of columns before the
    // first data row is read.
    EXPECT_EQ(cells.size(), 9u);
    ASSERT_EQ(driver.NextSubListRow(cells), DBRES_OK);
    EXPECT_EQ(cells[0], "OTHER_GROUPS");
    // A name with a quote is a literal, not SQL.
    driver.SelectObjectKind(OBJKIND_ORACLE_USER);
    driver.SelectObject("X' OR '1'='1");
    driver.SelectSubList(1);
    ASSERT_EQ(driver.NextSubListRow(cells), DBRES_OK);
    // The end comes right after the headings, so no user matched. Pasted into the query unescaped,
    // the name would make the condition true for other users and rows would follow.
    EXPECT_EQ(driver.NextSubListRow(cells), DBRES_END_OF_LIST);
}

TEST_F(OracleCatalogTest, ColumnsIndexesAndDictionaryViews)
{
    driver.SelectObjectKind(OBJKIND_TABLE);
    driver.SelectObject("EMP");
    CDbColumnDef col;
    std::string got;
    // Joins the fields of each column into one text, so a single comparison covers names, order
    // and formats. NUMBER(4) shows as "4,0", NUMBER(10,2) as "10,2", while a plain NUMBER and a
    // DATE have an empty length. EMPNO is NOT NULL through its primary key alone.
    while (driver.NextColumnDefinition(col) == DBRES_OK)
        got += col.m_name + ":" + col.m_type + ":" + col.m_length + ":" + col.m_not_null + ";";
    EXPECT_EQ(got, "EMPNO:NUMBER:4,0:NOT NULL;ENAME:VARCHAR2:30:NOT NULL;SAL:NUMBER:10,2:;N:NUMBER::;HIRED:DATE::;"
                   "DEPTNO:NUMBER:2,0:;");
    CDbIndexDef index;
    got.clear();
    // Unique indexes come first and names are sorted within each group, so EMP_PK precedes B_DEPT.
    // Each column name ends with a line break, which makes the two columns of B_DEPT
    // "DEPTNO\nHIRED\n".
    while (driver.NextIndexDefinition(index) == DBRES_OK)
        got += index.m_name + "[" + index.m_columns + "]" + index.m_unique + "/" + index.m_primary + ";";
    EXPECT_EQ(got, "A_NAME[ENAME\n]true/false;EMP_PK[EMPNO\n]true/true;B_DEPT[DEPTNO\nHIRED\n]false/false;");

    driver.SelectObjectKind(OBJKIND_USER_DICTIONARY);
    driver.SelectObject("USER_TABLES");
    int n = 0;
    while (driver.NextColumnDefinition(col) == DBRES_OK)
        ++n;
    // A lower bound is enough here: it shows that a dictionary view is described like a table
    // without fixing its exact width.
    EXPECT_GT(n, 40);
    driver.SelectObjectKind(OBJKIND_TABLE);
    driver.SelectObject("O'T");
    ASSERT_EQ(driver.NextColumnDefinition(col), DBRES_OK);
    EXPECT_EQ(col.m_name, "X");
}

TEST_F(OracleCatalogTest, EveryPropertySheetIsFilled)
{
    // One label and value per kind, chosen to show that the sheet belongs to the object asked for.
    // Objects that the setup doesn't create, such as the cluster or the snapshot, come with the
    // new database. The server sheet needs no object name.
    struct Case {
        int kind;
        const char* name;
        const char* label;
        const char* value;
    } cases[] = {
        {OBJKIND_TABLE, "EMP", "ﾃｰﾌﾞﾙ名", "EMP"},
        {OBJKIND_TABLE, "O'T", "ﾃｰﾌﾞﾙ名", "O'T"},
        {OBJKIND_INDEX, "B_DEPT", "UNIQUE", "NONUNIQUE"},
        {OBJKIND_VIEW, "EMP_V", "ﾋﾞｭｰ名", "EMP_V"},
        {OBJKIND_TRIGGER, "EMP_T", "対象ﾃｰﾌﾞﾙ名", "EMP"},
        {OBJKIND_SEQUENCE, "EMP_SEQ", "ｼｰｹﾝｽ名", "EMP_SEQ"},
        {OBJKIND_CLUSTER, "EMP_DEPT", "ｸﾗｽﾀ名", "EMP_DEPT"},
        {OBJKIND_SYNONYM, "E", "対象ｵﾌﾞｼﾞｪｸﾄ名", "EMP"},
        {OBJKIND_SNAPSHOT, "EMP_SNAP", "最終ﾘﾌﾚｯｼｭ日時", "2026/01/01 12:00:00"},
        {OBJKIND_SNAPSHOT_LOG, "MLOG$_EMP", "ﾏｽﾀｰ表名", "EMP"},
        {OBJKIND_REFRESH_GROUP, "NIGHTLY", "ﾘﾌﾚｯｼｭｸﾞﾙｰﾌﾟ名", "NIGHTLY"},
        {OBJKIND_DATABASE_LINK, "REMOTE.WORLD", "接続文字列", "remote_host"},
        {OBJKIND_CONSTRAINT, "EMP_FK", "制約ﾀｲﾌﾟ", "R"},
        {OBJKIND_PARAMETER, "db_name", "値", "STANDIN"},
        {OBJKIND_JAVA_CLASS, "demo/Hello", "ｽﾃｰﾀｽ", "VALID"},
        {OBJKIND_JAVA_RESOURCE, "demo/messages.properties", "ｽﾃｰﾀｽ", "VALID"},
        {OBJKIND_CONTROL_FILE, "/u01/oradata/control01.ctl", "制御ﾌｧｲﾙ名", "/u01/oradata/control01.ctl"},
        {OBJKIND_DATA_FILE, "/u01/oradata/users01.dbf", "使用率", "20.00%"},
        {OBJKIND_REDO_LOG_GROUP, "1", "ｽﾃｰﾀｽ", "CURRENT"},
        {OBJKIND_ARCHIVED_LOG, "/u01/arch/arch_40.arc", "REDOﾛｸﾞ順序番号", "40"},
        {OBJKIND_ROLLBACK_SEGMENT, "RBS0", "ｵｰﾅｰ", "PUBLIC"},
        {OBJKIND_TABLESPACE, "USERS", "使用率", "20.00%"},
        {OBJKIND_ORACLE_USER, "ADMIN", "暗号化されたﾊﾟｽﾜｰﾄﾞ", "********"},
        {OBJKIND_ROLE, "DBA", "ﾛｰﾙ名", "DBA"},
        {OBJKIND_USER_DICTIONARY, "USER_TABLES", "ﾃﾞｨｸｼｮﾅﾘ名", "USER_TABLES"},
        {OBJKIND_DIRECTORY, "DATA_DIR", "ﾊﾟｽ", "/u01/data"},
        {OBJKIND_CONSUMER_GROUP, "SYS_GROUP", "ﾘｿｰｽ消費ｸﾞﾙｰﾌﾟ名", "SYS_GROUP"},
        {OBJKIND_RESOURCE_PLAN, "SYSTEM_PLAN", "ﾘｿｰｽ計画名", "SYSTEM_PLAN"},
        {OBJKIND_PROCEDURE, "P1", "ﾌﾟﾛｼｰｼﾞｬ名", "P1"},
        {OBJKIND_PACKAGE_BODY, "PK", "ﾊﾟｯｹｰｼﾞ本体名", "PK"},
        {OBJKIND_PROFILE, "DEFAULT", "ﾛｸﾞｲﾝ再試行回数", "10"},
        {OBJKIND_SERVER, "", "DBMS名", "Oracle"},
    };
    // Uses EXPECT and not ASSERT, so one broken sheet doesn't hide the results of the kinds after
    // it.
    for (const Case& c : cases) {
        const CDbPropertyList list = Sheet(c.kind, c.name);
        EXPECT_EQ(last, DBRES_OK) << c.kind << " " << c.name << ": " << Error();
        EXPECT_EQ(Row(list, c.label), c.value) << c.kind << " " << c.name;
    }
    // Sources, details and the session sheet.
    EXPECT_EQ(Sheet(OBJKIND_VIEW, "EMP_V").m_source, "SELECT ename FROM emp");
    // The source starts at PROCEDURE: the CREATE of the original statement is not part of it, and
    // the line breaks are kept.
    EXPECT_EQ(Sheet(OBJKIND_PROCEDURE, "P1").m_source, "PROCEDURE P1 IS\nBEGIN\n  NULL;\nEND;");
    const CDbPropertyList pk = Sheet(OBJKIND_PACKAGE_BODY, "PK");
    EXPECT_EQ(pk.m_count, 1);
    EXPECT_EQ(Sheet(OBJKIND_INDEX, "B_DEPT").m_detail, "DEPTNO\nHIRED\n");
    // The detail depends on the type of constraint: a foreign key shows its column and the parent
    // column it points to, a primary key just its own columns, and a check constraint nothing.
    EXPECT_EQ(Sheet(OBJKIND_CONSTRAINT, "EMP_FK").m_detail, "DEPTNO → DEPT.DEPTNO\n");
    EXPECT_EQ(Sheet(OBJKIND_CONSTRAINT, "EMP_SAL").m_detail, "");
    EXPECT_EQ(Sheet(OBJKIND_CONSTRAINT, "EMP_PK").m_detail, "EMPNO\n");
    EXPECT_EQ(Sheet(OBJKIND_TABLESPACE, "USERS").m_detail, "/u01/oradata/users01.dbf\n");
    EXPECT_EQ(Sheet(OBJKIND_REFRESH_GROUP, "NIGHTLY").m_detail, "EMP_SNAP\n");
    const CDbPropertyList profile = Sheet(OBJKIND_PROFILE, "DEFAULT");
    EXPECT_EQ(profile.m_label[0], "ﾌﾟﾛﾌｧｲﾙ名");
    EXPECT_EQ(profile.m_label[1], "複合制限(ｻｰﾋﾞｽ･ﾕﾆｯﾄ)");
    // The profile's name and 16 further rows.
    EXPECT_EQ(profile.m_count, 17);
    // The name of a session differs from run to run, so it is taken from the list before its sheet
    // is opened.
    const std::vector<std::string> sessions = Names(OBJKIND_SESSION);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(Row(Sheet(OBJKIND_SESSION, sessions[0]), "ﾕｰｻﾞ名"), "ADMIN");
    // A vanished object.
    const CDbPropertyList gone = Sheet(OBJKIND_TABLE, "NOPE");
    // Must be read before any further Sheet or Names call replaces it. A dropped object has to
    // give an error with no rows, not a sheet of blanks.
    EXPECT_EQ(last, DBRES_ERROR);
    EXPECT_EQ(gone.m_count, 0);
    EXPECT_EQ(Error(), "指定されたｵﾌﾞｼﾞｪｸﾄの詳細情報を取得することができませんでした。\r\nこのｵﾌﾞｼﾞｪｸﾄは既に削除されている可能性があります。");
}

TEST_F(OracleCatalogTest, ColumnProbeRunsOncePerKindAndConnection)
{
    // Cleared right before the first sheet, so the count leaves out calls made during the setup.
    ora7ctl_clear_log();
    Sheet(OBJKIND_TABLE, "EMP");
    const int first = Count(CallLog(), "oexec select column_name from all_tab_columns where owner='SYS'");
    EXPECT_EQ(first, 18); // one per optional column of the table sheet
    Sheet(OBJKIND_TABLE, "DEPT");
    // The log was not cleared in between, so an unchanged total means that the second table sheet
    // sent no probe of its own.
    EXPECT_EQ(Count(CallLog(), "oexec select column_name from all_tab_columns where owner='SYS'"), first);
    EXPECT_EQ(Row(Sheet(OBJKIND_TABLE, "EMP"), "ﾛｷﾞﾝｸﾞ属性"), "YES");

    // A 7.3 database has none of them: probed again after the reconnect, not shown.
    driver.Disconnect();
    const std::string old = NewDatabase("7.3");
    ASSERT_TRUE(driver.Connect("admin", "secret", old.c_str()));
    // The new database has none of the tables from the setup, so the test needs one of its own.
    driver.SetSQL("CREATE TABLE T7 (A NUMBER)");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ora7ctl_clear_log();
    const CDbPropertyList list = Sheet(OBJKIND_TABLE, "T7");
    EXPECT_EQ(last, DBRES_OK) << Error();
    // The log was cleared again, so these 18 are new probes. Answers kept from the 8.1 connection
    // would give 0 here, and the sheet would then ask for columns that a 7.3 dictionary lacks.
    EXPECT_EQ(Count(CallLog(), "oexec select column_name from all_tab_columns where owner='SYS'"), 18);
    EXPECT_EQ(list.m_count, 25);
    // The optional row must be left out, not shown with an empty value.
    EXPECT_EQ(Row(list, "ﾛｷﾞﾝｸﾞ属性"), "<no row ﾛｷﾞﾝｸﾞ属性>");
}

TEST_F(OracleCatalogTest, OnlyAPlainSingleTableSelectIsEditable)
{
    // A result is editable when each of its rows is one row of one real table. An owner, an alias,
    // a WHERE, an ORDER BY or a closing semicolon doesn't change that. DISTINCT, a join, grouping,
    // DUAL, a view and a subquery in FROM do.
    struct Case {
        const char* sql;
        bool editable;
        int columns;
    } cases[] = {
        {"SELECT *\r\n  FROM emp", true, 6},
        {"select ename, sal from admin.emp where sal > 0 order by ename;", true, 2},
        {"SELECT e.ename FROM emp e", true, 1},
        {"SELECT DISTINCT deptno FROM emp", false, 1},
        {"SELECT ename, dname FROM emp, dept WHERE emp.deptno = dept.deptno", false, 2},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY deptno", false, 2},
        {"SELECT 1 FROM DUAL", false, 1},
        {"SELECT ename FROM emp_v", false, 1},
        {"SELECT x FROM (SELECT ename x FROM emp)", false, 1},
    };
    for (const Case& c : cases) {
        driver.SetSQL(c.sql);
        ASSERT_EQ(driver.Execute(), DBRES_OK) << c.sql << ": " << Error();
        EXPECT_EQ(driver.IsEditable(), c.editable) << c.sql;
        // `SELECT *` on EMP must report its six columns: anything the driver fetches besides them
        // to find the row again may not show up in the count.
        EXPECT_EQ(driver.GetColumnCount(), c.columns) << c.sql;
        std::string sql;
        driver.GetSQL(sql);
        EXPECT_EQ(sql, c.sql); // the user's text is kept
    }
}

// The result grid's part of editing: every fetched value given and each row cached.
class OracleEditTest : public OracleCatalogTest {
protected:
    // Leaves the driver as a grid would after loading the result, and returns the number of rows.
    // An empty result gives 0 and caches nothing.
    int FetchAll()
    {
        int rows = 0;
        // Execute already stands on the first row, so each pass reads before it fetches.
        while (!driver.IsEOF()) {
            ++rows;
            for (int c = 0; c < driver.GetColumnCount(); ++c) {
                std::string v;
                driver.GetValue(c, v);
                // Giving the fetched value back makes it the one that CacheRow stores, and a later
                // UpdateRow compares against that. All columns must be given before the row is
                // cached. Row numbers start at 1.
                driver.SetColumnValue(c, v.c_str());
            }
            driver.CacheRow(rows);
            if (driver.FetchNext() != DBRES_OK)
                break;
        }
        return rows;
    }
    // Sets values by position from the first column on, without writing anything; UpdateRow or
    // InsertRow does that afterwards.
    void Give(const std::vector<std::string>& texts)
    {
        for (size_t c = 0; c < texts.size(); ++c)
            driver.SetColumnValue(static_cast<int>(c), texts[c].c_str());
    }
    // The first value of `sql` as another session sees it.
    std::string Seen(const std::string& sql)
    {
        // A separate logon sees committed data only, which is what makes this a test of whether a
        // write is still pending. The two marker texts keep a failed logon or statement apart from
        // an empty result.
        COracleDriver other;
        if (!other.LoadClientLibrary() || !other.Connect("admin", "secret", path.c_str()))
            return "<no logon>";
        other.SetSQL(sql.c_str());
        if (other.Execute() != DBRES_OK)
            return "<error>";
        std::string v;
        if (!other.IsEOF())
            other.GetValue(0, v);
        return v;
    }
    // Runs and commits `sql` in another session.
    bool Elsewhere(const std::string& sql)
    {
        COracleDriver other;
        if (!other.LoadClientLibrary() || !other.Connect("admin", "secret", path.c_str()))
            return false;
        other.SetSQL(sql.c_str());
        // The commit runs only when the statement worked. The return value also serves as a lock
        // check: an UPDATE of a row that another session holds doesn't succeed.
        return other.Execute() == DBRES_OK && other.Commit() == DBRES_OK;
    }
    // Runs in the driver's own session and so sees its pending writes. It replaces the driver's
    // current statement and result, so a test must execute its query and fetch again before it
    // edits further rows.
    std::string Mine(const std::string& sql)
    {
        driver.SetSQL(sql.c_str());
        if (driver.Execute() != DBRES_OK)
            return "<error " + Error() + ">";
        std::string v;
        if (!driver.IsEOF())
            driver.GetValue(0, v);
        return v;
    }
};

TEST_F(OracleEditTest, RowsAreWrittenByRowidWithOnlyTheChangedValuesBound)
{
    driver.SetSQL("SELECT * FROM emp ORDER BY empno");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_TRUE(driver.IsEditable());
    ASSERT_EQ(driver.GetColumnCount(), 6);
    ASSERT_EQ(FetchAll(), 2);
    // Fetched rows can be found by their ROWID, so no key is asked for.
    EXPECT_FALSE(driver.NeedsPrimaryKey());

    ora7ctl_clear_log();
    // Differs from the cached row in two places, ENAME and HIRED. The empty text for N stands for
    // the NULL that was fetched and counts as unchanged.
    Give({"1", "O'BRIEN", "100", "", "2024/01/02 03:04:05", "10"});
    ASSERT_EQ(driver.UpdateRow(1), DBRES_OK) << Error();
    const std::string log = CallLog();
    // The two changed columns take :W1 and :W2 in column order, and the ROWID is bound as :W0.
    EXPECT_NE(log.find("oparse UPDATE \"EMP\" SET \"ENAME\" = :W1, \"HIRED\" = :W2 WHERE ROWID = :W0"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("O'BRIEN"), std::string::npos); // bound, never in the text
    EXPECT_EQ(Mine("SELECT ename || ' ' || TO_CHAR(hired,'YYYY-MM-DD HH24:MI') FROM emp WHERE empno = 1"),
              "O'BRIEN 2024-01-02 03:04");
    EXPECT_EQ(Seen("SELECT ename FROM emp WHERE empno = 1"), "SMITH"); // pending until the user commits

    // The cache holds the new values: giving them again writes nothing.
    driver.SetSQL("SELECT ename, sal FROM admin.emp WHERE empno = 2");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_TRUE(driver.IsEditable());
    ASSERT_EQ(FetchAll(), 1);
    // Only SAL changes, from 200 to 250.
    Give({"JONES", "250"});
    ASSERT_EQ(driver.UpdateRow(1), DBRES_OK) << Error();
    ora7ctl_clear_log();
    ASSERT_EQ(driver.UpdateRow(1), DBRES_OK);
    // Searches for the bare word, so neither a parse nor an execute of an UPDATE may be in the
    // log. The call still returns DBRES_OK, as having nothing to write is no error.
    EXPECT_EQ(Count(CallLog(), "UPDATE"), 0);
    ASSERT_EQ(driver.DeleteRow(1), DBRES_OK) << Error();
    // Two employees less the one just deleted, counted in the session where the delete is pending.
    EXPECT_EQ(Mine("SELECT COUNT(*) FROM emp"), "1");

    // A bad date fails before anything is sent.
    driver.SetSQL("SELECT * FROM emp");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_EQ(FetchAll(), 1);
    Give({"1", "O'BRIEN", "100", "", "not a date", "10"});
    ora7ctl_clear_log();
    EXPECT_EQ(driver.UpdateRow(1), DBRES_ERROR);
    EXPECT_EQ(Error(), "\r\n入力された日付を解析することが出来ませんでした。\r\n\r\n");
    EXPECT_EQ(Count(CallLog(), "oexec UPDATE"), 0);
}

TEST_F(OracleEditTest, AnInsertedRowIsFoundByItsPrimaryKey)
{
    driver.SetSQL("SELECT empno, ename FROM emp");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_EQ(FetchAll(), 2);
    Give({"7", "KING"});
    int row = 0;
    ASSERT_EQ(driver.InsertRow(&row), DBRES_OK) << Error();
    // Two rows were cached, so the new one gets number 3 and can be edited under it.
    EXPECT_EQ(row, 3);
    // The inserted row was never fetched and has no ROWID, so from now on the primary key is
    // needed to find it.
    EXPECT_TRUE(driver.NeedsPrimaryKey());
    // Looks up the key of the table; the two questions below are answered from its result.
    ASSERT_EQ(driver.CheckPrimaryKey(), DBRES_OK) << Error();
    EXPECT_TRUE(driver.HasPrimaryKey());
    EXPECT_TRUE(driver.HasKeyColumnsInResult());
    Give({"7", "QUEEN"});
    // EMPNO stays 7, so the key still matches the inserted row while ENAME changes.
    ASSERT_EQ(driver.UpdateRow(row), DBRES_OK) << Error();
    EXPECT_EQ(Mine("SELECT ename FROM emp WHERE empno = 7"), "QUEEN");

    // Without its key column in the result the key cannot find the row; a table
    // without a key has none.
    driver.SetSQL("SELECT ename FROM emp");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_EQ(driver.CheckPrimaryKey(), DBRES_OK);
    EXPECT_TRUE(driver.HasPrimaryKey());
    EXPECT_FALSE(driver.HasKeyColumnsInResult());
    driver.SetSQL("SELECT * FROM \"O'T\"");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_TRUE(driver.IsEditable());
    // DBRES_OK says that the lookup worked, not that a key exists; HasPrimaryKey tells that.
    ASSERT_EQ(driver.CheckPrimaryKey(), DBRES_OK);
    EXPECT_FALSE(driver.HasPrimaryKey());
    FetchAll();
    Give({"5"});
    ASSERT_EQ(driver.InsertRow(&row), DBRES_OK) << Error();
    EXPECT_EQ(driver.UpdateRow(row), DBRES_ERROR); // no ROWID, no key
}

TEST_F(OracleEditTest, AnImportInsertsEveryColumnGivenWithNullApartFromEmptyText)
{
    // The CSV import: the table's columns from an empty result, then one insert per record.
    driver.SetSQL("SELECT * FROM \"DEPT\" WHERE 1=2");
    // The condition is never true, so no row comes back, yet the result still describes the
    // columns that the inserts need.
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_TRUE(driver.IsEditable());
    driver.SetColumnValueEx(0, "30", false, true);
    // The third argument marks the value as NULL, whatever the text is. Both columns are set again
    // for each record, so nothing carries over from the one before.
    driver.SetColumnValueEx(1, "", true, true);
    // A null pointer is allowed when the caller has no use for the new row's number.
    ASSERT_EQ(driver.InsertRow(nullptr), DBRES_OK) << Error();
    driver.SetColumnValueEx(0, "40", false, true);
    driver.SetColumnValueEx(1, "O'HARA", false, true);
    ASSERT_EQ(driver.InsertRow(nullptr), DBRES_OK) << Error();
    EXPECT_EQ(Mine("SELECT COUNT(*) FROM dept WHERE deptno = 30 AND dname IS NULL"), "1");
    EXPECT_EQ(Mine("SELECT dname FROM dept WHERE deptno = 40"), "O'HARA");
}

TEST_F(OracleEditTest, AWriteMustTouchExactlyOneRowAndAFailedOneIsUndoneAlone)
{
    driver.SetSQL("SELECT * FROM emp ORDER BY empno");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_EQ(FetchAll(), 2);
    // Works because the driver's SELECT holds no lock on the rows it fetched. Row 1 stays in the
    // driver's cache with a ROWID that no longer finds anything.
    ASSERT_TRUE(Elsewhere("DELETE FROM emp WHERE empno = 1")); // the first row goes meanwhile

    Give({"2", "JAMES", "200", "", "", "10"});
    ASSERT_EQ(driver.UpdateRow(2), DBRES_OK) << Error();
    Give({"1", "GONE", "100", "", "", "10"});
    // The UPDATE itself runs without an error but touches no row, and the driver has to report
    // that as a failure.
    EXPECT_EQ(driver.UpdateRow(1), DBRES_ERROR);
    EXPECT_NE(Error().find("対象の行が見つかりませんでした"), std::string::npos) << Error();
    EXPECT_EQ(driver.DeleteRow(1), DBRES_ERROR);
    // Undoing the whole transaction after the failed writes would bring back JONES.
    EXPECT_EQ(Mine("SELECT ename FROM emp WHERE empno = 2"), "JAMES"); // the earlier write stays pending
}

TEST_F(OracleEditTest, WithAutocommitAKeptWriteIsCommittedAndAFailedOneUndone)
{
    driver.Disconnect();
    // Set between the disconnect and the new logon, so the whole session runs with autocommit.
    driver.SetAutoCommit(true);
    ASSERT_TRUE(driver.Connect("admin", "secret", path.c_str()));
    driver.SetSQL("SELECT empno, ename FROM emp ORDER BY empno");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    ASSERT_EQ(FetchAll(), 2);
    Give({"1", "ADAMS"});
    ASSERT_EQ(driver.UpdateRow(1), DBRES_OK) << Error();
    // No Commit was called, so another session sees the new name only if UpdateRow committed it.
    EXPECT_EQ(Seen("SELECT ename FROM emp WHERE empno = 1"), "ADAMS");
    Give({"3", "NEW"});
    int row = 0;
    ASSERT_EQ(driver.InsertRow(&row), DBRES_OK) << Error();
    EXPECT_EQ(Seen("SELECT ename FROM emp WHERE empno = 3"), "NEW");

    ASSERT_TRUE(Elsewhere("DELETE FROM emp WHERE empno = 2"));
    Give({"2", "GONE"});
    EXPECT_EQ(driver.UpdateRow(2), DBRES_ERROR);
    EXPECT_TRUE(Elsewhere("UPDATE emp SET ename = 'FREE' WHERE empno = 1")); // nothing is left locked
}

TEST(OracleTableName, OwnerAndNameOfTheTableInFrom)
{
    // Unquoted names are folded to upper case, while quoted ones keep their case, blanks and
    // quotes. Refused are a database link, a comment, a third part, text after a closing quote, an
    // empty owner and an empty text.
    struct Case {
        const char* table;
        bool ok;
        const char* owner;
        const char* name;
    } cases[] = {
        {"emp", true, "", "EMP"},
        {"admin.Emp", true, "ADMIN", "EMP"},
        {"\"O'T\"", true, "", "O'T"},
        {"\"Ad\".\"x y\"", true, "Ad", "x y"},
        {"sys.emp$#_1", true, "SYS", "EMP$#_1"},
        {"emp@remote", false, "", ""},
        {"emp/*c*/", false, "", ""},
        {"a.b.c", false, "", ""},
        {"\"a\"b", false, "", ""},
        {".emp", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string owner, name;
        EXPECT_EQ(COracleDriver::SplitTableName(c.table, owner, name), c.ok) << c.table;
        // Owner and name are compared for accepted texts only; nothing is expected of them after a
        // refusal.
        if (c.ok) {
            EXPECT_EQ(owner, c.owner) << c.table;
            EXPECT_EQ(name, c.name) << c.table;
        }
    }
}

TEST_F(OracleCatalogTest, ExplainAsksOnceAndLeavesPendingWorkUncommitted)
{
    // Left uncommitted on purpose: the counts further down show whether Explain commits or rolls
    // back this row.
    driver.SetSQL("INSERT INTO dept VALUES (20, 'RESEARCH')");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    driver.SetSQL("SELECT * FROM emp WHERE empno = :no");
    std::string plan;
    ASSERT_EQ(driver.Explain(plan), DBRES_OK) << Error();
    EXPECT_EQ(prompt.asked, 1);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // plan begins with that text.
    EXPECT_EQ(plan.rfind(" SELECT STATEMENT", 0), 0u) << plan;
    EXPECT_NE(plan.find("EMP"), std::string::npos) << plan;

    COracleDriver other;
    ASSERT_TRUE(other.LoadClientLibrary());
    ASSERT_TRUE(other.Connect("admin", "secret", path.c_str()));
    other.SetSQL("SELECT COUNT(*) FROM dept");
    ASSERT_EQ(other.Execute(), DBRES_OK);
    std::string n;
    other.GetValue(0, n);
    // Just department 10. A commit inside Explain would make it 2.
    EXPECT_EQ(n, "1");
    other.SetSQL("SELECT COUNT(*) FROM plan_table");
    ASSERT_EQ(other.Execute(), DBRES_OK);
    other.GetValue(0, n);
    EXPECT_EQ(n, "0");
    driver.SetSQL("SELECT COUNT(*) FROM dept");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    driver.GetValue(0, n);
    // Together with the 1 seen by the other session this rules out both mistakes: a commit would
    // show 2 there, a rollback 1 here.
    EXPECT_EQ(n, "2"); // still pending in this session

    // With autocommit on the plan rows are removed and nothing stays locked.
    driver.Disconnect();
    driver.SetAutoCommit(true);
    ASSERT_TRUE(driver.Connect("admin", "secret", path.c_str()));
    driver.SetSQL("SELECT * FROM dept");
    ASSERT_EQ(driver.Explain(plan), DBRES_OK) << Error();
    other.SetSQL("SELECT COUNT(*) FROM plan_table");
    ASSERT_EQ(other.Execute(), DBRES_OK);
    other.GetValue(0, n);
    EXPECT_EQ(n, "0");
    // Needs a lock on DEPT that it couldn't get if Explain had left a conflicting one behind.
    other.SetSQL("INSERT INTO dept VALUES (30, 'SALES')");
    EXPECT_EQ(other.Execute(), DBRES_OK);
}

TEST_F(OracleCatalogTest, FormatLiteralByColumnType)
{
    driver.SetSQL("SELECT ename, sal, hired FROM emp");
    // The statement must run first, since the type of each result column decides the form of the
    // literal.
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    // Text is quoted with inner quotes doubled, and a number stays bare. For a date the format
    // mask follows the text: a two-digit year gives YY, the separators are copied, and a time part
    // adds HH24:MI:SS.
    struct Case {
        int col;
        const char* value;
        const char* literal;
    } cases[] = {
        {0, "A", "'A'"},
        {0, "O'BRIEN", "'O''BRIEN'"},
        {1, "10.5", "10.5"},
        {2, "2024/01/02", "TO_DATE('2024/01/02','YYYY/MM/DD')"},
        {2, "24-01-02", "TO_DATE('24-01-02','YY-MM-DD')"},
        {2, "2024/01/02 10:11:12", "TO_DATE('2024/01/02 10:11:12','YYYY/MM/DD HH24:MI:SS')"},
    };
    for (const Case& c : cases) {
        std::string out;
        driver.FormatLiteral(c.col, c.value, out);
        EXPECT_EQ(out, c.literal);
    }
    // A NULL is told from an empty text.
    driver.SetSQL("SELECT ename, n FROM emp");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    // Both employees have a name and a NULL in N, so the answers hold whichever row comes first.
    EXPECT_FALSE(driver.IsValueNull(0));
    EXPECT_TRUE(driver.IsValueNull(1));
}

} // namespace

// The stand-in call library against its own embedded database: the rewritten
// subset, the return codes, dates and LONG pieces, breaks, sessions, the
// dictionary views and the scripted faults.
#include "ora7testsession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// GoogleTest builds a new fixture for each test, so a test starts with its own database, its own
// logon and the same EMP and DEPT rows. Changes made by one test cannot reach the counts expected
// by another.
class Ora7Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ora7ctl_reset();
        path = COra7TestSession::NewDatabase();
        ASSERT_EQ(s.Logon(path), 0);
        ASSERT_EQ(s.Run("CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), "
                        "SAL NUMBER(7,2), DEPTNO NUMBER(2), HIRED DATE, NOTE LONG)"), 0);
        ASSERT_EQ(s.Run("CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(14))"), 0);
        // The rows are picked for the expectations below. 'adams' is lower case, so LIKE 'A%'
        // finds Allen alone. Department 20 has an employee but no DEPT row, which the outer join
        // needs, and department 30 has no employee. One note is NULL and another is '', and both
        // must count as NULL.
        const char* rows[] = {
            "INSERT INTO EMP VALUES (1,'adams',100,10,TO_DATE('2020/01/02','YYYY/MM/DD'),'007')",
            "INSERT INTO EMP VALUES (2,'Allen',200.5,10,NULL,NULL)",
            "INSERT INTO EMP VALUES (3,'BLAKE',300,20,NULL,'')",
            "INSERT INTO DEPT VALUES (10,'ACCOUNTING')",
            "INSERT INTO DEPT VALUES (30,'SALES')",
        };
        for (const char* r : rows) {
            ASSERT_EQ(s.Run(r), 0) << r;
        }
        // Commits the rows so that a second logon can see them; TwoLogonsSeeCommittedRowsOnly
        // expects two departments from the start.
        ASSERT_EQ(ocom(&s.lda), 0);
    }
    // Flattens a result into one string for comparison: a comma goes between columns and a
    // semicolon after each row, so rows (10,300.5) and (20,300) give "10,300.5;20,300;". A result
    // without rows gives "". An error gives "ORA-", the code and the library's message, so a
    // failed query can be an expected value too.
    std::string Joined(const std::string& sql)
    {
        Rows rows;
        const int rc = s.Query(sql, rows);
        if (rc != ORA7_NO_DATA) {
            return "ORA-" + std::to_string(rc) + " " + s.Message(rc);
        }
        std::string out;
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                out += (i ? "," : "") + row[i];
            }
            out += ";";
        }
        return out;
    }
    std::string path;
    COra7TestSession s;
};

// Runs a table of statements through Joined and compares the flattened text. Two results are worth
// tracing: (150-50)/150*100 is 66.666..., which 'FM90.00' rounds to 66.67, and LPAD to length 0
// gives NULL, which vanishes when concatenated.
TEST_F(Ora7Test, SubsetOfOracleStatementsGivesOracleResults)
{
    // One statement with the text Joined must return for it. The last entry expects an error: its
    // :1 is never bound, so Joined returns the code 1008 followed by the message, including the
    // line feed at its end.
    struct Case {
        const char* sql;
        const char* rows;
    } cases[] = {
        {"SELECT 'a' || NULL || 'b' FROM DUAL", "ab;"},
        {"SELECT DECODE(id,0,'',LPAD(' ',2*(1-1))||1)||' '||'op' FROM (SELECT 0 id FROM dual)", " op;"},
        {"SELECT DECODE(2,1,'one',2,'two','other'), DECODE(9,1,'one','other'), NVL(NULL,'x') FROM DUAL", "two,other,x;"},
        {"select count(*) from dual where '' is null", "1;"},
        {"SELECT LPAD('x',3), LPAD('abc',5,'*') FROM DUAL", "  x,**abc;"},
        {"SELECT TO_CHAR(hired,'YYYY/MM/DD HH24:MI:SS') FROM emp WHERE empno=1", "2020/01/02 00:00:00;"},
        {"SELECT TO_CHAR(NVL((150-NVL(50, 0))/150*100,0),'FM90.00')||'%' FROM DUAL", "66.67%;"},
        {"select ename from emp where ename like 'A%' order by ename", "Allen;"},
        {"select deptno, sum(sal) from emp group by deptno order by deptno", "10,300.5;20,300;"},
        {"select distinct deptno from emp order by deptno", "10;20;"},
        {"select empno from emp where deptno in (20,30) and empno <> 2", "3;"},
        {"select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno(+) order by e.empno",
         "adams,ACCOUNTING;Allen,ACCOUNTING;BLAKE,<null>;"},
        {"select x.n from (select count(*) n from emp) x", "3;"},
        {"select count(*) from sys.dba_users where username = user", "1;"},
        {"select ename from admin.emp where empno = 3", "BLAKE;"},
        {"SELECT GROUP# FROM V$LOG ORDER BY GROUP#", "1;2;"},
        {"select note from emp where empno = 1", "007;"},
        {"select count(*) from emp where note is null", "2;"},
        {"select rowid from emp where empno = 2", "2;"},
        {"select ename from emp where empno = :1", "ORA-1008 ORA-01008: not all variables bound: :1\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Joined(c.sql), c.rows) << c.sql;
    }
}

// The tree is root (0) with children a (1) and b (3), and a1 (2) below a. Rows must come depth
// first, so a1 stands before b although b is on a higher level.
TEST_F(Ora7Test, ConnectByWalksTheTreeWithLevels)
{
    ASSERT_EQ(s.Run("CREATE TABLE T (ID NUMBER, PARENT_ID NUMBER, NAME VARCHAR2(10))"), 0);
    for (const char* r : {"INSERT INTO T VALUES (0,NULL,'root')", "INSERT INTO T VALUES (1,0,'a')",
                          "INSERT INTO T VALUES (2,1,'a1')", "INSERT INTO T VALUES (3,0,'b')"}) {
        ASSERT_EQ(s.Run(r), 0);
    }
    // The indent is 2*(LEVEL-1) blanks: none for root, two for a and b, four for a1.
    EXPECT_EQ(Joined("SELECT LPAD(' ',2*(LEVEL-1))||name FROM t START WITH id=0 CONNECT BY PRIOR id=parent_id"),
              "root;  a;    a1;  b;");
}

// Explains a statement and reads the plan back with a hierarchical query. EXPLAIN has to succeed
// although :x is never bound, because the explained statement is not executed.
TEST_F(Ora7Test, ExplainFillsThePlanTableForThePlanQuery)
{
    ASSERT_EQ(s.Run("EXPLAIN PLAN SET STATEMENT_ID='R1' INTO PLAN_TABLE FOR SELECT * FROM emp WHERE ename = :x"), 0);
    const std::string plan = Joined(
        "SELECT DECODE(id,0,'',LPAD(' ',2*(LEVEL-1))||level||'.'||position)||' '||operation||' '||options||' '||"
        "object_name||' '||object_type||' '||DECODE(id,0,'Cost='||position) QUERY_PLAN FROM PLAN_TABLE START WITH "
        "id=0 AND statement_id ='R1' CONNECT BY PRIOR id=parent_id AND statement_id='R1'");
    // rfind with position 0 tests for a prefix. The row with id 0 has an empty first DECODE, hence
    // the leading blank. Its options, object name and object type are empty as well, which leaves
    // four blanks in a row before Cost=1.
    EXPECT_EQ(plan.rfind(" SELECT STATEMENT    Cost=1;", 0), 0u) << plan;
    // "2.1" is the level and the position of the step. Operation, options, object name and object
    // type follow, so the text reads TABLE ACCESS, FULL, EMP and TABLE.
    EXPECT_NE(plan.find("2.1 TABLE ACCESS FULL EMP TABLE"), std::string::npos) << plan;
}

// Calls the library directly instead of through Query, because the codes depend on buffers and
// indicators that Query chooses itself.
TEST_F(Ora7Test, ReturnCodes)
{
    // 1403 after the last row, 1007 past the select list.
    ASSERT_EQ(oparse(&s.cda, "SELECT ename, sal FROM emp WHERE empno = 2", -1, 0, 2), 0);
    int32_t size, disp, nameLen = 30;
    int16_t type, prec, scale, nullable;
    char name[30];
    // The select list has two columns, so position 3 is the first one past its end. Query relies
    // on this code to stop describing.
    EXPECT_EQ(odescr(&s.cda, 3, &size, &type, name, &nameLen, &disp, &prec, &scale, &nullable), ORA7_NOT_IN_SELECT_LIST);
    char ename[4];
    int16_t ind = 0;
    uint16_t len = 0, code = 0;
    ASSERT_EQ(odefin(&s.cda, 1, ename, sizeof ename, ORA7_EXT_STRING, -1, &ind, nullptr, -1, -1, &len, &code), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    EXPECT_EQ(ofetch(&s.cda), ORA7_TRUNCATED); // "Allen" into 3 bytes and a NUL
    EXPECT_STREQ(ename, "All");
    // On truncation the indicator holds the full length of the value, 5 for "Allen", so a caller
    // can tell how large a buffer it needs. The column's own return code repeats the code of the
    // fetch.
    EXPECT_EQ(ind, 5);
    EXPECT_EQ(code, ORA7_TRUNCATED);
    // The truncated row counts as fetched: the next call moves on to the end of the data and does
    // not offer the row again.
    EXPECT_EQ(ofetch(&s.cda), ORA7_NO_DATA);

    // 1405: a NULL without an indicator.
    ASSERT_EQ(oparse(&s.cda, "SELECT hired FROM emp WHERE empno = 2", -1, 0, 2), 0);
    char hired[8];
    // The indicator pointer is null here, which leaves the library no place to report the NULL
    // except the return code.
    ASSERT_EQ(odefin(&s.cda, 1, hired, 7, ORA7_EXT_DATE, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    EXPECT_EQ(ofetch(&s.cda), ORA7_NULL_NO_INDICATOR);

    // A statement that must fail in oparse, with its code and the zero-based position of the error
    // in the text. An offset of -1 means that the position is not checked. In "SELECT nosuch FROM
    // emp" the bad name starts at index 7, after "SELECT " with its seven characters.
    struct Case {
        const char* sql;
        int code;
        int offset;
    } cases[] = {
        {"SELECT * FROM nothing_here", ORA7_NO_SUCH_TABLE, -1},
        {"SELECT nosuch FROM emp", ORA7_INVALID_IDENTIFIER, 7},
        {"SELECT deptno FROM emp, dept", ORA7_AMBIGUOUS_COLUMN, -1},
        {"GRANT SELECT ON emp TO public", ORA7_INVALID_SQL, 0},
        {"SELECT ename FROM emp WHERE", ORA7_INVALID_SQL, -1},
        {"SELECT nosuchfunc(1) FROM dual", ORA7_INVALID_IDENTIFIER, -1},
        {"SELECT ename, ROWID FROM emp GROUP BY ename", ORA7_NOT_GROUP_BY, 14},
        {"SELECT e.ename, ROWID FROM emp e, dept d", ORA7_AMBIGUOUS_COLUMN, 16},
        {"SELECT 'x" , 1756, 7},
    };
    for (const Case& c : cases) {
        // The fourth argument, 0, asks for an immediate parse, so these errors come from oparse
        // and not from a later oexec.
        EXPECT_EQ(oparse(&s.cda, c.sql, -1, 0, 2), c.code) << c.sql;
        if (c.offset >= 0) {
            EXPECT_EQ(s.cda.parse_offset, c.offset) << c.sql;
        }
    }
    // A view has no ROWID, so a query that asks for one is refused.
    ASSERT_EQ(s.Run("CREATE VIEW V_EMP AS SELECT ename FROM emp"), 0);
    EXPECT_EQ(oparse(&s.cda, "SELECT ename, ROWID FROM v_emp", -1, 0, 2), ORA7_ROWID_NOT_ALLOWED);
    // DUAL is refused in the same way as the view.
    EXPECT_EQ(oparse(&s.cda, "SELECT 1, ROWID FROM dual", -1, 0, 2), ORA7_ROWID_NOT_ALLOWED);
    // The code is padded to five digits, so 942 becomes ORA-00942. Only this prefix is compared,
    // not the wording after it.
    EXPECT_EQ(s.Message(ORA7_NO_SUCH_TABLE).rfind("ORA-00942: ", 0), 0u);
}

// Binds three placeholders in different spellings, then writes a date in its binary form and reads
// it back.
TEST_F(Ora7Test, BindsByNameWithOrWithoutColonAndDateRoundTrip)
{
    // The placeholders are written in mixed case on purpose: :No is bound below as ":NO" and
    // :HIRED as ":hired", so names have to match without regard to case.
    ASSERT_EQ(oparse(&s.cda, "INSERT INTO emp(empno, ename, hired) VALUES (:No, :name, :HIRED)", -1, 0, 2), 0);
    char no[] = "9", name[] = "ward";
    // An Oracle DATE has seven bytes: century and year each plus 100, month, day, then hour,
    // minute and second each plus 1. So 120 and 124 stand for 2024, 24 for hour 23 and 60 for 59.
    const unsigned char date[7] = {120, 124, 12, 31, 24, 60, 60}; // 2024/12/31 23:59:59
    EXPECT_EQ(obndrv(&s.cda, ":NO", -1, no, -1, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1), 0);
    EXPECT_EQ(obndrv(&s.cda, "name", -1, name, -1, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1), 0);
    // A name that is not in the statement is refused by the bind call itself, without waiting for
    // execution.
    EXPECT_EQ(obndrv(&s.cda, ":missing", -1, name, -1, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1), ORA7_ILLEGAL_BIND_NAME);
    // :HIRED still has no value. The failed execution must leave the two earlier binds in place,
    // because below only the date is bound before oexec is called again.
    EXPECT_EQ(oexec(&s.cda), ORA7_NOT_ALL_BOUND);
    // The parameter is not const because a bind can also receive a value, as GET_LINE does further
    // down, so the constant date needs the cast.
    EXPECT_EQ(obndrv(&s.cda, ":hired", -1, const_cast<unsigned char*>(date), 7, ORA7_EXT_DATE, -1, nullptr, nullptr, -1, -1), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    EXPECT_EQ(s.cda.rows_done, 1u);
    EXPECT_EQ(s.cda.func_code, ORA7_FC_INSERT);

    ASSERT_EQ(oparse(&s.cda, "SELECT hired FROM emp WHERE ename = 'ward'", -1, 0, 2), 0);
    unsigned char back[7] = {};
    int16_t ind = 0;
    ASSERT_EQ(odefin(&s.cda, 1, back, 7, ORA7_EXT_DATE, -1, &ind, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    ASSERT_EQ(ofetch(&s.cda), 0);
    // Compares the raw bytes, and the next check reads the same date as text. Together they catch
    // an encoding error that writing and reading would both make and so cancel out.
    EXPECT_EQ(std::memcmp(back, date, 7), 0);
    EXPECT_EQ(s.One("SELECT TO_CHAR(hired,'YYYY/MM/DD HH24:MI:SS') FROM emp WHERE empno = 9"), "2024/12/31 23:59:59");

    // An empty bound text is NULL.
    ASSERT_EQ(oparse(&s.cda, "UPDATE emp SET ename = :1 WHERE empno = 9", -1, 0, 2), 0);
    char empty[] = "";
    ASSERT_EQ(obndrv(&s.cda, ":1", -1, empty, -1, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    // NVL replaces the stored value by 'null' only if it is NULL, which tells NULL apart from an
    // empty text.
    EXPECT_EQ(s.One("SELECT NVL(ename,'null') FROM emp WHERE empno = 9"), "null");
}

// Stores a LONG through a bind and reads it with oflng in pieces of 1024 bytes, after a fetch into
// a buffer far too small for it.
TEST_F(Ora7Test, LongIsReadInPieces)
{
    ASSERT_EQ(oparse(&s.cda, "UPDATE emp SET note = :n WHERE empno = 2", -1, 0, 2), 0);
    // The length is exactly two pieces, which is the edge case for the loop below. The 'y' at
    // index 1024 is the first byte of the second piece, so a wrong offset would show up when the
    // texts are compared.
    std::string text(2048, 'x');
    text[1024] = 'y';
    ASSERT_EQ(obndrv(&s.cda, ":n", -1, text.data(), 2048, ORA7_EXT_LONG, -1, nullptr, nullptr, -1, -1), 0);
    ASSERT_EQ(oexec(&s.cda), 0);

    ASSERT_EQ(oparse(&s.cda, "SELECT note FROM emp WHERE empno = 2", -1, 0, 2), 0);
    int32_t size, disp, nameLen = 30;
    int16_t type, prec, scale, nullable;
    char name[30];
    ASSERT_EQ(odescr(&s.cda, 1, &size, &type, name, &nameLen, &disp, &prec, &scale, &nullable), 0);
    EXPECT_EQ(type, ORA7_TYPE_LONG);
    // Two bytes for a value of 2048: the fetch is needed to position on the row, while the content
    // comes from oflng.
    char small[2];
    int16_t ind = 0;
    ASSERT_EQ(odefin(&s.cda, 1, small, sizeof small, ORA7_EXT_LONG, -1, &ind, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&s.cda), 0);
    ASSERT_EQ(ofetch(&s.cda), 0); // a LONG longer than its buffer is no truncation error
    std::string read;
    std::vector<uint32_t> pieces;
    char buf[1024];
    // A full piece does not tell whether more follows, so only a shorter one ends the loop.
    // Offsets 0 and 1024 return 1024 bytes each, and offset 2048 returns 0 bytes with code 0, not
    // an error.
    for (int32_t off = 0;; off += 1024) {
        uint32_t got = 0;
        ASSERT_EQ(oflng(&s.cda, 1, buf, 1024, ORA7_TYPE_LONG, &got, off), 0);
        pieces.push_back(got);
        read.append(buf, got);
        if (got < 1024) {
            break;
        }
    }
    EXPECT_EQ(pieces, (std::vector<uint32_t>{1024, 1024, 0}));
    EXPECT_EQ(read, text);
}

// Covers both moments at which a break can arrive: during a running call, which must end early,
// and between calls, where the next call must report it.
TEST_F(Ora7Test, BreakInterruptsADelayedCallAndAnIdleLogonFailsItsNextCall)
{
    for (const char* sql : {"BEGIN DBMS_LOCK.SLEEP(5); END;", "SELECT COUNT(*) FROM emp"}) {
        if (std::strncmp(sql, "SELECT", 6) == 0) {
            // The SELECT is too quick to be interrupted, so a scripted fault delays its oexec by
            // 5000 ms. Its code is 0, so the fault adds the wait without an error of its own. The
            // PL/SQL block needs no fault because it sleeps by itself.
            ora7ctl_add_fault("oexec", "COUNT", 1, 0, nullptr, 5000);
        }
        ASSERT_EQ(oparse(&s.cda, sql, -1, 0, 2), 0) << sql;
        // The break has to come from a second thread because oexec blocks this one. The 100 ms
        // give oexec time to begin its wait, so that the break meets a running call and not an
        // idle logon.
        std::thread breaker([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            obreak(&s.lda);
        });
        const auto start = std::chrono::steady_clock::now();
        const int rc = oexec(&s.cda);
        const auto took = std::chrono::steady_clock::now() - start;
        // The thread must be joined before it goes out of scope, since destroying a joinable
        // std::thread ends the program. For that reason no ASSERT, which could return early,
        // stands between its start and this line.
        breaker.join();
        EXPECT_EQ(rc, ORA7_CANCELLED) << sql;
        EXPECT_LT(took, std::chrono::seconds(3)) << sql; // of a 5 s wait
        // One parses into the same cursor, so this also shows that the break was used up by the
        // cancelled call.
        EXPECT_EQ(s.One("SELECT COUNT(*) FROM emp"), "3"); // still usable
    }
    // No call is running now, so the break stays pending: the next oparse reports it, and the
    // statement after that works again.
    EXPECT_EQ(obreak(&s.lda), 0);
    EXPECT_EQ(oparse(&s.cda, "SELECT 1 FROM dual", -1, 0, 2), ORA7_CANCELLED);
    EXPECT_EQ(s.One("SELECT 1 FROM dual"), "1");
}

// Follows the number of DEPT rows as seen by two logons to the same database. The setup committed
// two rows, and the other logon may see a change only after a commit, whether explicit, by DDL or
// by logoff.
TEST_F(Ora7Test, TwoLogonsSeeCommittedRowsOnly)
{
    COra7TestSession other;
    ASSERT_EQ(other.Logon(path), 0);
    ASSERT_EQ(s.Run("INSERT INTO dept VALUES (40,'OPS')"), 0);
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM dept"), "2");
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM dept"), "3");
    ASSERT_EQ(ocom(&s.lda), 0);
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM dept"), "3");

    // A rollback to a savepoint keeps what came before it.
    ASSERT_EQ(s.Run("INSERT INTO dept VALUES (50,'A')"), 0);
    ASSERT_EQ(s.Run("SAVEPOINT sp1"), 0);
    ASSERT_EQ(s.Run("INSERT INTO dept VALUES (60,'B')"), 0);
    ASSERT_EQ(s.Run("ROLLBACK TO SAVEPOINT sp1"), 0);
    // The two rows of the setup plus 40 and 50 make four, as 60 was rolled back. The other logon
    // still sees three because 50 is not committed.
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM dept"), "4");
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM dept"), "3");
    // DDL commits the pending row.
    ASSERT_EQ(s.Run("CREATE TABLE x1 (a NUMBER)"), 0);
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM dept"), "4");
    // Logoff commits.
    ASSERT_EQ(s.Run("DELETE FROM dept WHERE deptno = 50"), 0);
    EXPECT_EQ(s.cda.rows_done, 1u);
    // Does by hand what the destructor would do, because the test needs the logoff to happen now.
    // The cursor is closed before its logon.
    oclose(&s.cda);
    ologof(&s.lda);
    // Keeps the destructor from closing the cursor and logging off a second time.
    s.logged = false;
    // Four rows less the deleted 50: the delete became visible without an explicit commit.
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM dept"), "3");
    // V$SESSION shows the live logons only.
    EXPECT_EQ(other.One("SELECT COUNT(*) FROM v$session WHERE username IS NOT NULL"), "1");
}

// Uses TEST without the fixture, since it needs a database with no tables and controls the logons
// itself.
TEST(Ora7Logon, WrongPasswordAndNewDatabase)
{
    const std::string path = COra7TestSession::NewDatabase();
    COra7TestSession a;
    // A wrong password and an unknown user give the same code. Both attempts can share one object
    // because a failed Logon leaves its flag unset.
    EXPECT_EQ(a.Logon(path, "ADMIN", "wrong"), ORA7_LOGON_DENIED);
    EXPECT_EQ(a.Logon(path, "nobody", "secret"), ORA7_LOGON_DENIED);
    // A first logon to a missing file creates the database with that user.
    const std::string fresh = path + ".new";
    COra7TestSession b;
    ASSERT_EQ(b.Logon(fresh, "scott", "tiger"), 0);
    // The user name was given in lower case and is reported in upper case.
    EXPECT_EQ(b.One("SELECT USER FROM dual"), "SCOTT");
    EXPECT_EQ(b.One("SELECT BANNER FROM v$version WHERE banner LIKE 'Oracle%'"), "Oracle 8.1.7.0.0 - stand-in database");
}

TEST(Ora7Dictionary, NonDbaUserGets942OnDbaViews)
{
    const std::string path = COra7TestSession::NewDatabase();
    // The last argument, 0, creates a user without DBA rights, which the refused query on
    // sys.dba_users below depends on.
    ASSERT_EQ(ora7ctl_add_user(path.c_str(), "clerk", "pw", 0), 0);
    COra7TestSession clerk;
    ASSERT_EQ(clerk.Logon(path, "clerk", "pw"), 0);
    // A view the user may not read is reported like one that does not exist, with 942, and not as
    // a missing privilege.
    EXPECT_EQ(clerk.One("select username from sys.dba_users"), "ORA-942");
    EXPECT_EQ(clerk.One("select count(*) from user_tables"), "0");
    EXPECT_EQ(clerk.One("select count(*) from all_synonyms where owner='PUBLIC' and synonym_name='USER_TABLES'"), "1");
}

// Every view and column the Oracle driver reads, on an 8.1 database; the 7.3
// profile lacks the optional columns, and the column probe sees it.
TEST(Ora7Dictionary, EveryViewTheDriverReadsAnswersWithItsColumns)
{
    // Pairs of a view and the select list to read from it. The list goes into the statement as it
    // stands, so it may hold expressions such as INITIAL_EXTENT/1024 or a DECODE as well as column
    // names.
    const char* const views[][2] = {
        {"USER_TABLES", "TABLE_NAME,TABLESPACE_NAME,CLUSTER_NAME,PCT_FREE,PCT_USED,INI_TRANS,MAX_TRANS,INITIAL_EXTENT/1024,NEXT_EXTENT/1024,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,FREELISTS,FREELIST_GROUPS,BACKED_UP,NUM_ROWS,BLOCKS,EMPTY_BLOCKS,AVG_SPACE,CHAIN_CNT,AVG_ROW_LEN,DEGREE,INSTANCES,CACHE,TABLE_LOCK,IOT_NAME,LOGGING,AVG_SPACE_FREELIST_BLOCKS,NUM_FREELIST_BLOCKS,SAMPLE_SIZE,LAST_ANALYZED,PARTITIONED,IOT_TYPE,TEMPORARY,SECONDARY,NESTED,BUFFER_POOL,ROW_MOVEMENT,GLOBAL_STATS,USER_STATS,DURATION,SKIP_CORRUPT,MONITORING"},
        {"USER_VIEWS", "VIEW_NAME,TYPE_TEXT,OID_TEXT,VIEW_TYPE_OWNER,VIEW_TYPE,TEXT"},
        {"USER_INDEXES", "INDEX_NAME,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME,INI_TRANS,MAX_TRANS,INITIAL_EXTENT/1024,NEXT_EXTENT/1024,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,FREELISTS,FREELIST_GROUPS,PCT_FREE,BLEVEL,LEAF_BLOCKS,DISTINCT_KEYS,AVG_LEAF_BLOCKS_PER_KEY,AVG_DATA_BLOCKS_PER_KEY,CLUSTERING_FACTOR,STATUS,INDEX_TYPE,COMPRESSION,PREFIX_LENGTH,PCT_THRESHOLD,INCLUDE_COLUMN,LOGGING,NUM_ROWS,SAMPLE_SIZE,LAST_ANALYZED,DEGREE,INSTANCES,PARTITIONED,TEMPORARY,GENERATED,SECONDARY,BUFFER_POOL,USER_STATS,DURATION,PCT_DIRECT_ACCESS,ITYP_OWNER,ITYP_NAME,PARAMETERS,GLOBAL_STATS,DOMIDX_STATUS,DOMIDX_OPSTATUS,FUNCIDX_STATUS"},
        {"USER_TRIGGERS", "TRIGGER_NAME,TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,REFERENCING_NAMES,WHEN_CLAUSE,STATUS,DESCRIPTION,BASE_OBJECT_TYPE,COLUMN_NAME,ACTION_TYPE,TRIGGER_BODY"},
        {"USER_SEQUENCES", "SEQUENCE_NAME,MIN_VALUE,MAX_VALUE,INCREMENT_BY,CYCLE_FLAG,ORDER_FLAG,CACHE_SIZE,LAST_NUMBER"},
        {"USER_CLUSTERS", "CLUSTER_NAME,TABLESPACE_NAME,PCT_FREE,PCT_USED,KEY_SIZE,INI_TRANS,MAX_TRANS,INITIAL_EXTENT/1024,NEXT_EXTENT/1024,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,FREELISTS,FREELIST_GROUPS,AVG_BLOCKS_PER_KEY,CLUSTER_TYPE,FUNCTION,HASHKEYS,DEGREE,INSTANCES,CACHE,BUFFER_POOL,SINGLE_TABLE"},
        {"USER_SYNONYMS", "SYNONYM_NAME,TABLE_OWNER,TABLE_NAME,DB_LINK"},
        {"USER_SNAPSHOTS", "NAME,TABLE_NAME,MASTER_VIEW,MASTER_OWNER,MASTER,MASTER_LINK,CAN_USE_LOG,UPDATABLE,LAST_REFRESH,ERROR,TYPE,NEXT,START_WITH,REFRESH_GROUP,UPDATE_TRIG,UPDATE_LOG,REFRESH_METHOD,FR_OPERATIONS,CR_OPERATIONS,MASTER_ROLLBACK_SEG,STATUS,REFRESH_MODE,PREBUILD,QUERY"},
        {"USER_SNAPSHOT_LOGS", "LOG_OWNER,MASTER,LOG_TABLE,LOG_TRIGGER,CURRENT_SNAPSHOTS,ROWIDS,PRIMARY_KEY,FILTER_COLUMNS,SNAPSHOT_ID"},
        {"USER_REFRESH", "ROWNER,RNAME,REFGROUP,IMPLICIT_DESTROY,JOB,NEXT_DATE,INTERVAL,BROKEN,PUSH_DEFERRED_RPC,REFRESH_AFTER_ERRORS,ROLLBACK_SEG,PURGE_OPTION,PARALLELISM,HEAP_SIZE"},
        {"USER_REFRESH_CHILDREN", "NAME,RNAME"},
        {"USER_DB_LINKS", "DB_LINK,USERNAME,HOST,CREATED"},
        {"USER_OBJECTS", "OBJECT_NAME,STATUS,OBJECT_TYPE"},
        {"USER_CONSTRAINTS", "CONSTRAINT_NAME,CONSTRAINT_TYPE,TABLE_NAME,SEARCH_CONDITION,R_OWNER,R_CONSTRAINT_NAME,DELETE_RULE,STATUS,DEFERRABLE,DEFERRED,VALIDATED,GENERATED,BAD,RELY,LAST_CHANGE"},
        {"USER_CONS_COLUMNS", "CONSTRAINT_NAME,COLUMN_NAME,POSITION"},
        {"ALL_CONS_COLUMNS", "OWNER,CONSTRAINT_NAME,TABLE_NAME,COLUMN_NAME,POSITION"},
        {"USER_IND_COLUMNS", "INDEX_NAME,COLUMN_NAME,COLUMN_POSITION"},
        {"USER_SOURCE", "NAME,TYPE,LINE,TEXT"},
        {"USER_TAB_COLUMNS", "TABLE_NAME,COLUMN_NAME,DATA_TYPE,DATA_LENGTH,NULLABLE,DATA_DEFAULT,DATA_PRECISION,DATA_SCALE,COLUMN_ID"},
        {"ALL_TAB_COLUMNS", "OWNER,TABLE_NAME,COLUMN_NAME,DATA_TYPE,DATA_LENGTH,NULLABLE,DATA_DEFAULT,DATA_PRECISION,DATA_SCALE,COLUMN_ID"},
        {"ALL_SYNONYMS", "OWNER,SYNONYM_NAME,TABLE_NAME"},
        {"ALL_ERRORS", "OWNER,NAME,TYPE,SEQUENCE,LINE,POSITION,TEXT"},
        {"ALL_DIRECTORIES", "OWNER,DIRECTORY_NAME,DIRECTORY_PATH"},
        {"DICTIONARY", "table_name,comments"},
        {"DICT_COLUMNS", "TABLE_NAME,COLUMN_NAME"},
        {"V$VERSION", "BANNER"},
        {"V$PARAMETER", "NUM,NAME,decode(type,1,'1:b',2,'2:s',3,'3:i',type),VALUE,ISDEFAULT,ISSES_MODIFIABLE,ISSYS_MODIFIABLE,ISMODIFIED,ISADJUSTED,DESCRIPTION"},
        {"V$SESSION", "SADDR,SID || '-' || SERIAL#,AUDSID,PADDR,USER#,USERNAME,COMMAND,TADDR,LOCKWAIT,STATUS,SERVER,SCHEMA#,SCHEMANAME,OSUSER,PROCESS,MACHINE,TERMINAL,PROGRAM,TYPE,SQL_ADDRESS,SQL_HASH_VALUE,MODULE,MODULE_HASH,ACTION,ACTION_HASH,CLIENT_INFO,FIXED_TABLE_SEQUENCE,ROW_WAIT_OBJ#,ROW_WAIT_FILE#,ROW_WAIT_BLOCK#,ROW_WAIT_ROW#,OWNERID,PREV_SQL_ADDR,PREV_HASH_VALUE,LOGON_TIME,LAST_CALL_ET,FAILOVER_TYPE,FAILOVER_METHOD,FAILED_OVER,RESOURCE_CONSUMER_GROUP,PDML_STATUS,PDDL_STATUS,PQ_STATUS"},
        {"V$CONTROLFILE", "STATUS,NAME"},
        {"V$LOG", "GROUP#,THREAD#,SEQUENCE#,BYTES/1024,MEMBERS,ARCHIVED,STATUS,FIRST_CHANGE#,FIRST_TIME"},
        {"V$LOGFILE", "MEMBER,GROUP#"},
        {"V$ARCHIVED_LOG", "RECID,STAMP,NAME,THREAD#,SEQUENCE#,RESETLOGS_CHANGE#,RESETLOGS_TIME,FIRST_CHANGE#,FIRST_TIME,NEXT_CHANGE#,NEXT_TIME,BLOCKS,BLOCK_SIZE,ARCHIVED,DELETED,COMPLETION_TIME"},
        {"PLAN_TABLE", "id,parent_id,position,operation,options,object_name,object_type,statement_id"},
        {"sys.DBA_DATA_FILES", "FILE_NAME,FILE_ID,TABLESPACE_NAME,BYTES/1024,BLOCKS,STATUS,RELATIVE_FNO,AUTOEXTENSIBLE,MAXBYTES,MAXBLOCKS,INCREMENT_BY,USER_BYTES,USER_BLOCKS"},
        {"sys.DBA_FREE_SPACE", "file_id,bytes,tablespace_name"},
        {"sys.DBA_ROLLBACK_SEGS", "SEGMENT_NAME,OWNER,TABLESPACE_NAME,SEGMENT_ID,FILE_ID,BLOCK_ID,INITIAL_EXTENT/1024,NEXT_EXTENT/1024,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,STATUS,INSTANCE_NUM,RELATIVE_FNO"},
        {"sys.DBA_TABLESPACES", "TABLESPACE_NAME,INITIAL_EXTENT/1024,NEXT_EXTENT/1024,MIN_EXTENTS,MAX_EXTENTS,PCT_INCREASE,STATUS,MIN_EXTLEN,CONTENTS,LOGGING,EXTENT_MANAGEMENT,ALLOCATION_TYPE,PLUGGED_IN"},
        {"sys.DBA_USERS", "USERNAME,USER_ID,PASSWORD,DEFAULT_TABLESPACE,TEMPORARY_TABLESPACE,CREATED,PROFILE,ACCOUNT_STATUS,LOCK_DATE,EXPIRY_DATE,INITIAL_RSRC_CONSUMER_GROUP,EXTERNAL_NAME"},
        {"sys.DBA_ROLES", "ROLE,PASSWORD_REQUIRED"},
        {"sys.DBA_ROLE_PRIVS", "granted_role,admin_option,default_role,grantee"},
        {"sys.DBA_SYS_PRIVS", "privilege,admin_option,grantee"},
        {"sys.DBA_TAB_PRIVS", "privilege,owner,table_name,grantable,grantor,grantee"},
        {"sys.DBA_RSRC_CONSUMER_GROUP_PRIVS", "granted_group,grant_option,initial_group,grantee"},
        {"sys.DBA_TS_QUOTAS", "tablespace_name,bytes,max_bytes,blocks,max_blocks,username"},
        {"sys.DBA_PROFILES", "profile,resource_name,limit"},
        {"sys.DBA_RSRC_CONSUMER_GROUPS", "consumer_group,cpu_method,comments,status,mandatory"},
        {"sys.DBA_RSRC_PLANS", "PLAN,NUM_PLAN_DIRECTIVES,CPU_METHOD,MAX_ACTIVE_SESS_TARGET_MTH,PARALLEL_DEGREE_LIMIT_MTH,COMMENTS,STATUS,MANDATORY"},
        {"sys.DBA_RSRC_PLAN_DIRECTIVES", "GROUP_OR_SUBPLAN,CPU_P1,CPU_P2,CPU_P3,CPU_P4,CPU_P5,CPU_P6,CPU_P7,CPU_P8,PARALLEL_DEGREE_LIMIT_P1,plan,type"},
    };
    const std::string path = COra7TestSession::NewDatabase("8.1");
    COra7TestSession s;
    ASSERT_EQ(s.Logon(path), 0);
    for (const auto& v : views) {
        const std::string sql = std::string("select ") + v[1] + " from " + v[0];
        std::vector<std::vector<std::string>> rows;
        // ORA7_NO_DATA means that the statement was parsed, described, executed and fetched to its
        // end. A view without rows passes too: the test is about names and columns, not content.
        // The view's name and the message identify the entry that failed.
        EXPECT_EQ(s.Query(sql, rows), ORA7_NO_DATA) << v[0] << ": " << s.Message(s.cda.ret_code);
    }
    // The optional columns exist on 8.1 only, and the dictionary says so.
    const std::string old = COra7TestSession::NewDatabase("7.3");
    COra7TestSession s73;
    ASSERT_EQ(s73.Logon(old), 0);
    // Asks the dictionary whether a column exists, without touching the column itself. The answer
    // is 1 or 0 and not an error, so it can be asked on both profiles.
    const char* probe = "select count(*) from all_tab_columns where owner='SYS' and table_name='USER_TABLES' and column_name='IOT_NAME'";
    EXPECT_EQ(s.One(probe), "1");
    EXPECT_EQ(s73.One(probe), "0");
    // Selecting the column must agree with the probe: where the dictionary counts 0, the parse
    // fails with 904.
    EXPECT_EQ(s73.One("select IOT_NAME from user_tables"), "ORA-904");
    EXPECT_EQ(s73.One("select count(*) from dict_columns where table_name='V$SESSION' and column_name='LOGON_TIME'"), "0");
    EXPECT_EQ(s.One("select count(*) from dict_columns where table_name='V$SESSION' and column_name='LOGON_TIME'"), "1");
    EXPECT_EQ(s73.One("select count(*) from dictionary where table_name='DICT_COLUMNS'"), "1");
}

// Creates and drops objects, and after each step reads the dictionary views that have to reflect
// it.
TEST_F(Ora7Test, DdlKeepsTheDictionaryCurrent)
{
    ASSERT_EQ(s.Run("CREATE UNIQUE INDEX EMP_NAME ON emp (ename, deptno)"), 0);
    // The quoted name holds a '#' and the column name ends in one, so both the parser and the
    // dictionary have to carry that character through.
    ASSERT_EQ(s.Run("CREATE TABLE \"A#B\" (X# NUMBER(10,2) NOT NULL, CONSTRAINT FK_D FOREIGN KEY (X#) REFERENCES dept(deptno))"), 0);
    EXPECT_EQ(Joined("select table_name from user_tables order by table_name"), "A#B;DEPT;EMP;");
    // 22 is the length Oracle reports for a NUMBER whatever its precision. The 10 and 2 come from
    // NUMBER(10,2), and N from NOT NULL.
    EXPECT_EQ(Joined("select column_name,data_type,data_length,data_precision,data_scale,nullable from user_tab_columns "
                     "where table_name='A#B'"),
              "X#,NUMBER,22,10,2,N;");
    // EMP has two unique indexes: the one created above and the one behind its primary key. The
    // setup gave that key no name, so the expected text looks up the generated one in
    // user_constraints, where it equals the index name. The generated name has to sort after
    // EMP_NAME.
    EXPECT_EQ(Joined("select index_name,uniqueness from user_indexes where table_name='EMP' order by index_name"),
              "EMP_NAME,UNIQUE;" + s.One("select constraint_name from user_constraints where table_name='EMP' and constraint_type='P'") + ",UNIQUE;");
    EXPECT_EQ(Joined("select column_name from user_ind_columns where index_name='EMP_NAME' order by column_position"), "ENAME;DEPTNO;");
    // The condition is used as a column and yields 1 for true. The referenced primary key of DEPT
    // has a generated name, so the test checks that there is one and not what it is.
    EXPECT_EQ(Joined("select constraint_type,r_constraint_name is not null from user_constraints where constraint_name='FK_D'"), "R,1;");
    ASSERT_EQ(s.Run("CREATE OR REPLACE VIEW v1 AS SELECT ename FROM emp"), 0);
    // The name is stored in upper case, while the text is the query after AS exactly as it was
    // written.
    EXPECT_EQ(Joined("select view_name, text from user_views"), "V1,SELECT ename FROM emp;");
    ASSERT_EQ(s.Run("DROP TABLE \"A#B\""), 0);
    EXPECT_EQ(s.One("select count(*) from user_tab_columns where table_name='A#B'"), "0");
    // Dropping the table must not take the view along.
    EXPECT_EQ(s.One("select count(*) from user_objects where object_type='VIEW'"), "1");
}

// Shift-JIS names: 表 and ソ end in a backslash, ネ in "l", which upper-casing made
// into キ.
TEST_F(Ora7Test, ShiftJisNamesWorkUnquoted)
{
    // The table name ends in 表 and a column begins with ネ, so creating the table already exercises
    // both troublesome bytes outside quotes.
    ASSERT_EQ(s.Run("CREATE TABLE 社員表 (名前 VARCHAR2(20), ネコ NUMBER)"), 0);
    // ソ stands inside a literal here, where its second byte must not be taken for an escape
    // character.
    ASSERT_EQ(s.Run("INSERT INTO 社員表 (名前, ネコ) VALUES ('ソフト', 1)"), 0);
    EXPECT_EQ(Joined("select 名前, ネコ from 社員表 where ネコ = 1"), "ソフト,1;");
    // The dictionary has to return the names unchanged, with no byte turned into upper case.
    EXPECT_EQ(Joined("select column_name from user_tab_columns where table_name='社員表' order by column_id"),
              "名前;ネコ;");
    // The database is discarded with the test anyway; this checks that DROP finds the name as
    // well.
    ASSERT_EQ(s.Run("DROP TABLE 社員表"), 0);
}

// Compile errors are scripted rather than found by compiling, so the test sets one up and then
// checks the error, the status and the stored source.
TEST_F(Ora7Test, StoredSourceWithScriptedCompileErrors)
{
    // Has to come before the CREATE that is to meet it. The name is given in upper case and
    // matches admin.p1 below.
    ora7ctl_add_compile_error("P1", "PROCEDURE", 2, 5, "PLS-00201: identifier 'X' must be declared");
    // Returns 0 despite the scripted error, as Oracle stores a procedure that does not compile.
    // The failure shows in all_errors and in the INVALID status.
    ASSERT_EQ(s.Run("CREATE OR REPLACE PROCEDURE admin.p1 IS\nBEGIN\n  x;\nEND;"), 0);
    EXPECT_EQ(s.cda.func_code, ORA7_FC_CREATE_PROCEDURE);
    EXPECT_EQ(Joined("select line,position,text from all_errors where owner='ADMIN' and name='P1' and type='PROCEDURE' order by sequence"),
              "2,5,PLS-00201: identifier 'X' must be declared;");
    EXPECT_EQ(Joined("select status from user_objects where object_name='P1'"), "INVALID;");
    // The source starts after CREATE OR REPLACE and is split into one row per line. Each row but
    // the last keeps its line feed, and Joined adds a semicolon after every row, so the last line,
    // "END;", comes out as "END;;".
    EXPECT_EQ(Joined("select text from user_source where name='P1' and type='PROCEDURE' order by line"),
              "PROCEDURE admin.p1 IS\n;BEGIN\n;  x;\n;END;;");
    // Compiled again without a scripted error it is valid.
    ASSERT_EQ(s.Run("CREATE OR REPLACE PROCEDURE p1 IS BEGIN NULL; END;"), 0);
    EXPECT_EQ(s.One("select count(*) from all_errors where name='P1'"), "0");
}

// Writes lines in one block and fetches them one at a time through output binds, the way a client
// reads DBMS_OUTPUT.
TEST_F(Ora7Test, DbmsOutputLinesComeBackThroughGetLine)
{
    // Comes first because DBMS_OUTPUT discards lines that are put while it is disabled.
    ASSERT_EQ(s.Run("BEGIN sys.dbms_output.enable(10000000); END;"), 0);
    ASSERT_EQ(s.Run("BEGIN DBMS_OUTPUT.PUT_LINE('one'); DBMS_OUTPUT.PUT_LINE('t' || 'wo'); END;"), 0);
    std::vector<std::string> lines;
    for (;;) {
        ASSERT_EQ(oparse(&s.cda, "BEGIN SYS.DBMS_OUTPUT.GET_LINE(:LINE,:STAT); END;", -1, 0, 2), 0);
        // Four bytes hold "one" or "two" with the closing NUL and nothing longer. The buffer and
        // stat are local to the loop body, so the statement is parsed and bound again in each
        // round.
        char line[4] = {};
        int32_t stat = -1;
        ASSERT_EQ(obndrv(&s.cda, ":LINE", -1, line, sizeof line, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1), 0);
        ASSERT_EQ(obndrv(&s.cda, ":STAT", -1, &stat, 4, ORA7_EXT_INTEGER, -1, nullptr, nullptr, -1, -1), 0);
        ASSERT_EQ(oexec(&s.cda), 0);
        // GET_LINE sets the status to 0 when it returned a line. Starting from -1 also ends the
        // loop if the call left stat unwritten.
        if (stat != 0) {
            break;
        }
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    // A line longer than the buffer is a value error, not a cut line.
    ASSERT_EQ(s.Run("BEGIN DBMS_OUTPUT.PUT_LINE('four'); END;"), 0);
    ASSERT_EQ(oparse(&s.cda, "BEGIN SYS.DBMS_OUTPUT.GET_LINE(:LINE,:STAT); END;", -1, 0, 2), 0);
    char line[4];
    int32_t stat = -1;
    obndrv(&s.cda, ":LINE", -1, line, sizeof line, ORA7_EXT_STRING, -1, nullptr, nullptr, -1, -1);
    obndrv(&s.cda, ":STAT", -1, &stat, 4, ORA7_EXT_INTEGER, -1, nullptr, nullptr, -1, -1);
    // "four" needs five bytes with its NUL, and the buffer has four. Unlike the fetch in
    // ReturnCodes, which cuts "Allen" to "All", an output bind fails as a whole.
    EXPECT_EQ(oexec(&s.cda), ORA7_VALUE_ERROR);
    EXPECT_EQ(oparse(&s.cda, "BEGIN DBMS_PIPE.SEND('x'); END;", -1, 0, 2), 6550);
}

TEST_F(Ora7Test, ScriptedFaultFiresOnceWhereScriptedAndCallsAreLogged)
{
    // Drops the calls made by the setup, so that the log read at the end starts with this test.
    ora7ctl_clear_log();
    // Fails the second oexec whose statement contains "from dept", with code 1555, the given text
    // and no delay. The pattern matches "FROM dept", so case does not matter.
    ora7ctl_add_fault("oexec", "from dept", 2, 1555, "snapshot too old", 0);
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM emp"), "3");  // no match
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM dept"), "2"); // first match
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM dept"), "ORA-1555");
    // The scripted text replaces the message for this code, and the padded code and the line feed
    // are added around it.
    EXPECT_EQ(s.Message(1555), "ORA-01555: snapshot too old\n");
    EXPECT_EQ(s.One("SELECT COUNT(*) FROM dept"), "2"); // once only
    char log[4096];
    ora7ctl_call_log(log, sizeof log);
    // A log entry is the name of the call, a blank, the statement as it was passed and a line
    // feed. Searching with the line feed makes sure that the entry ends there.
    EXPECT_NE(std::string(log).find("oexec SELECT COUNT(*) FROM dept\n"), std::string::npos);
}

} // namespace

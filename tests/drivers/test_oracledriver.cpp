// COracleDriver against the stand-in call library (standins/ora7) on a fresh
// database of its own per test; the library's call log stands for the server's.
#include "drivers/bindprompt.h"
#include "drivers/consolesink.h"
#include "drivers/oracle/oracledriver.h"
#include "standins/ora7/ora7control.h"
#include "drivers/test_oraclesupport.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Plays the user at the bind prompt. It records the text it was asked with and replies from a
// field, so a test sets answer before Execute and reads prompts after it.
class CScriptedPrompt : public CBindPrompt {
public:
    bool AskValue(const std::string& prompt, std::string& value) override
    {
        prompts.push_back(prompt);
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    std::vector<std::string> prompts;
    // Null plays the user cancelling, which Execute returns as DBRES_CANCELLED. An empty string is
    // a real answer and is bound as NULL. The pointer is not owned, so the text must outlive the
    // prompt.
    const char* answer = "";
};

// Gathers what the driver writes to its console. The lock covers appends, which may come from the
// thread running Execute. Tests read and clear text without it, so they do that only while no
// statement is running.
class CCollectedConsole : public CConsoleSink {
public:
    void AppendConsole(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The parameter hides the member of the same name, hence this->.
        this->text += text;
    }
    std::mutex mutex;
    std::string text;
};

using oratest::CallLog;
using oratest::Count;
using oratest::NewDatabase;

class OracleDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The control functions take no session handle, so faults and compile errors added by a
        // test are not tied to its driver. The reset comes before the new database is made.
        ora7ctl_reset();
        path = NewDatabase();
        driver.SetBindPrompt(&prompt);
        ASSERT_TRUE(driver.LoadClientLibrary());
        ASSERT_TRUE(driver.Connect("admin", "secret", path.c_str())) << Error();
        driver.SetConsoleWindow(&console);
        ASSERT_EQ(Run("CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), HIRED DATE, NOTE LONG)"),
                  DBRES_OK);
        // One date has no time of day and the other has one, to reach both date formats. The
        // doubled quote stores a single one: O'NEIL.
        ASSERT_EQ(Run("INSERT INTO EMP VALUES (1,'SMITH',TO_DATE('2020/01/02','YYYY/MM/DD'),NULL)"), DBRES_OK);
        ASSERT_EQ(Run("INSERT INTO EMP VALUES (2,'O''NEIL',TO_DATE('2021/11/30 08:05:09','YYYY/MM/DD HH24:MI:SS'),NULL)"),
                  DBRES_OK);
        // Committed, so that these two rows survive the rollbacks the tests make; later counts of
        // 2 rest on this.
        ASSERT_EQ(driver.Commit(), DBRES_OK);
        console.text.clear();
    }
    // The console is declared after the driver and so destroyed before it. Detaching it here
    // leaves the driver no pointer to a dead object.
    void TearDown() override { driver.SetConsoleWindow(nullptr); }
    std::string Error()
    {
        std::string e;
        driver.GetErrorMessage(e);
        return e;
    }
    // Reports only DBRES_ERROR itself; other codes, such as a cancel, go back to the caller to
    // compare. Tests that expect an error call Execute directly, since this would record it as a
    // failure.
    int Run(const std::string& sql)
    {
        driver.SetSQL(sql.c_str());
        const int rc = driver.Execute();
        EXPECT_NE(rc, DBRES_ERROR) << sql << ": " << Error();
        return rc;
    }
    // Every row of the current result, columns joined by ",", rows by ";".
    std::string Rows()
    {
        // Reads the current row before fetching, so it relies on Execute having placed the driver
        // on the first row. It uses the result up. A NULL gives empty text: a last column that is
        // NULL ends the row as ",;".
        std::string out;
        while (!driver.IsEOF()) {
            for (int c = 0; c < driver.GetColumnCount(); ++c) {
                std::string v;
                driver.GetValue(c, v);
                out += (c ? "," : "") + v;
            }
            out += ";";
            // A failed fetch ends the loop too, and shows as missing rows in the comparison.
            if (driver.FetchNext() != DBRES_OK)
                break;
        }
        return out;
    }

    std::string path;
    COracleDriver driver;
    CScriptedPrompt prompt;
    CCollectedConsole console;
};

TEST_F(OracleDriverTest, ConnectsWithBannerAndRefusesAWrongLogin)
{
    std::string v;
    driver.GetServerVersion(v);
    EXPECT_EQ(v, "Oracle 8.1.7.0.0 - stand-in database\r\nPL/SQL Release 8.1.7.0.0 - Production");
    driver.GetConnectionCaption(v);
    EXPECT_EQ(v, "接続文字列:" + path + " ﾕｰｻﾞ:admin");
    driver.GetConnectionKey(v);
    EXPECT_EQ(v, "oracle-" + path + "-admin");

    COracleDriver other;
    EXPECT_FALSE(other.Connect("admin", "wrong", path.c_str()));
    std::string e;
    other.GetErrorMessage(e);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(e.rfind("ORA-01017", 0), 0u) << e;
    // A logon failure with code 0 explains what usually causes it.
    ora7ctl_add_fault("olog", nullptr, 1, 0, nullptr, 0);
    // The fault serves one call: the Connect after this one, with the same login, succeeds.
    EXPECT_FALSE(other.Connect("admin", "secret", path.c_str()));
    other.GetErrorMessage(e);
    EXPECT_EQ(e.rfind("ｴﾗｰｺｰﾄﾞが0のｴﾗｰが発生しました。\n", 0), 0u);
    EXPECT_TRUE(other.Connect("admin", "secret", path.c_str()));
}

// FindBindNames is static and needs no connection. Names come back in upper case and once each, so
// ":v, :V, :w" gives V,W. Colons inside literals, comments and := are passed over, and the trigger
// flag leaves out :new and :old. Offsets count from 0: the lone colon follows 26 characters.
TEST(OracleBindNames, PlaceholdersOfAStatement)
{
    struct Case {
        const char* sql;
        bool trigger;
        const char* names; // joined by ","; "!n" for a bad colon at offset n
    } cases[] = {
        {"select * from t where a = :x and b = ':y'", false, "X"},
        {"select * from t -- :c\r\nwhere a = :A /* :b */", false, "A"},
        {"select :v, :V, :w from dual", false, "V,W"},
        {"begin x := 1; end;", false, ""},
        {"create trigger t before insert on e for each row begin :new.a := :old.a + :delta; end;", true, "DELTA"},
        {"select ソ:表 from dual", false, "表"},
        {"select * from t where a = :\r\n", false, "!26"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        std::vector<size_t> colons;
        size_t bad = 0;
        const bool ok = COracleDriver::FindBindNames(c.sql, c.trigger, names, colons, bad);
        std::string got;
        // Success and failure are folded into one string, so a single comparison also catches a
        // statement that fails where names were expected.
        if (!ok) {
            got = "!" + std::to_string(bad);
        } else {
            for (size_t i = 0; i < names.size(); ++i)
                got += (i ? "," : "") + names[i];
        }
        EXPECT_EQ(got, c.names) << c.sql;
    }
}

TEST_F(OracleDriverTest, BindVariablesArePromptedOnceEachAndCancelExecutesNothing)
{
    prompt.answer = "2";
    // The two spellings are one variable: a single prompt, whose answer 2 serves both places.
    driver.SetSQL("SELECT ename FROM emp WHERE empno = :no OR empno = :NO");
    ASSERT_EQ(driver.Execute(), DBRES_OK) << Error();
    EXPECT_EQ(prompt.prompts, (std::vector<std::string>{"「:NO」の値を入力して下さい。"}));
    EXPECT_EQ(Rows(), "O'NEIL;");

    // An empty answer is bound as NULL.
    prompt.answer = "";
    driver.SetSQL("SELECT COUNT(*) FROM emp WHERE :v IS NULL");
    ASSERT_EQ(driver.Execute(), DBRES_OK);
    EXPECT_EQ(Rows(), "2;");

    // Clears the earlier calls, so that an oexec found below could only come from the cancelled
    // DELETE.
    ora7ctl_clear_log();
    prompt.answer = nullptr;
    driver.SetSQL("DELETE FROM emp WHERE empno = :no");
    EXPECT_EQ(driver.Execute(), DBRES_CANCELLED);
    EXPECT_EQ(Count(CallLog(), "oexec"), 0) << CallLog();

    // A colon followed only by blanks, and the 256th name.
    driver.SetSQL("SELECT 1 FROM dual\r\nWHERE 1 = :  \r\n");
    EXPECT_EQ(driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(Error(), "\r\nホスト/バインド変数名が無効です。\r\n");
    // 18 characters of the first line, 2 for its CRLF and 10 for "WHERE 1 = " put the colon at 30.
    EXPECT_EQ(driver.GetErrorOffset(), 30); // the colon; the text's CRLF counts as it is
    std::string many = "SELECT 1 FROM dual WHERE 1 IN (";
    for (int i = 1; i <= 256; ++i)
        many += (i > 1 ? ",:b" : ":b") + std::to_string(i);
    many += ")";
    // The answer was null for the cancel above; left so, the first prompt would cancel before the
    // limit is reached.
    prompt.answer = "1";
    prompt.prompts.clear();
    driver.SetSQL(many.c_str());
    EXPECT_EQ(driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(Error(), "\r\nバインド変数の個数が多すぎる為、SQL文を実行することが出来ません。\r\n");
    // The 255 allowed names are asked for first; the 256th stops the statement without a prompt.
    EXPECT_EQ(prompt.prompts.size(), 255u);
}

TEST_F(OracleDriverTest, ValuesAreFormattedByType)
{
    ASSERT_EQ(Run("SELECT empno, ename, hired, note FROM emp ORDER BY empno"), DBRES_OK);
    EXPECT_EQ(Rows(), "1,SMITH,2020/01/02,;2,O'NEIL,2021/11/30 08:05:09,;");
    EXPECT_EQ(driver.GetStatementKind(), STMTKIND_ROWS);

    // 2048 is exactly two pieces of 1024, so neither piece is short and a third read returning 0
    // is needed to find the end.
    ASSERT_EQ(Run("UPDATE emp SET note = RPAD('x', 2048, 'y') WHERE empno = 1"), DBRES_OK);
    EXPECT_EQ(driver.GetStatementKind(), STMTKIND_DML);
    EXPECT_EQ(driver.GetRowCount(), 1);
    ASSERT_EQ(Run("SELECT note FROM emp WHERE empno = 1"), DBRES_OK);
    // Cleared after the row is fetched, so the reads counted below are those of GetValue.
    ora7ctl_clear_log();
    std::string note;
    driver.GetValue(0, note);
    EXPECT_EQ(note.size(), 2048u);
    EXPECT_EQ(note.substr(0, 3), "xyy");
    EXPECT_EQ(Count(CallLog(), "oflng"), 3); // 1024, 1024, 0
}

TEST_F(OracleDriverTest, DbmsOutputGoesToTheConsoleAndNeverFailsTheStatement)
{
    ASSERT_EQ(Run("BEGIN DBMS_OUTPUT.PUT_LINE('one'); DBMS_OUTPUT.PUT_LINE('two'); END;"), DBRES_OK);
    // Each line ends in CRLF and one blank line closes the block. A statement without output adds
    // nothing, not even the blank line.
    EXPECT_EQ(console.text, "one\r\ntwo\r\n\r\n");
    console.text.clear();
    ASSERT_EQ(Run("SELECT 1 FROM dual"), DBRES_OK);
    EXPECT_EQ(console.text, "");
    const std::string wide(300, 'w');
    ASSERT_EQ(Run("BEGIN DBMS_OUTPUT.PUT_LINE('" + wide + "'); END;"), DBRES_OK);
    EXPECT_EQ(console.text, wide + "\r\n\r\n");

    // A failure reading the output is reported in the console; the DML stands.
    console.text.clear();
    // The fault matches on GET_LINE, so the DELETE's own oexec goes through and only the reading
    // of the buffer fails.
    ora7ctl_add_fault("oexec", "GET_LINE", 1, 1001, "invalid cursor", 0);
    EXPECT_EQ(Run("DELETE FROM emp WHERE empno = 2"), DBRES_OK);
    EXPECT_EQ(console.text.rfind("\r\nDBMS_OUTPUTのバッファ内容を取得中にエラーが発生しました。\r\n", 0), 0u);
    // Reading the output runs calls of its own, which must not replace the row count of the
    // statement.
    EXPECT_EQ(driver.GetRowCount(), 1);
}

TEST_F(OracleDriverTest, CompileErrorsAreReportedForQualifiedAndUnqualifiedNames)
{
    // Registered in upper case while the statement says admin.p1, so the driver has to split off
    // the owner and fold the name. The CREATE itself still returns DBRES_OK.
    ora7ctl_add_compile_error("P1", "PROCEDURE", 3, 7, "PLS-00201: identifier 'Y' must be declared");
    ASSERT_EQ(Run("CREATE OR REPLACE PROCEDURE admin.p1 IS\nBEGIN\n  y;\nEND;"), DBRES_OK);
    EXPECT_EQ(console.text,
              "行:3 位置:7\r\nエラー内容:PLS-00201: identifier 'Y' must be declared\r\n\r\n"
              "警告: ストアドオブジェクトが作成されましたが、\r\nコンパイルエラーが発生しています。\r\n\r\n");
    console.text.clear();
    ora7ctl_add_compile_error("P'2", "FUNCTION", 1, 1, "PLS-00103: bad");
    ASSERT_EQ(Run("create function \"P'2\" return number is begin return 1; end;"), DBRES_OK);
    EXPECT_EQ(console.text, ""); // the quoted name is not read by the keyword search
    ora7ctl_add_compile_error("F2", "FUNCTION", 1, 1, "PLS-00103: bad");
    ASSERT_EQ(Run("create function f2 return number is begin return 1; end;"), DBRES_OK);
    EXPECT_NE(console.text.find("エラー内容:PLS-00103: bad"), std::string::npos);
    const std::string log = CallLog();
    // Owner, name and type go to the server as bind values, not as text within the query.
    EXPECT_NE(log.find("where owner=:1 and name=:2 and type=:3"), std::string::npos);
}

TEST_F(OracleDriverTest, CancelBreaksOffADelayedCallAndTheSessionStaysUsable)
{
    ora7ctl_add_fault("oexec", "COUNT", 1, 0, nullptr, 10000);
    driver.SetSQL("SELECT COUNT(*) FROM emp");
    // Cleared before the worker starts, or the wait below could be satisfied by an oexec of the
    // setup.
    ora7ctl_clear_log();
    int rc = -1;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] { rc = driver.Execute(); });
    // The library logs the call as it takes it, before the delay; a break from
    // then on ends the delay.
    const bool in_call = platform::WaitWithEvents([] { return CallLog().find("oexec ") != std::string::npos; }, 10000);
    // EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which ends
    // the process.
    EXPECT_TRUE(in_call) << CallLog();
    driver.CancelQuery();
    worker.join();
    const auto took = std::chrono::steady_clock::now() - start;
    // rc is written by the worker and is read only after the join.
    EXPECT_EQ(rc, DBRES_CANCELLED);
    EXPECT_LT(took, std::chrono::seconds(5)); // of a 10 s delay
    EXPECT_EQ(Run("SELECT COUNT(*) FROM emp"), DBRES_OK);
    EXPECT_EQ(Rows(), "2;");

    // With no call in progress no break is sent.
    ora7ctl_clear_log();
    driver.CancelQuery();
    EXPECT_EQ(Count(CallLog(), "obreak"), 0);
    EXPECT_EQ(Run("SELECT COUNT(*) FROM emp"), DBRES_OK);
}

TEST_F(OracleDriverTest, TransactionsAndDisconnectRollBack)
{
    ASSERT_EQ(Run("INSERT INTO emp(empno, ename) VALUES (3, 'NEW')"), DBRES_OK);
    ASSERT_EQ(driver.Rollback(), DBRES_OK);
    ASSERT_EQ(Run("SELECT COUNT(*) FROM emp"), DBRES_OK);
    EXPECT_EQ(Rows(), "2;");
    ASSERT_EQ(Run("INSERT INTO emp(empno, ename) VALUES (3, 'NEW')"), DBRES_OK);
    // The row is still uncommitted here. Reconnecting to the same file and counting 2 shows that
    // it was rolled back.
    driver.Disconnect();
    EXPECT_FALSE(driver.IsConnected());
    ASSERT_TRUE(driver.Connect("admin", "secret", path.c_str()));
    ASSERT_EQ(Run("SELECT COUNT(*) FROM emp"), DBRES_OK);
    EXPECT_EQ(Rows(), "2;");
}

TEST_F(OracleDriverTest, ParseErrorsCarryTheirPositionInTheEditorsText)
{
    driver.SetSQL("SELECT ename\nFROM emp\nWHERE nosuch = 1");
    EXPECT_EQ(driver.Execute(), DBRES_ERROR);
    // With bare line feeds, 13 + 9 characters of the first two lines and "WHERE " put nosuch at
    // 28.
    EXPECT_EQ(driver.GetErrorOffset(), 28 + 2); // two line feeds before it, counted as CRLF
    EXPECT_EQ(Error().rfind("ORA-00904", 0), 0u) << Error();
}

} // namespace

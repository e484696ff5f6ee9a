// CODBCDriver against unixODBC with three real drivers: psqlODBC (PostgreSQL test
// server), MariaDB ODBC (MariaDB test server) and SQLite ODBC (a file of the test).
#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "util/objkinds.h"
#include "drivers/odbc/odbccatalog.h"
#include "drivers/odbc/odbcdriver.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "connectionlossroads.h"
#include "driverrows.h"
#include "odbctestsources.h"
#include "privateserver.h"
#include "recordingsinks.h"

namespace {

// Runs each test once per data source, with the source's dialect read through GetParam(). A test
// connects m_driver itself, makes its tables through Create and leaves the dropping to TearDown,
// which goes through the same m_driver. A test that needs to see what was really stored opens a
// second CODBCDriver, because the first one also sees its own uncommitted work.
class OdbcDriverTest : public ::testing::TestWithParam<OdbcSource> {
protected:
    void SetUp() override
    {
        // The driver manager looks a data source up by name in these files, so they have to exist
        // before a test connects. A failure here is fatal and keeps the test body from running.
        ASSERT_TRUE(WriteOdbcSources(m_pg, m_maria));
        const std::string dsn = GetParam().dsn;
        // Tables named after the test: the servers are shared by parallel tests.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name carries its source after a slash:
        // "CancelStopsARunningStatement/pg" is cut to "CancelStopsARunningStatement". A name
        // without a slash stays whole, since find then gives npos.
        std::string name = info->name();
        name = name.substr(0, name.find('/'));
        // At most 42 characters come out, "o_" and 40 of the test's name, which leaves room for
        // the suffixes some tests add within PostgreSQL's 63-byte limit. Two tests whose names
        // agree in their first 40 characters would share a table.
        m_table = "o_" + name.substr(0, 40);
        // PostgreSQL folds unquoted names to lower case, so a name in lower case from the start
        // can be compared directly with what the catalogue lists.
        for (char& c : m_table)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    void TearDown() override
    {
        // The tables can only be dropped over a live connection, so a test that loses or closes
        // its own has to connect again before it ends. The result of the drop is not looked at;
        // Create clears away what was left behind.
        for (const std::string& t : m_tables)
            if (m_driver.IsConnected())
                Exec(m_driver, "DROP TABLE " + t);
    }

    std::string User() const
    {
        // The SQLite source has no login, so it falls through to an empty name here and to an
        // empty password below.
        const std::string dsn = GetParam().dsn;
        return dsn == "varnolt_pg" ? m_pg["user"] : dsn == "varnolt_maria" ? m_maria["user"] : "";
    }
    std::string Password() const
    {
        const std::string dsn = GetParam().dsn;
        return dsn == "varnolt_pg" ? m_pg["password"] : dsn == "varnolt_maria" ? m_maria["password"] : "";
    }
    bool Connect(CODBCDriver& driver)
    {
        // The library is loaded only the first time, so a test may call this again on the same
        // driver after a disconnect or a lost connection. False stands for a failed load as well
        // as a failed connect.
        if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
            return false;
        return driver.Connect(User().c_str(), Password().c_str(), GetParam().dsn);
    }
    static std::string ErrorOf(CDbDriver& driver)
    {
        std::string error;
        driver.GetErrorMessage(error);
        return error;
    }
    std::string Error() { return ErrorOf(m_driver); }
    // Only hands back the status and expects nothing, so it also serves statements that may fail,
    // such as a drop, and those that are meant to be cancelled on a worker thread.
    static int Exec(CDbDriver& driver, const std::string& sql)
    {
        driver.SetSQL(sql.c_str());
        return driver.Execute();
    }
    // Creates a table of this test (dropped again at its end).
    void Create(const std::string& name, const std::string& columns)
    {
        Exec(m_driver, "DROP TABLE " + name); // one left by an earlier run
        ASSERT_EQ(RunStatement(m_driver, "CREATE TABLE " + name + " (" + columns + ")"), DBRES_OK);
        // Noted only once the table exists, so TearDown does not try to drop one whose CREATE
        // failed.
        m_tables.push_back(name);
    }

    PgServer m_pg;
    PgServer m_maria;
    CODBCDriver m_driver;
    std::string m_table;
    std::vector<std::string> m_tables;
};

} // namespace

// The family decides how literals are written, so MariaDB has to land in MySQL's family to get its
// backslash rule. A name that holds none of the known ones falls to FAMILY_OTHER rather than
// failing.
TEST(OdbcDbmsFamily, ByTheFirstKnownNameInIt)
{
    EXPECT_EQ(CODBCDriver::FamilyOf("Oracle"), CODBCDriver::FAMILY_ORACLE);
    EXPECT_EQ(CODBCDriver::FamilyOf("Microsoft SQL Server"), CODBCDriver::FAMILY_SQLSERVER);
    EXPECT_EQ(CODBCDriver::FamilyOf("PostgreSQL"), CODBCDriver::FAMILY_POSTGRESQL);
    EXPECT_EQ(CODBCDriver::FamilyOf("MySQL"), CODBCDriver::FAMILY_MYSQL);
    EXPECT_EQ(CODBCDriver::FamilyOf("MariaDB"), CODBCDriver::FAMILY_MYSQL);
    EXPECT_EQ(CODBCDriver::FamilyOf("SQLite"), CODBCDriver::FAMILY_OTHER);
}

TEST_P(OdbcDriverTest, AFailedConnectThenAGoodOne)
{
    ASSERT_TRUE(m_driver.LoadClientLibrary()) << Error();
    const std::string dsn = GetParam().dsn;
    // SQLite has no login: a data source that does not exist fails instead.
    const std::string badDsn = GetParam().hasUser ? dsn : "varnolt_no_such_source";
    // With a login the wrong password is what fails; for SQLite the password plays no part and the
    // unknown source name does it. Either way the same driver object must be able to connect
    // afterwards.
    EXPECT_FALSE(m_driver.Connect(User().c_str(), "wrong", badDsn.c_str()));
    EXPECT_FALSE(Error().empty());
    EXPECT_FALSE(m_driver.IsConnected());
    ASSERT_TRUE(Connect(m_driver)) << Error();
    EXPECT_TRUE(m_driver.IsConnected());
    std::string server, version, caption;
    m_driver.GetServerName(server);
    m_driver.GetServerVersion(version);
    m_driver.GetConnectionCaption(caption);
    EXPECT_EQ(server, dsn);
    EXPECT_NE(version.find(" version "), std::string::npos) << version;
    // rfind with position 0 matches only at the start, so this is a prefix test. The caption is
    // compared just up to the user's label, because the user differs from source to source.
    EXPECT_EQ(caption.rfind("ﾃﾞｰﾀｿｰｽ:" + dsn + " ﾕｰｻﾞ:", 0), 0u) << caption;
    EXPECT_EQ(m_driver.GetDbKind(), DBKIND_ODBC);
    EXPECT_TRUE(m_driver.Disconnect());
    EXPECT_FALSE(m_driver.IsConnected());
    ASSERT_TRUE(Connect(m_driver)) << Error(); // the handles are ready again
}

// The second connection is the judge throughout: m_driver would see its own uncommitted rows and
// could not tell an open transaction from autocommit.
TEST_P(OdbcDriverTest, TransactionsAsASecondConnectionSeesThem)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    ASSERT_TRUE(m_driver.CanBeginTransaction());
    Create(m_table, "id INTEGER");
    CODBCDriver other;
    ASSERT_TRUE(Connect(other)) << ErrorOf(other);
    const std::string count = "SELECT COUNT(*) FROM " + m_table;

    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK) << Error();
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1)"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_DML);
    EXPECT_EQ(m_driver.GetRowCount(), 1);
    // The insert has counted one row on its own connection, yet the other still reads 0, so the
    // statement was not committed by itself.
    EXPECT_EQ(QueryRows(other, count), (Rows{{"0"}}));
    ASSERT_EQ(m_driver.Rollback(), DBRES_OK) << Error();
    EXPECT_EQ(QueryRows(other, count), (Rows{{"0"}}));

    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK) << Error();
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (2)"), DBRES_OK);
    ASSERT_EQ(m_driver.Commit(), DBRES_OK) << Error();
    // The count is 1 and not 2 because the row with id 1 was rolled back; only id 2 was committed.
    // The autocommitted id 3 then makes it 2.
    EXPECT_EQ(QueryRows(other, count), (Rows{{"1"}}));
    // Autocommit is back on: this one is seen at once.
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (3)"), DBRES_OK);
    EXPECT_EQ(QueryRows(other, count), (Rows{{"2"}}));
    other.Disconnect();
}

// Writes one full row and one nearly empty row, then reads both back as text. The column types
// come from the source's entry, while the expected texts are the same for all sources.
TEST_P(OdbcDriverTest, ValuesOfEachTypeAreReadWhole)
{
    const OdbcSource& s = GetParam();
    ASSERT_TRUE(Connect(m_driver)) << Error();
    std::string columns = std::string("id INTEGER, i ") + s.integer + ", r " + s.real + ", d " + s.dbl + ", dt "
        + s.date + ", ts " + s.timestamp + ", v " + s.varchar + ", t " + s.text + ", b " + s.binary;
    // PostgreSQL has no one-byte integer, so the column is left out of the table, the insert, the
    // select and the check alike. These places must stay in step, or the values shift against the
    // columns.
    if (s.tinyint)
        columns += std::string(", ti ") + s.tinyint;
    Create(m_table, columns);
    // The long values show up any cut at a buffer's end: 300 characters fit the VARCHAR(400)
    // columns, and 4000 times 10 digits make a text of 40000.
    const std::string v300(300, 'v');
    std::string t40000;
    for (int i = 0; i < 4000; ++i)
        t40000 += "0123456789";
    const std::string ins = "INSERT INTO " + m_table + " (id, i, r, d, dt, ts, v, t, b" + (s.tinyint ? ", ti" : "")
        + ") VALUES ";
    ASSERT_EQ(RunStatement(m_driver, ins + "(1, NULL, 1.5, 0.1, '2024-01-31', '2024-01-31 12:34:56', '" + v300 + "', '"
                                         + t40000 + "', " + s.binaryNul + (s.tinyint ? ", -1" : "") + ")"),
              DBRES_OK);
    // The second row holds a real 0 in the column where the first holds NULL, so the two can be
    // told apart below: NULL is read as an empty text and zero as "0".
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " (id, i) VALUES (2, 0)"), DBRES_OK);
    const Rows rows = QueryRows(m_driver, "SELECT i, r, d, dt, ts, v, t, b" + std::string(s.tinyint ? ", ti" : "")
                                             + " FROM " + m_table + " ORDER BY id");
    ASSERT_EQ(rows.size(), 2u) << Error();
    // The select leaves id out, so index 0 is i, 1 is r, and so on to b at 7 and, where it exists,
    // ti at 8.
    const std::vector<std::string>& r = rows[0];
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(r[1], "1.5");
    EXPECT_EQ(r[2], "0.1");
    EXPECT_EQ(r[3], "2024-01-31");
    // Only the 19 characters of "2024-01-31 12:34:56" are compared; a source may add a fraction of
    // a second after them.
    EXPECT_EQ(r[4].substr(0, 19), "2024-01-31 12:34:56");
    EXPECT_EQ(r[5], v300);
    // The length is compared first so that a cut text shows up as a plain number beside the long
    // dump of the next check.
    EXPECT_EQ(r[6].size(), t40000.size());
    EXPECT_EQ(r[6], t40000);
    // The length 3 has to be given: built from the literal alone, the string would end at the zero
    // byte and hold just "a".
    EXPECT_EQ(r[7], std::string("a\0b", 3));
    if (s.tinyint) {
        // The column is signed; the same byte read as unsigned would come out as 255.
        EXPECT_EQ(r[8], "-1");
    }
}

TEST_P(OdbcDriverTest, StatementKindsAndAnEmptyResult)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    Create(m_table, "id INTEGER");
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1)"), DBRES_OK);
    ASSERT_EQ(RunStatement(m_driver, " UPDATE " + m_table + " SET id = 2"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER); // a leading blank
    // The keyword is recognised in lower case too. No row has id 7, so the count must be 0 and
    // must not keep the 1 of the UPDATE before it.
    ASSERT_EQ(RunStatement(m_driver, "update " + m_table + " SET id = 3 WHERE id = 7"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_DML);
    EXPECT_EQ(m_driver.GetRowCount(), 0);
    ASSERT_EQ(RunStatement(m_driver, "SELECT id FROM " + m_table + " WHERE id = 9"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_ROWS);
    // A SELECT without rows is still of the rows kind; it stands at its end at once, before any
    // fetch.
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(m_driver.GetRowCount(), 0);
    m_driver.SetSQL("SELECT * FROM o_no_such_table");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    // The message opens with the error code's label, and the SQL state follows on a line of its
    // own after CR LF. The code itself differs by source, so only the labels are compared.
    EXPECT_EQ(Error().rfind("ｴﾗｰｺｰﾄﾞ：", 0), 0u) << Error();
    EXPECT_NE(Error().find("\r\nSQLｽﾃｰﾀｽ："), std::string::npos) << Error();
}

TEST_P(OdbcDriverTest, AnErrorTextKeepsItsShiftJisBytesInAUtf8Locale)
{
    // Only psqlODBC hands the server's text over as it is: MariaDB ODBC records no
    // diagnostic at all for such a message, SQLite ODBC re-encodes its own texts.
    if (std::string(GetParam().dsn) != "varnolt_pg")
        return;
    // The program runs in the desktop's locale, a UTF-8 one; the text must not be
    // re-encoded for it on the way out of the driver manager.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The previous locale's name was copied into a string because a later setlocale call may
    // overwrite the text its pointer refers to. The locale belongs to the whole process, so it is
    // put back right after the statement, before the result is checked.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ASSERT_TRUE(Connect(m_driver)) << Error();
    const std::string name = "o_存在表"; // 表 ends in 0x5C
    m_driver.SetSQL(("SELECT * FROM \"" + name + "\"").c_str());
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_NE(Error().find(name), std::string::npos) << Error();
}

TEST_P(OdbcDriverTest, CancelStopsARunningStatement)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    int status = -1;
    // Execute blocks until the statement ends, so it runs on a worker while this thread cancels
    // it.
    std::thread worker([&] { status = Exec(m_driver, GetParam().sleep30); });
    ASSERT_TRUE(platform::WaitWithEvents([&] { return m_driver.IsBusy(); }, 10000));
    // Busy tells only that the driver has started; the short pause lets the statement get under
    // way, so that the cancel meets a running one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_driver.CancelQuery());
    // This measures the CancelQuery call alone, without the join. It has to return well before the
    // 30 s statement would have ended by itself.
    const auto took = std::chrono::steady_clock::now() - start;
    worker.join();
    // status is a plain int written by the worker; it may be read here only because join has
    // already ended that thread.
    EXPECT_EQ(status, DBRES_CANCELLED) << Error();
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(QueryRows(m_driver, "SELECT 4"), (Rows{{"4"}}));
}

// Only the end of the connection counts as its loss: a statement's own error and a
// cancel leave the driver connected, however the source answers the question whether
// the connection is dead.
TEST_P(OdbcDriverTest, AStatementErrorOrACancelIsNoLoss)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    int lost = 0;
    m_driver.SetConnectionLostHandler([&lost] { ++lost; });
    // Two kinds of statement error are tried, a missing table and a misspelt keyword. Neither may
    // call the handler, which the zero count at the end shows for them and the cancel together.
    EXPECT_EQ(Exec(m_driver, "SELECT * FROM no_such_table_here"), DBRES_ERROR);
    EXPECT_EQ(Exec(m_driver, "SELEKT 1"), DBRES_ERROR);
    int status = -1;
    std::thread worker([&] { status = Exec(m_driver, GetParam().sleep30); });
    ASSERT_TRUE(platform::WaitWithEvents([&] { return m_driver.IsBusy(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(m_driver.CancelQuery());
    worker.join();
    EXPECT_EQ(status, DBRES_CANCELLED) << Error();
    EXPECT_TRUE(m_driver.IsConnected());
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(QueryRows(m_driver, "SELECT 4"), (Rows{{"4"}}));
}

TEST_P(OdbcDriverTest, CatalogueListsSheetsColumnsAndIndexesOfOneTable)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    // The two names differ in one place, "_1" against "x1". In the name patterns of ODBC's
    // catalogue calls an underscore stands for any one character, so asking for
    // o_cataloguelistsshee_1 unescaped would also match o_cataloguelistssheex1 and bring in its
    // column z.
    const std::string t1 = m_table.substr(0, 20) + "_1";
    const std::string tx1 = m_table.substr(0, 20) + "x1";
    Create(t1, "a INTEGER NOT NULL, b INTEGER, c VARCHAR(10)");
    Create(tx1, "z INTEGER");
    ASSERT_EQ(RunStatement(m_driver, "CREATE INDEX " + t1 + "_ab ON " + t1 + " (a, b)"), DBRES_OK);

    m_driver.RewindObjectKinds();
    int kind = -2, kinds = 0;
    while (m_driver.NextObjectKind(kind) == DBRES_OK)
        ++kinds;
    EXPECT_EQ(kinds, 5);

    m_driver.SelectObjectKind(OBJKIND_TABLE);
    std::string name, listed;
    while (m_driver.NextObjectName(name) == DBRES_OK) {
        std::string owner, object;
        // A listed name may carry its owner, so it is split for the comparison, but the whole
        // listed form is kept: that is what SelectObject is given below.
        COdbcCatalog::SplitName(name, owner, object);
        if (object == t1)
            listed = name;
    }
    ASSERT_FALSE(listed.empty()) << Error();

    m_driver.SelectObject(listed.c_str());
    CDbPropertyList list;
    ASSERT_EQ(m_driver.GetObjectProperties(list), DBRES_OK) << Error();
    ASSERT_EQ(list.m_count, 5);
    EXPECT_EQ(list.m_label[0], "ﾃｰﾌﾞﾙ名");
    EXPECT_EQ(list.m_value[0], t1);
    EXPECT_EQ(list.m_label[3], "ﾃｰﾌﾞﾙﾀｲﾌﾟ");
    EXPECT_EQ(list.m_value[3], "TABLE");

    CDbColumnDef col;
    std::vector<std::string> columns;
    while (m_driver.NextColumnDefinition(col) == DBRES_OK) {
        columns.push_back(col.m_name);
        if (col.m_name == "a") {
            EXPECT_EQ(col.m_not_null, "NOT NULL");
        }
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"a", "b", "c"})); // not tx1's z

    CDbIndexDef index;
    // Collected by name because the order of the indexes is not fixed and a source may list
    // others. The columns come in index order, each closed by a newline, so (a, b) gives "a\nb\n".
    std::map<std::string, std::string> indexes;
    while (m_driver.NextIndexDefinition(index) == DBRES_OK)
        indexes[index.m_name] = index.m_columns;
    EXPECT_EQ(indexes[t1 + "_ab"], "a\nb\n");

    m_driver.SelectObjectKind(OBJKIND_SERVER);
    ASSERT_EQ(m_driver.GetObjectProperties(list), DBRES_OK);
    EXPECT_EQ(list.m_count, 5);
    EXPECT_EQ(list.m_value[0], GetParam().dsn);
}

// ---- result editing ---------------------------------------------------------------

TEST(OdbcLiterals, ByTheFamilyAndTheColumn)
{
    // No connection is needed, as Literal works from the family and the column description alone.
    // text keeps the defaults, which the cases below expect to give a quoted literal; each other
    // description changes only what sets it apart.
    CODBCColumnDesc text, number, date, varbinary, image, binary;
    number.quoted = false;
    date.datetime = true;
    varbinary.binary = true;
    varbinary.type = SQL_VARBINARY;
    image.binary = true;
    image.type = SQL_LONGVARBINARY;
    binary.binary = true;
    binary.type = SQL_BINARY;
    struct Case {
        int family;
        // A reference, so the descriptions above must live as long as the table of cases.
        const CODBCColumnDesc& desc;
        const char* value;
        const char* literal;
    };
    const int oracle = CODBCDriver::FAMILY_ORACLE, server = CODBCDriver::FAMILY_SQLSERVER;
    const int mysql = CODBCDriver::FAMILY_MYSQL, pg = CODBCDriver::FAMILY_POSTGRESQL;
    // For Oracle the mask follows the shape of the value: "03/04/17" has separators and a
    // two-digit year and gives YY/MM/DD, while "20030417" gives YYYYMMDD. The binary type matters
    // for SQL Server only, where it picks the CONVERT target; Oracle gets the same "ab" as a plain
    // quoted text.
    const Case cases[] = {
        {oracle, date, "2003-04-17 12:34:56", "TO_DATE('2003-04-17 12:34:56','YYYY-MM-DD HH24:MI:SS')"},
        {oracle, date, "03/04/17", "TO_DATE('03/04/17','YY/MM/DD')"},
        {oracle, date, "20030417", "TO_DATE('20030417','YYYYMMDD')"},
        {oracle, date, "030417", "TO_DATE('030417','YYMMDD')"},
        {pg, date, "2003-04-17", "'2003-04-17'"},
        {server, varbinary, "ab", "CONVERT(varbinary,'ab')"},
        {server, image, "ab", "CONVERT(image,'ab')"},
        {server, binary, "ab", "CONVERT(binary,'ab')"},
        {oracle, varbinary, "ab", "'ab'"},
        {pg, text, "O'Brien", "'O''Brien'"},
        {pg, text, "C:\\new", "'C:\\new'"},
        {mysql, text, "C:\\new", "'C:\\\\new'"},
        {mysql, text, "ソn", "'ソn'"}, // the trail byte 0x5C stays single
        {pg, number, "-1.5", "-1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CODBCDriver::Literal(c.family, c.desc, c.value), c.literal) << c.value;
}

namespace {

// Reads what a write left on the source through a connection of its own.
Rows Check(CODBCDriver& other, const std::string& sql)
{
    return QueryRows(other, sql);
}

} // namespace

TEST_P(OdbcDriverTest, EditableWhenEveryColumnComesFromTheTableAfterFrom)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    const std::string t = m_table.substr(0, 30);
    const std::string u = t + "_u";
    Create(t, "id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER");
    Create(u, "id INTEGER PRIMARY KEY, name VARCHAR(20)");
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + t + " VALUES (1, 'a', 1)"), DBRES_OK);
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + u + " VALUES (1, 'b')"), DBRES_OK);
    struct Case {
        std::string sql;
        bool editable;
    };
    // In the join case both columns do come from one table, but from the second one named; the
    // table taken for editing is the first after FROM, so the result is refused.
    const Case cases[] = {
        {"SELECT * FROM " + t, true},
        {"select id, name from " + t + " where id > 0", true},
        {"SELECT id, n + 1 FROM " + t, false},
        {"SELECT * FROM " + t + " -- note", false},
        {"SELECT " + u + ".id, " + u + ".name FROM " + t + ", " + u, false}, // not the table after FROM
        {"SELECT COUNT(*) FROM " + t, false},
    };
    for (const Case& c : cases) {
        FetchEditable(m_driver, c.sql);
        EXPECT_EQ(m_driver.IsEditable(), c.editable) << c.sql;
    }
    // The key is found by name and not by position: id stands second here. The next result leaves
    // it out, which keeps HasPrimaryKey true but leaves the rows without the value that would find
    // them.
    FetchEditable(m_driver, "SELECT name, id FROM " + t);
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    EXPECT_TRUE(m_driver.HasPrimaryKey());
    EXPECT_TRUE(m_driver.HasKeyColumnsInResult());
    FetchEditable(m_driver, "SELECT name FROM " + t);
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    EXPECT_TRUE(m_driver.HasPrimaryKey());
    EXPECT_FALSE(m_driver.HasKeyColumnsInResult());
    // An aliased column is written by its name in the table, where the driver tells
    // it; elsewhere the aliased key is not found and nothing is written.
    FetchEditable(m_driver, "SELECT id AS k, name AS shown FROM " + t);
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    // PostgreSQL and MariaDB trace k back to id, so the key is found; the SQLite source reports
    // only the alias, and the test ends there.
    ASSERT_EQ(m_driver.HasKeyColumnsInResult(), GetParam().baseNames);
    if (!GetParam().baseNames)
        return;
    // The values go in the order of the result, k and then shown. The UPDATE has to name the
    // table's column, since no column called shown exists there.
    GiveRow(m_driver, {"1", "renamed"});
    ASSERT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    EXPECT_EQ(QueryRows(m_driver, "SELECT name FROM " + t), (Rows{{"renamed"}}));
}

TEST_P(OdbcDriverTest, WriteBackByTheKeyNeedsExactlyOneRow)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    CODBCDriver other;
    ASSERT_TRUE(Connect(other)) << ErrorOf(other);
    Create(m_table, "id INTEGER PRIMARY KEY, v VARCHAR(20), d " + std::string(GetParam().dbl));
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1, 'a', 0.1), (2, 'b', 0.2), (3, 'c', NULL)"),
              DBRES_OK);
    FetchEditable(m_driver, "SELECT * FROM " + m_table + " ORDER BY id");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    ASSERT_TRUE(m_driver.HasKeyColumnsInResult());
    // The trace records the statements sent, which lets the test prove what was not sent as well
    // as what was.
    CRecordingTrace trace;
    m_driver.SetTraceWindow(&trace);
    m_driver.SetTraceEnabled(true);

    // Each text back byte for byte; the double column untouched is not rewritten.
    const char* const texts[] = {"O'Brien", "C:\\new", "ソn"};
    // The third value repeats what was fetched, 0.1, 0.2 and NULL as an empty text, so v is the
    // only change in each row.
    for (int r = 0; r < 3; ++r) {
        GiveRow(m_driver, {std::to_string(r + 1), texts[r], r == 0 ? "0.1" : r == 1 ? "0.2" : ""});
        ASSERT_EQ(m_driver.UpdateRow(r + 1), DBRES_OK) << texts[r] << ": " << Error();
    }
    EXPECT_EQ(Check(other, "SELECT v FROM " + m_table + " ORDER BY id"), (Rows{{"O'Brien"}, {"C:\\new"}, {"ソn"}}));
    // The number is missing from the whole trace, so the double was neither set again nor used to
    // find the row. Comparing a double by its text could miss the row.
    EXPECT_EQ(trace.Text().find("0.1"), std::string::npos) << trace.Text();

    // A number column takes numbers only: nothing is sent for "abc".
    GiveRow(m_driver, {"1", "O'Brien", "abc"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
    EXPECT_NE(Error().find("abc"), std::string::npos) << Error();
    EXPECT_EQ(trace.Text().find("abc"), std::string::npos);

    // The row was deleted meanwhile.
    ASSERT_EQ(RunStatement(other, "DELETE FROM " + m_table + " WHERE id = 2"), DBRES_OK);
    // v differs from the stored text, so an UPDATE is really sent; it matches no row, and that
    // counts as an error just as for the DELETE after it. Row 3 can still be deleted by its number
    // afterwards.
    GiveRow(m_driver, {"2", "x", "0.2"});
    EXPECT_EQ(m_driver.UpdateRow(2), DBRES_ERROR);
    EXPECT_EQ(m_driver.DeleteRow(2), DBRES_ERROR);
    EXPECT_EQ(m_driver.DeleteRow(3), DBRES_OK) << Error();
    EXPECT_EQ(Check(other, "SELECT id FROM " + m_table), (Rows{{"1"}}));
    m_driver.SetTraceEnabled(false);
    // The trace is a local, while m_driver belongs to the fixture and lives on into TearDown,
    // where it runs the drops. It must let go of the trace before the test returns.
    m_driver.SetTraceWindow(nullptr);
}

TEST_P(OdbcDriverTest, AWriteInsideTheUsersTransactionStaysPartOfIt)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    CODBCDriver other;
    ASSERT_TRUE(Connect(other)) << ErrorOf(other);
    Create(m_table, "id INTEGER PRIMARY KEY, n INTEGER");
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1, 1)"), DBRES_OK);
    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK) << Error();
    FetchEditable(m_driver, "SELECT * FROM " + m_table);
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    GiveRow(m_driver, {"1", "2"});
    ASSERT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    // The second change starts from the 2 written just before, still uncommitted. Had either write
    // committed, the other connection would read 2 or 3 after the rollback instead of 1.
    GiveRow(m_driver, {"1", "3"});
    ASSERT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    // Nothing of it was committed: the rollback takes it all back.
    ASSERT_EQ(m_driver.Rollback(), DBRES_OK) << Error();
    EXPECT_EQ(QueryRows(other, "SELECT n FROM " + m_table), (Rows{{"1"}}));
}

TEST_P(OdbcDriverTest, InsertNamesTheGivenColumnsOnly)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    CODBCDriver other;
    ASSERT_TRUE(Connect(other)) << ErrorOf(other);
    Create(m_table, "id INTEGER PRIMARY KEY, v VARCHAR(20) DEFAULT 'dflt', n INTEGER");
    FetchEditable(m_driver, "SELECT * FROM " + m_table);
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    // An empty cell means that the column is not named in the INSERT. With all three empty there
    // is nothing to name, so the insert is refused with a message of its own.
    GiveRow(m_driver, {"", "", ""});
    int row = 0;
    EXPECT_EQ(m_driver.InsertRow(&row), DBRES_ERROR);
    EXPECT_EQ(Error(), "全てのフィールドにNULLが指定されている為、INSERT処理を行う事が出来ません。");
    GiveRow(m_driver, {"1", "", "x"});
    EXPECT_EQ(m_driver.InsertRow(&row), DBRES_ERROR); // x is no number
    GiveRow(m_driver, {"1", "", "7"});
    ASSERT_EQ(m_driver.InsertRow(&row), DBRES_OK) << Error();
    // The two refused inserts left no row in the result, so the first good one becomes row 1.
    EXPECT_EQ(row, 1);
    GiveRow(m_driver, {"2", "O'Brien", ""});
    // With a null pointer the caller asks for no row number. Here n is left empty and has no
    // default, so it stays NULL, whereas v in the first row took 'dflt'.
    ASSERT_EQ(m_driver.InsertRow(nullptr), DBRES_OK) << Error();
    EXPECT_EQ(Check(other, "SELECT id, v, n FROM " + m_table + " ORDER BY id"),
              (Rows{{"1", "dflt", "7"}, {"2", "O'Brien", ""}}));
    // The new row is found again by its key.
    GiveRow(m_driver, {"1", "new", "7"});
    ASSERT_EQ(m_driver.UpdateRow(row), DBRES_OK) << Error();
    EXPECT_EQ(Check(other, "SELECT v FROM " + m_table + " WHERE id = 1"), (Rows{{"new"}}));
}

INSTANTIATE_TEST_SUITE_P(Sources, OdbcDriverTest, ::testing::ValuesIn(kOdbcSources),
                         [](const ::testing::TestParamInfo<OdbcSource>& info) {
                             // Cuts the 8 characters of "varnolt_", so the tests end in /pg,
                             // /maria and /sqlite.
                             return std::string(info.param.dsn).substr(8);
                         });

namespace {

// The two sources with a server whose session a second one can end.
class OdbcConnectionLossTest : public OdbcDriverTest {
protected:
    bool IsPg() const { return std::string(GetParam().dsn) == "varnolt_pg"; }
    std::string SessionId()
    {
        // This runs on m_driver and so replaces its current result; a test that needs an editable
        // result has to ask for the id first. If the query fails, "0" is returned.
        const Rows id = QueryRows(m_driver, IsPg() ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
        return id.size() == 1 && id[0].size() == 1 ? id[0][0] : "0";
    }
    void EndSession(const std::string& id)
    {
        // The session is ended from a connection of its own, so that m_driver learns of it only
        // through its next call or the one it is in.
        CODBCDriver killer;
        ASSERT_TRUE(Connect(killer)) << ErrorOf(killer);
        QueryRows(killer, IsPg() ? "SELECT pg_terminate_backend(" + id + ")" : "KILL CONNECTION " + id);
    }
};

} // namespace

// Whatever the session was doing when a second session ended it, the call that met
// the end fails, the driver counts as disconnected, the loss is told once, and a new
// connect works. Both drivers read a result whole at the statement.
TEST_P(OdbcConnectionLossTest, AnEndedSessionIsReportedLostOnceOnEveryRoadAndCanConnectAgain)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    Create(m_table, "id INTEGER PRIMARY KEY, v VARCHAR(20)");
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1, 'a'), (2, 'b')"), DBRES_OK);
    // Atomic, so that the handler may count on a different thread from the one that reads it.
    std::atomic<int> lost{0};
    m_driver.SetConnectionLostHandler([&lost] { ++lost; });
    // Both large queries give the 300000 rows stated after them: generate_series directly, MariaDB
    // as 1000 times 300 through its sequence tables.
    const LossRoadSql sql = {GetParam().sleep30, "",
                             IsPg() ? "SELECT a FROM generate_series(1, 300000) a"
                                    : "SELECT a.seq FROM seq_1_to_1000 a, seq_1_to_300 b",
                             300000, "SELECT id, v FROM " + m_table + " ORDER BY id", true};
    for (const LossRoad& road : LossRoads(sql)) {
        SCOPED_TRACE(road.name);
        lost = 0;
        // Each road begins on the new session made at the end of the one before, so the id has to
        // be read again every time.
        const std::string id = SessionId();
        ExpectLostOnce(m_driver, road.run(m_driver, [&] { EndSession(id); }), lost);

        ASSERT_TRUE(Connect(m_driver)) << Error();
        EXPECT_EQ(QueryRows(m_driver, "SELECT v FROM " + m_table + " WHERE id = 1"), (Rows{{"a"}}));
        // Still 1 after the new connect and a query: neither of them may report the old loss a
        // second time.
        EXPECT_EQ(lost.load(), 1);
    }
    m_driver.Disconnect();
    EXPECT_EQ(lost.load(), 1); // a disconnect of our own is no loss
    ASSERT_TRUE(Connect(m_driver)) << Error(); // for the fixture's clean-up
}

// The grid keeps the rows a failed apply did not write; connected again to the same
// data source and login (a first try may fail), the result is still editable and a
// second apply writes them. A connection elsewhere takes nothing up.
TEST_P(OdbcConnectionLossTest, TheLostSessionsEditsCanBeWrittenAfterConnectingAgainToTheSamePlace)
{
    ASSERT_TRUE(Connect(m_driver)) << Error();
    Create(m_table, "id INTEGER PRIMARY KEY, v VARCHAR(20)");
    ASSERT_EQ(RunStatement(m_driver, "INSERT INTO " + m_table + " VALUES (1, 'a'), (2, 'b')"), DBRES_OK);
    auto loseWithAnEdit = [&](const std::string& text) {
        // The id comes first because asking for it replaces the driver's result. The session is
        // then ended only after the key check, so the UPDATE is the call that meets the loss.
        const std::string id = SessionId();
        FetchEditable(m_driver, "SELECT id, v FROM " + m_table + " ORDER BY id");
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
        EndSession(id);
        GiveRow(m_driver, {"1", text});
        EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
        EXPECT_FALSE(m_driver.IsConnected());
    };
    loseWithAnEdit("changed");
    // A refused login in between must not throw away the kept result; the good connect after it
    // still takes the result up.
    EXPECT_FALSE(m_driver.Connect(User().c_str(), "wrong", GetParam().dsn));
    ASSERT_TRUE(Connect(m_driver)) << Error();
    WriteTheKeptEdits(m_driver);
    EXPECT_EQ(QueryRows(m_driver, "SELECT v FROM " + m_table + " ORDER BY id"), (Rows{{"changed"}, {"b2"}}));

    // Another data source is another place.
    loseWithAnEdit("again");
    // Index 2 is the SQLite source, which needs no login. Connecting there drops the kept result
    // for good, so going back to the first source does not make it editable again, and "again"
    // never reaches the table.
    ASSERT_TRUE(m_driver.Connect("", "", kOdbcSources[2].dsn)) << Error();
    EXPECT_FALSE(m_driver.IsEditable());
    ASSERT_TRUE(Connect(m_driver)) << Error(); // nothing is left to take up
    EXPECT_FALSE(m_driver.IsEditable());
    EXPECT_EQ(QueryRows(m_driver, "SELECT v FROM " + m_table + " ORDER BY id"), (Rows{{"changed"}, {"b2"}}));
}

// psqlODBC and MariaDB ODBC with their server stopped on every road: the loss is told
// once and a new connect fails with the driver's reason.
TEST(OdbcStoppedServer, IsReportedLostOnceOnEveryRoad)
{
    PgServer pg, maria;
    // This test has no fixture, so it writes the source files itself; the sections added below are
    // appended to them.
    ASSERT_TRUE(WriteOdbcSources(pg, maria));
    struct Kind {
        const char* script;
        const char* envFile;
        LossRoadSql sql;
        // The data source's lines after its name for the server's login file.
        std::function<std::string(const PgServer&)> source;
    };
    const Kind kinds[] = {
        {"pg_server.sh", "pg_server.env",
         {"SELECT pg_sleep(30)", "", "SELECT a FROM generate_series(1, 300000) a", 300000,
          "SELECT id, v FROM w ORDER BY id", true},
         [](const PgServer& s) {
             return "Driver=psqlODBC\nServername=" + s["host"] + "\nPort=" + s["port"] + "\nDatabase=" + s["db_utf8"];
         }},
        {"mariadb_server.sh", "mariadb_server.env",
         {"SELECT SLEEP(30)", "", "SELECT a.seq FROM seq_1_to_1000 a, seq_1_to_300 b", 300000,
          "SELECT id, v FROM w ORDER BY id", true},
         [](const PgServer& s) {
             return "Driver=MariaDB\nServer=localhost\nSocket=" + s["socket"] + "\nDatabase=" + s["db_utf8"] +
                    "\nCHARSET=cp932";
         }},
    };
    // One driver object goes through all servers and roads, so each round also shows that it
    // recovered from the stopped server before.
    CODBCDriver driver;
    ASSERT_TRUE(driver.LoadClientLibrary());
    std::atomic<int> lost{0};
    driver.SetConnectionLostHandler([&lost] { ++lost; });
    int serial = 0;
    for (const Kind& kind : kinds) {
        for (const LossRoad& road : LossRoads(kind.sql)) {
            SCOPED_TRACE(std::string(kind.script) + ": " + road.name);
            // The road stops the server, so it cannot be the shared one that other tests use. Each
            // road gets a fresh server, gone at the end of the round.
            CPrivateServer own(kind.script, kind.envFile);
            ASSERT_TRUE(own.Start());
            // A data source of a new name for each server: the driver manager keeps
            // what it read of a name.
            const std::string dsn = "varnolt_own" + std::to_string(++serial);
            // Opened for appending, so the sections already there stay. The stream is a temporary
            // and closes at the end of this statement, which puts the section on disk before the
            // connect looks for it.
            std::ofstream(std::getenv("ODBCINI"), std::ios::app)
                << "\n[" << dsn << "]\n" << kind.source(own.server) << "\n";
            const std::string user = own.server["user"], password = own.server["password"];
            std::string error;
            // The message is built only if the connect fails; the comma expression first fills
            // error and then yields it.
            ASSERT_TRUE(driver.Connect(user.c_str(), password.c_str(), dsn.c_str()))
                << (driver.GetErrorMessage(error), error);
            // The server is this test's own: a plain table serves.
            RunStatement(driver, "CREATE TABLE w (id int PRIMARY KEY, v varchar(10))");
            RunStatement(driver, "INSERT INTO w VALUES (1, 'a'), (2, 'b')");
            // Set back only after the connect and the table's creation, so that the count covers
            // this road alone.
            lost = 0;
            ExpectLostOnce(driver, road.run(driver, [&] { own.Stop(); }), lost);

            EXPECT_FALSE(driver.Connect(user.c_str(), password.c_str(), dsn.c_str()));
            driver.GetErrorMessage(error);
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(driver.IsConnected());
            // The failed connect is no second loss: the handler is called for a connection that
            // ended, not for one that never came about.
            EXPECT_EQ(lost.load(), 1);
        }
    }
}

// Takes the first two sources and leaves SQLite out, as it has no server session to end. This
// relies on the order of kOdbcSources.
INSTANTIATE_TEST_SUITE_P(Sources, OdbcConnectionLossTest, ::testing::ValuesIn(kOdbcSources, kOdbcSources + 2),
                         [](const ::testing::TestParamInfo<OdbcSource>& info) {
                             return std::string(info.param.dsn).substr(8);
                         });

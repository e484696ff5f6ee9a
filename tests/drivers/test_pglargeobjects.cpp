// Large objects of CPostgreSQLDriver against the test server, as the role the tests
// log in with, which is no superuser. The tests that create or count objects take
// one advisory lock, so that counts of the role's objects are theirs alone.
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/fileaccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "driverrows.h"
#include "pgtestserver.h"
#include "recordingsinks.h"

namespace {

// The driver's own message for a name that is no usable OID. Comparing the whole text tells this
// refusal from an error the server sent.
const char* const kBadOid = "不正なOIDが指定されています。";

class PgLargeObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadServer(m_server));
        ASSERT_TRUE(ConnectToPgServer(m_driver, m_server));
        // Waits here while another session holds the lock. It belongs to the session, so
        // PostgreSQL frees it when the connection ends, even after a test that failed halfway.
        ASSERT_EQ(Value("select pg_advisory_lock(724101)"), "");
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/varnolt-lobtest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        // A trace sink is a local of the test body and is already gone here, so the driver must
        // drop its pointer before it is used or destroyed.
        m_driver.SetTraceWindow(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::string Value(const std::string& sql)
    {
        const Rows rows = QueryRows(m_driver, sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    // A new object holding `hex` (bytes in hexadecimal), with the OID given (0: any).
    std::string NewObject(const std::string& hex, const std::string& oid = "0")
    {
        // Hexadecimal carries any byte through plain SQL text, NUL included. With 0 the server
        // picks a free OID; either way the result is the OID as text.
        return Value("select lo_from_bytea(" + oid + ", decode('" + hex + "', 'hex'))");
    }
    std::string Error()
    {
        std::string error;
        m_driver.GetErrorMessage(error);
        return error;
    }
    std::string OwnObjects()
    {
        return Value("select count(*) from pg_largeobject_metadata where lomowner = (select oid from pg_roles where rolname = current_user)");
    }
    static std::string ReadAll(const std::string& path)
    {
        std::string bytes;
        platform::ReadFileBytes(path, bytes);
        return bytes;
    }
    static void WriteAll(const std::string& path, const std::string& bytes)
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before the driver opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    PgServer m_server;
    CPostgreSQLDriver m_driver;
    std::string m_folder;
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char matters: where char is signed, a byte from 0x80 up would shift to a negative
    // index. 0x6f gives "6" and "f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TEST(PgLargeObjectName, DigitsOnlyWithinThirtyTwoBits)
{
    struct Case {
        const char* name;
        bool ok;
        unsigned oid;
    };
    // Accepted are 1 to 4294967295, with or without the xinv prefix. 4294967296 would wrap to 0 in
    // 32 bits, and 4000000000 is too large for a signed int, so both ends of the conversion are
    // covered.
    const Case cases[] = {
        {"123", true, 123},        {"xinv123", true, 123},     {"XINV123", true, 123},
        {"4000000000", true, 4000000000u}, {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},  {"-1", false, 0},           {"abc", false, 0},
        {"0", false, 0},           {"", false, 0},             {"xinv", false, 0},
        {"12a", false, 0},         {" 12", false, 0},          {"+12", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        unsigned oid = 0;
        EXPECT_EQ(CPostgreSQLDriver::ParseLargeObjectName(c.name, oid), c.ok) << (c.name ? c.name : "(null)");
        if (c.ok) {
            EXPECT_EQ(oid, c.oid) << c.name;
        }
    }
}

TEST_F(PgLargeObjectTest, BadNamesAreRefusedBeforeAnyStatement)
{
    CRecordingTrace trace;
    m_driver.SetTraceWindow(&trace);
    m_driver.SetTraceEnabled(true);
    const std::string target = m_folder + "/out";
    for (const char* name : {"-1", "abc", "4294967296", "xinv"}) {
        bool isText = false;
        EXPECT_EQ(m_driver.ExportLargeObject(name, target.c_str(), nullptr, isText), DBRES_ERROR) << name;
        EXPECT_EQ(Error(), kBadOid);
        EXPECT_EQ(m_driver.DeleteLargeObject(name), DBRES_ERROR) << name;
        EXPECT_EQ(Error(), kBadOid);
    }
    // Still empty after all eight calls: the names are refused in the driver, before even a BEGIN
    // is sent.
    EXPECT_EQ(trace.Text(), "");
    EXPECT_FALSE(platform::FileExists(target));
}

TEST_F(PgLargeObjectTest, ExportGivesTheBytesTextFlagAndProgress)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
        int range;
        int steps;
    };
    std::string big;
    for (int i = 0; i < 700 * 1024; ++i)
        big += char('a' + i % 26);
    // A check that looked only at the start of the data would still call this object text.
    big[600 * 1024] = '\0'; // beyond the first block
    // The range is the size in whole KB but at least 1, and there is one step for each KB begun:
    // 2500 bytes give the range 2 and three steps (1024, 1024 and 452), an empty object the range
    // 1 and none. The bytes with the NUL need their length given, or the string would end after
    // "ab".
    const Case cases[] = {
        {"empty", "", true, 1, 0},
        {"2500 bytes", std::string(2500, 'x'), true, 2, 3},
        {"a NUL byte", std::string("ab\0cd", 5), false, 1, 1},
        {"several blocks, NUL late", big, false, 700, 700},
    };
    for (const Case& c : cases) {
        const std::string oid = NewObject(Hex(c.bytes));
        ASSERT_FALSE(oid.empty()) << c.what;
        const std::string target = m_folder + "/" + oid;
        CRecordingProgress progress;
        // Starts as the opposite of the expected value, so an export that never sets the flag
        // fails.
        bool isText = !c.text;
        ASSERT_EQ(m_driver.ExportLargeObject(oid.c_str(), target.c_str(), &progress, isText), DBRES_OK)
            << c.what << ": " << Error();
        EXPECT_EQ(ReadAll(target), c.bytes) << c.what;
        EXPECT_EQ(isText, c.text) << c.what;
        EXPECT_EQ(progress.upper.load(), c.range) << c.what;
        EXPECT_EQ(progress.steps.load(), c.steps) << c.what;
        // The position ends at the full range whatever the number of steps, three for a range of 2
        // or none for a range of 1.
        EXPECT_EQ(progress.position.load(), c.range) << c.what;
        EXPECT_EQ(progress.step.load(), 1) << c.what;
        // Large objects are not tied to the session and would stay in the database after the test.
        Value("select lo_unlink(" + oid + ")");
    }
}

TEST_F(PgLargeObjectTest, OidsBeyondTwoToThe31AndTheOldNameForm)
{
    // An object left by an interrupted run would make the creation below fail, because this test
    // asks for a fixed OID.
    if (Value("select count(*) from pg_largeobject_metadata where oid = 4000000000") != "0")
        Value("select lo_unlink(4000000000)");
    ASSERT_EQ(NewObject("68656c6c6f", "4000000000"), "4000000000");
    for (const char* name : {"4000000000", "xinv4000000000"}) {
        const std::string target = m_folder + "/big";
        bool isText = false;
        ASSERT_EQ(m_driver.ExportLargeObject(name, target.c_str(), nullptr, isText), DBRES_OK) << Error();
        EXPECT_EQ(ReadAll(target), "hello");
        EXPECT_TRUE(isText);
    }
    EXPECT_EQ(m_driver.DeleteLargeObject("4000000000"), DBRES_OK) << Error();
    EXPECT_EQ(Value("select count(*) from pg_largeobject_metadata where oid = 4000000000"), "0");
}

TEST_F(PgLargeObjectTest, ImportStoresOneCommentAndDeleteRemovesBoth)
{
    // A quote and Japanese text in the name: the comment is a literal, never SQL.
    const std::string source = m_folder + "/日本's.bin";
    std::string bytes;
    // Since 7 is odd, i * 7 runs through all 256 byte values, NUL and high bytes included. The 7
    // bytes beyond 300 KB make one more, short step: 301 steps over a range of 300.
    for (int i = 0; i < 300 * 1024 + 7; ++i)
        bytes += char(i * 7);
    // The import gets source as it is, while this write goes through ToFsPath; both have to reach
    // the same file.
    WriteAll(platform::ToFsPath(source), bytes);

    std::string name;
    CRecordingProgress progress;
    ASSERT_EQ(m_driver.ImportLargeObject(source.c_str(), name, &progress), DBRES_OK) << Error();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(progress.upper.load(), 300);
    EXPECT_EQ(progress.steps.load(), 301);
    EXPECT_EQ(Value("select count(*) from pg_description where objoid = " + name), "1");
    EXPECT_EQ(Value("select obj_description(" + name + ", 'pg_largeobject')"), "日本's.bin");
    // Both sums are computed on the server, so the check does not depend on the driver's own
    // export.
    EXPECT_EQ(Value("select md5(lo_get(" + name + "))"), Value("select md5(decode('" + Hex(bytes) + "', 'hex'))"));

    EXPECT_EQ(m_driver.DeleteLargeObject(name.c_str()), DBRES_OK) << Error();
    EXPECT_EQ(Value("select count(*) from pg_largeobject_metadata where oid = " + name), "0");
    EXPECT_EQ(Value("select count(*) from pg_description where objoid = " + name), "0");
    // A second delete is the server's error, and the connection stays usable.
    EXPECT_EQ(m_driver.DeleteLargeObject(name.c_str()), DBRES_ERROR);
    EXPECT_NE(Error().find(name), std::string::npos) << Error();
    EXPECT_EQ(Value("select 1"), "1");
}

TEST_F(PgLargeObjectTest, AFailedImportLeavesNoObject)
{
    const std::string before = OwnObjects();
    // A failed import must leave the caller's string alone, so nobody takes a leftover for the
    // name of a new object.
    std::string name = "unchanged";
    EXPECT_EQ(m_driver.ImportLargeObject((m_folder + "/missing").c_str(), name, nullptr), DBRES_ERROR);
    EXPECT_EQ(Error(), "ｲﾝﾎﾟｰﾄ対象ﾌｧｲﾙをOPEN中にｴﾗｰが発生しました。");
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(OwnObjects(), before);
    // A folder is no file to import either.
    EXPECT_EQ(m_driver.ImportLargeObject(m_folder.c_str(), name, nullptr), DBRES_ERROR);
    EXPECT_EQ(OwnObjects(), before);
}

TEST_F(PgLargeObjectTest, CancelDuringTheTransferKeepsTheOldFileAndLeavesNoObject)
{
    // At 4 MB nearly all of the transfer is still to come after the first step, which leaves the
    // cancel something to interrupt.
    const std::string oid = Value("select lo_from_bytea(0, convert_to(repeat('z', 4 * 1024 * 1024), 'UTF8'))");
    ASSERT_FALSE(oid.empty());
    const std::string target = m_folder + "/kept.txt";
    WriteAll(target, "old contents");

    std::thread canceller;
    CRecordingProgress progress;
    progress.onStep = [&](int count) {
        // Only the first step may start the thread: assigning to a std::thread that is still
        // joinable ends the program.
        if (count != 1)
            return;
        // CancelQuery waits until the transfer has ended: it runs on a thread of
        // its own, and this step gives it time to ask before the next block.
        canceller = std::thread([this] { m_driver.CancelQuery(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    bool isText = false;
    EXPECT_EQ(m_driver.ExportLargeObject(oid.c_str(), target.c_str(), &progress, isText), DBRES_CANCELLED);
    canceller.join();
    EXPECT_EQ(ReadAll(target), "old contents");
    int files = 0;
    // The export must neither touch the old file before it has all the data nor leave what it
    // wrote so far, so any other entry in the folder counts as a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        files += entry.path().filename() != "kept.txt" ? 1 : 0;
    EXPECT_EQ(files, 0) << "a temporary file was left";
    EXPECT_EQ(Value("select 1"), "1"); // the transaction was rolled back

    // The same for an upload: no object is left behind.
    const std::string before = OwnObjects();
    const std::string source = m_folder + "/upload";
    WriteAll(source, std::string(4 * 1024 * 1024, 'u'));
    std::string name;
    CRecordingProgress upload;
    // The same callback can serve again because canceller was joined above and may take a new
    // thread.
    upload.onStep = progress.onStep;
    EXPECT_EQ(m_driver.ImportLargeObject(source.c_str(), name, &upload), DBRES_CANCELLED);
    canceller.join();
    EXPECT_EQ(OwnObjects(), before);
    Value("select lo_unlink(" + oid + ")");
}

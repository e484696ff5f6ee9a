// CPgSjisConverter against the server it stands in for: every Shift-JIS code and every
// BMP character (and a few beyond) converted by the real server (convert_from and
// convert_to in a UTF8 database) and by the tables, compared one by one, refusals and
// the bytes the server's error names included.
#include "drivers/postgresql/pgsjisconverter.h"
#include "drivers/postgresql/postgresqldriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "driverrows.h"
#include "pgtestserver.h"

namespace {

std::string Hex(std::string_view bytes)
{
    std::string out;
    char two[3];
    for (const char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(b));
        out += two;
    }
    return out;
}

// The bytes as the server's messages list them: "0x81 0x20".
std::string Listed(std::string_view bytes)
{
    std::string out;
    for (const char b : bytes)
        out += (out.empty() ? "0x" : " 0x") + Hex(std::string_view(&b, 1));
    return out;
}

std::string Utf8Of(unsigned u)
{
    std::string s;
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | u >> 6);
        s += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += char(0xE0 | u >> 12);
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xF0 | u >> 18);
        s += char(0x80 | ((u >> 12) & 0x3F));
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

// What the server gives for the Shift-JIS bytes: the UTF-8 in hex, or its error.
std::string TableFromSjis(std::string_view sjis)
{
    std::string utf8;
    CPgSjisConverter::Refusal refusal;
    if (CPgSjisConverter::Get().ToUtf8(sjis, utf8, &refusal))
        return Hex(utf8);
    const std::string listed = Listed(sjis.substr(refusal.at, refusal.length));
    if (refusal.invalid)
        return "invalid byte sequence for encoding \"SJIS\": " + listed;
    return "character with byte sequence " + listed + " in encoding \"SJIS\" has no equivalent in encoding \"UTF8\"";
}

std::string TableToSjis(std::string_view utf8)
{
    std::string sjis;
    CPgSjisConverter::Refusal refusal;
    if (CPgSjisConverter::Get().ToSjis(utf8, sjis, &refusal))
        return Hex(sjis);
    return "character with byte sequence " + Listed(utf8.substr(refusal.at, refusal.length))
        + " in encoding \"UTF8\" has no equivalent in encoding \"SJIS\"";
}

class PgSjisConverterOnServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PgServer server;
        ASSERT_TRUE(ReadServer(server));
        ASSERT_TRUE(m_driver.LoadClientLibrary());
        m_driver.SetDatabaseName(server["db_utf8"].c_str());
        m_driver.SetPort(server["port"].c_str());
        ASSERT_TRUE(m_driver.Connect(server["user"].c_str(), server["password"].c_str(), server["host"].c_str()));
    }

    // Runs `sql` (rows of code, the server's answer) and compares each answer with
    // `table(code)`; lists the first mismatches.
    template <typename Table>
    void Compare(const std::string& sql, Table table, size_t expectedRows)
    {
        const Rows rows = QueryRows(m_driver, sql);
        ASSERT_EQ(rows.size(), expectedRows);
        std::string mismatches;
        int count = 0;
        for (const auto& row : rows) {
            const unsigned code = unsigned(std::stoul(row[0]));
            const std::string mine = table(code);
            if (mine != row[1] && ++count <= 20)
                mismatches += row[0] + ": server " + row[1] + ", table " + mine + "\n";
        }
        EXPECT_EQ(count, 0) << mismatches;
    }

    CPostgreSQLDriver m_driver;
};

} // namespace

// Every single byte and every pair from a byte with the high bit set, the wave dash
// (0x8160), NEC row 13, the NEC-selected and IBM extensions and the user-defined area
// among them.
TEST_F(PgSjisConverterOnServerTest, EveryShiftJisCodeDecodesAsTheServerDecodesIt)
{
    ASSERT_EQ(RunStatement(m_driver, "CREATE FUNCTION pg_temp.from_sjis(b bytea) RETURNS text LANGUAGE plpgsql AS $$"
                                     " BEGIN RETURN encode(convert_to(convert_from(b, 'SJIS'), 'UTF8'), 'hex');"
                                     " EXCEPTION WHEN OTHERS THEN RETURN SQLERRM; END $$"),
              DBRES_OK);
    Compare("SELECT c, pg_temp.from_sjis(decode(lpad(to_hex(c), CASE WHEN c < 256 THEN 2 ELSE 4 END, '0'), 'hex'))"
            " FROM generate_series(1, 65535) c WHERE c < 256 OR c >= 32768",
            [](unsigned code) {
                std::string bytes;
                if (code >= 256)
                    bytes += char(code >> 8);
                bytes += char(code & 0xFF);
                return TableFromSjis(bytes);
            },
            255 + 32768);
}

// Every BMP character but the surrogates, and characters beyond it (none has a code).
TEST_F(PgSjisConverterOnServerTest, EveryCharacterEncodesAsTheServerEncodesIt)
{
    ASSERT_EQ(RunStatement(m_driver, "CREATE FUNCTION pg_temp.to_sjis(u int) RETURNS text LANGUAGE plpgsql AS $$"
                                     " BEGIN RETURN encode(convert_to(chr(u), 'SJIS'), 'hex');"
                                     " EXCEPTION WHEN OTHERS THEN RETURN SQLERRM; END $$"),
              DBRES_OK);
    Compare("SELECT u, pg_temp.to_sjis(u) FROM generate_series(1, 1114111) u"
            " WHERE (u < 55296 OR u > 57343) AND (u < 65536 OR u IN (65536, 128512, 134047, 1114111))",
            [](unsigned u) { return TableToSjis(Utf8Of(u)); }, 65535 - 2048 + 4);
}

// The escaped text is put back with the original bytes of each character, even where
// a character has two codes (0xED40 would come back from UTF-8 as 0xFA5C).
TEST(PgSjisConverterTest, EscapedTextKeepsTheOriginalCodes)
{
    const std::string sjis = "a'\xED\x40\xB1\x95\x5C'";        // a ' 纊 ｱ 表 '
    const std::string escaped = "a''\xE7\xBA\x8A\xEF\xBD\xB1\xE8\xA1\xA8''"; // libpq doubled the quotes
    EXPECT_EQ(CPgSjisConverter::EscapedToSjis(sjis, escaped), "a''\xED\x40\xB1\x95\x5C''");
    EXPECT_EQ(CPgSjisConverter::EscapedToSjis("\x81\x60", "\"\xEF\xBD\x9E\""), "\"\x81\x60\"");
}

// Settings object: defaults of a fresh profile, the round trip of every declared
// setting through the profile file, the stored forms and their quirks, passwords.
#include "app/appsettings.h"
#include "platform/profilestore.h"
#include "platform/secretprotector.h"
#include "platform/sjistext.h"
#include "util/utility.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using Form = CAppSettings::Form;
platform::CProfileStore& Store() { return platform::CProfileStore::Instance(); }

// Binary mode keeps line ends and non-ASCII bytes as they are on disk, which the searches for
// secrets depend on. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before the caller goes on to load it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    // The high four bits come first: byte 0x5a gives "5a". The unsigned type matters, since a
    // negative char would index outside the digits.
    for (unsigned char c : bytes) { out += d[c >> 4]; out += d[c & 15]; }
    return out;
}

// Gives the scrambled form of a password, which the tests put into the password members and expect
// back from a load.
std::string Scrambled(const std::string& plain)
{
    std::string out;
    CUtility().ScrambleString(plain, out);
    return out;
}

// The member of an entry as comparable text.
std::string ValueOf(const CAppSettings::Entry& e)
{
    // The entry holds a pointer into the settings object, so this reads the present value, and the
    // object must outlive its entries.
    return std::visit([](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        // An atomic flag needs an explicit load. The last branch widens a plain byte to int, so a
        // flag reads as "1" and not as a character.
        if constexpr (std::is_same_v<T, std::string>) return *p;
        else if constexpr (std::is_same_v<T, std::atomic<uint8_t>>) return std::to_string(p->load());
        else return std::to_string(*p);
    }, e.member);
}

// Formats the declared default the way ValueOf formats the member, so the two can be compared as
// strings. Colours are cast to the unsigned 32-bit type of their members to print the same digits.
std::string DefaultOf(const CAppSettings::Entry& e)
{
    if (e.form == Form::String || e.form == Form::Password) return e.text_default;
    if (e.form == Form::Colour) return std::to_string(uint32_t(e.number_default));
    return std::to_string(e.number_default);
}

// A value for entry i that differs from its default and from its neighbours.
void SetDistinct(const CAppSettings::Entry& e, size_t i)
{
    // The index goes into strings, passwords, colours and unbounded integers, so two entries
    // swapped in the file would show up as a mismatch.
    std::string n = std::to_string(i);
    switch (e.form) {
    case Form::String:
        // Brackets, blanks, line breaks, backslashes and Japanese all survive.
        *std::get<std::string*>(e.member) = " SELECT '値" + n + "' <a>\r\nFROM t -- \\ ; ";
        break;
    case Form::Password: *std::get<std::string*>(e.member) = Scrambled("pw" + n + "パス"); break;
    // A minimum of INT_MIN is taken as no limit, and entry 3 then gets 3 * 7 + 1 = 22. A limited
    // setting gets one below its maximum, a value that clamping on load leaves alone: a range
    // ending at 9 gives 8.
    case Form::Int: *std::get<int*>(e.member) = e.minimum == INT_MIN ? int(i) * 7 + 1 : e.maximum - 1; break;
    case Form::Flag: {
        // A flag has just two useful values, so it can only be made to differ from its default,
        // not from its neighbours.
        uint8_t v = e.number_default ? 0 : 1;
        // Flags are held either as a plain byte or as an atomic one; get_if returns null for the
        // atomic kind, which then takes the other branch.
        if (auto p = std::get_if<uint8_t*>(&e.member)) **p = v;
        else std::get<std::atomic<uint8_t>*>(e.member)->store(v);
        break;
    }
    // The product is cut to 32 bits. As the multiplier is odd, different indexes give different
    // colours, and i + 1 keeps the first from being 0: entry 0 gets 2654435761 and entry 1 gets
    // 1013904226.
    case Form::Colour: *std::get<uint32_t*>(e.member) = uint32_t((i + 1) * 2654435761u); break;
    }
}

class AppSettingsTest : public ::testing::Test {
protected:
    // The profile store is shared by all tests in the process, so without this reset the settings
    // saved by one test would be loaded by the next.
    void SetUp() override { ResetProfile(); }

    // No profile file at all, and nothing in the store.
    static void ResetProfile()
    {
        // Both files go before the Load, which then finds nothing to read. The ".bad" copy is
        // removed as well, so that a test looking for one can only find its own.
        std::remove(Store().Path().c_str());
        std::remove((Store().Path() + ".bad").c_str());
        Store().Load();
    }
};

TEST_F(AppSettingsTest, FreshProfileGivesDefaults)
{
    CAppSettings s;
    // Values set before the load must be replaced by the defaults; a load that merely skipped
    // absent keys would leave 8 and "left over" in place.
    s.m_tab_cnt = 8;
    s.m_psql_passwd = "left over";
    ASSERT_TRUE(s.Load());
    for (const auto& e : s.Entries())
        EXPECT_EQ(ValueOf(e), DefaultOf(e)) << e.section << "/" << e.key;

    // The declared defaults themselves.
    const std::string home = platform::FromQt(QDir::homePath());
    // The loop above compares the members with the defaults in the entry table, so a wrong default
    // in the table would pass it. These literals check the table itself, including the last
    // connection and history slots.
    struct { const char* what; std::string actual, expected; } cases[] = {
        {"editor face", s.m_editor_font.m_font_name, "ＭＳ ゴシック"},
        {"log face", s.m_log_font.m_font_name, "ＭＳ ゴシック"},
        {"code left", s.m_code_left, "    SQL = SQL & \" "},
        {"code right", s.m_code_right, "\""},
        {"comment", s.m_comment, "--"},
        {"class 2", s.m_stress_keyword2, " ' - \" # % ( ) * , / : ; @ [ ] | + < = > "},
        {"class 3", s.m_stress_keyword3, " "},
        {"class 4", s.m_stress_keyword4, " CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER EPOCH "
                                         "FALSE NOW NULL TODAY TOMORROW TRUE YESTERDAY SYSDATE "},
        {"class 5", s.m_stress_keyword5, " "},
        {"root folder", s.m_sqlexp_rootdir, home},
        {"connection", s.m_dbset[29][9], ""},
        {"history", s.m_sql_date[29], ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // long long holds every colour, integer and flag listed here without loss, so one table can
    // serve them all.
    struct { const char* what; long long actual, expected; } numbers[] = {
        {"editor size", s.m_editor_font.m_font_size, 12},  {"data size", s.m_data_font.m_font_size, 9},
        {"editor back", s.m_editor_font.m_font_back, 0xFFFFFF}, {"data fore", s.m_data_font.m_font_fore, 0},
        {"colour 1", s.m_stress_color1, 16711680},         {"colour 3", s.m_stress_color3, 255},
        {"colour 4", s.m_stress_color4, 8421504},          {"colour 5", s.m_stress_color5, 0},
        {"tab width", s.m_tab_cnt, 4},                     {"lha folder", s.m_lha_auto_create_folder, 1},
        {"lha method", s.m_lha_compress_version, 2},       {"psql system", s.m_psql_show_system, 1},
        {"mysql system", s.m_mysql_show_system, 1},        {"ora output", s.m_ora_output, 1},
        {"show on select", s.m_db_show_onsel.load(), 1},   {"trace", s.m_db_trace.load(), 0},
        {"save info", s.m_db_save_info, 1},                {"ask to open", s.m_sqlexp_msg, 1},
        {"main max", s.m_main_ismax, 1},                   {"design width", s.m_design_width, 350},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    EXPECT_FALSE(s.m_data_font.m_font_name.empty());
    // The keyword list is read word by word between blanks: it starts and ends
    // with one and holds no empty word.
    const std::string& words = s.m_stress_keyword1;
    // The blank at each end lets the first and last words be delimited like the others.
    EXPECT_TRUE(words.starts_with(" ") && words.ends_with(" "));
    EXPECT_EQ(words.find("  "), std::string::npos);
    std::set<std::string> list;
    std::istringstream split(words);
    for (std::string word; split >> word;)
        list.insert(word);
    // Words from the whole list, those spelt as the list has them included, and
    // words of the other classes or cut short, which are not in it.
    for (const char* word : {"ABORT", "ABSTIME", "ADD_MONTHS", "CHACHE", "CURRENT_TI", "CURRENT_USER", "DEGRESS",
                             "FROM", "INT8", "LOG10", "PCTINCREAE", "SELECT", "SP_ADDLOGIN", "VARCHAR2", "WHERE",
                             "ZONE", "CALL", "NVARCHAR2", "CHECKPOINT", "LISTEN", "REINDEX"})
        EXPECT_EQ(list.count(word), 1u) << word << " is missing";
    // Whole words are compared, with case: "ABOR" and "SELEC" would be found by a plain text
    // search inside ABORT and SELECT, but are not members of the set.
    for (const char* word : {"CURRENT_DATE", "NOW", "TRUE", "SYSDATE", "ABOR", "SELEC", "select"})
        EXPECT_EQ(list.count(word), 0u) << word << " is not one of them";
}

TEST_F(AppSettingsTest, SaveWritesEveryKeyInSectionOrder)
{
    CAppSettings s;
    s.Load();
    ASSERT_TRUE(s.Save());

    std::vector<std::string> sections;
    std::istringstream file(ReadFile(Store().Path()));
    // Only the section headers matter here, and the substr drops their brackets: "[Lha]" has five
    // characters and gives the three of "Lha".
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("[")) sections.push_back(line.substr(1, line.size() - 2));
    const std::vector<std::string> order = {
        "EditorFont", "LogFont", "DataFont", "EditorTab", "EditorElse", "EditorStress", "Lha",
        "SqlExplorer", "PostgreSQL", "MySQL", "ODBC", "Oracle", "Internal", "MainFrame", "Database",
        "DBSetList", "SQLHistory", "ExcelPrint", "DesignSetting"};
    // Comparing the full vectors catches a missing, additional or misplaced section alike.
    EXPECT_EQ(sections, order);

    std::vector<std::string> dbset, history;
    // Builds the expected keys in stored order: 30 connections of 10 fields make 300 keys, from
    // m_dbset-0-0 to m_dbset-29-9, and the history alternates text and date, which makes 60.
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 10; ++j) dbset.push_back("m_dbset-" + std::to_string(i) + "-" + std::to_string(j));
        history.push_back("m_sql" + std::to_string(i));
        history.push_back("m_sql_date" + std::to_string(i));
    }
    EXPECT_EQ(Store().Keys("DBSetList"), dbset);
    EXPECT_EQ(Store().Keys("SQLHistory"), history);
    EXPECT_EQ(Store().Keys("EditorFont"), (std::vector<std::string>{"m_font_fore", "m_font_back", "m_font_name",
                                                                  "m_font_size", "m_font_bold", "m_font_italic"}));

    // The stored forms: strings in brackets, colours as bare decimal text, flags and ints as integers.
    EXPECT_EQ(Store().GetString("EditorElse", "m_comment"), "<-->");
    EXPECT_EQ(Store().GetString("SQLHistory", "m_sql0"), "<>");
    EXPECT_EQ(Store().GetString("EditorStress", "m_stress_color1"), "16711680");
    // The fallback of -1 differs from the expected value, so an absent key cannot pass for a
    // stored one.
    EXPECT_EQ(Store().GetInt("Database", "m_db_show_onsel", -1), 1);
    EXPECT_EQ(Store().GetInt("DesignSetting", "m_design_width", -1), 350);
    EXPECT_TRUE(Store().GetBinary("DBSetList", "m_dbset-0-9").has_value());
    // Field 9 of a connection is its password and is stored as binary, so asking for it as a
    // string yields the fallback although the key exists.
    EXPECT_EQ(Store().GetString("DBSetList", "m_dbset-0-9", "absent"), "absent");
}

TEST_F(AppSettingsTest, EverySettingSurvivesTheProfileFile)
{
    CAppSettings written;
    written.Load();
    // These entries point into the object they came from, so filling them through SetDistinct
    // changes what the Save below writes.
    std::vector<CAppSettings::Entry> out = written.Entries();
    for (size_t i = 0; i < out.size(); ++i)
        SetDistinct(out[i], i);
    ASSERT_TRUE(written.Save());

    CAppSettings read;
    read.Load();
    std::vector<CAppSettings::Entry> in = read.Entries();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(in.size(), out.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(ValueOf(in[i]), ValueOf(out[i])) << in[i].section << "/" << in[i].key;
        // Guards the comparison above: if a value had never been changed from its default, the two
        // objects would agree even when nothing was read from the file.
        EXPECT_NE(ValueOf(in[i]), DefaultOf(in[i])) << in[i].section << "/" << in[i].key;
    }
}

TEST_F(AppSettingsTest, StoredFormsLoadWithTheirQuirks)
{
    // Both steps are functions because the table is built before the profile is reset and before
    // the settings object of each case exists.
    struct Case {
        const char* what;
        std::function<void()> store;
        std::function<std::string(CAppSettings&)> read;
        std::string expected;
    };
    // The returned lambdas run later, in the loop, when the parameters of str and num are gone;
    // they therefore capture by copy.
    auto str = [](const char* sec, const char* key, std::string v) { return [=] { Store().WriteString(sec, key, v); }; };
    auto num = [](const char* sec, const char* key, int v) { return [=] { Store().WriteInt(sec, key, v); }; };
    // A string loses its first and last character whether or not they are brackets, so "abc" gives
    // "b", while a single character is kept. Flags keep the low byte: 256 gives 0 and 257 gives 1.
    // The colour -1 wraps to 4294967295, and a word gives 0. The tab width is held within 1 to 9,
    // so -3 gives 1 and 15 gives 9. A value stored under the wrong type counts as absent, and the
    // default applies: 350 for the width, empty for the user.
    const Case cases[] = {
        {"string without brackets", str("EditorElse", "m_comment", "abc"), [](auto& s) { return s.m_comment; }, "b"},
        {"one-character string", str("EditorElse", "m_comment", "a"), [](auto& s) { return s.m_comment; }, "a"},
        {"empty brackets", str("ExcelPrint", "m_xls_system", "<>"), [](auto& s) { return s.m_xls_system; }, ""},
        {"colour as number text", str("EditorStress", "m_stress_color5", "16711680"),
         [](auto& s) { return std::to_string(s.m_stress_color5); }, "16711680"},
        {"colour as a word", str("EditorStress", "m_stress_color1", "blue"),
         [](auto& s) { return std::to_string(s.m_stress_color1); }, "0"},
        {"negative colour", str("LogFont", "m_font_back", "-1"),
         [](auto& s) { return std::to_string(s.m_log_font.m_font_back); }, "4294967295"},
        {"flag 256", num("MainFrame", "m_main_ismax", 256), [](auto& s) { return std::to_string(s.m_main_ismax); }, "0"},
        {"flag 1", num("Lha", "m_lha_issfx", 1), [](auto& s) { return std::to_string(s.m_lha_issfx); }, "1"},
        {"atomic flag 257", num("Database", "m_db_trace", 257),
         [](auto& s) { return std::to_string(s.m_db_trace.load()); }, "1"},
        {"tab width 0", num("EditorTab", "m_tab_cnt", 0), [](auto& s) { return std::to_string(s.m_tab_cnt); }, "1"},
        {"tab width -3", num("EditorTab", "m_tab_cnt", -3), [](auto& s) { return std::to_string(s.m_tab_cnt); }, "1"},
        {"tab width 15", num("EditorTab", "m_tab_cnt", 15), [](auto& s) { return std::to_string(s.m_tab_cnt); }, "9"},
        {"tab width 9", num("EditorTab", "m_tab_cnt", 9), [](auto& s) { return std::to_string(s.m_tab_cnt); }, "9"},
        {"integer stored as text", str("DesignSetting", "m_design_width", "<500>"),
         [](auto& s) { return std::to_string(s.m_design_width); }, "350"},
        {"text stored as integer", num("Oracle", "m_ora_user", 5), [](auto& s) { return s.m_ora_user; }, ""},
    };
    for (const Case& c : cases) {
        // Several cases write the same key or depend on others being absent, so each starts from
        // an empty profile.
        ResetProfile();
        c.store();
        ASSERT_TRUE(Store().Save());
        CAppSettings s;
        s.Load();
        EXPECT_EQ(c.read(s), c.expected) << c.what;
    }
}

TEST_F(AppSettingsTest, DamagedFileLoadsDefaults)
{
    CAppSettings before;
    before.m_tab_cnt = 2;
    before.m_comment = "#";
    ASSERT_TRUE(before.Save());
    std::string sound = ReadFile(Store().Path());
    // Keeps the first half of a valid file and adds a section header without its closing bracket
    // and a dword that is no number. The intact first half must not be applied either, since all
    // entries are expected to be at their defaults.
    WriteFile(Store().Path(), sound.substr(0, sound.size() / 2) + "\n[EditorTab\nm_tab_cnt=dword:x\n");

    CAppSettings s;
    // 7 is neither the saved 2 nor the default 4, so the comparison shows whether Load really set
    // the member. Load still returns true for a damaged file.
    s.m_tab_cnt = 7;
    ASSERT_TRUE(s.Load());
    for (const auto& e : s.Entries())
        EXPECT_EQ(ValueOf(e), DefaultOf(e)) << e.section << "/" << e.key;
    // The damaged file is kept aside; the next save writes a sound one.
    EXPECT_FALSE(ReadFile(Store().Path() + ".bad").empty());
    s.m_tab_cnt = 6;
    ASSERT_TRUE(s.Save());
    CAppSettings after;
    after.Load();
    EXPECT_EQ(after.m_tab_cnt, 6);
}

TEST_F(AppSettingsTest, PasswordsAreProtectedInTheFileAndComeBack)
{
    // Contains non-ASCII characters, so the search of the file below has to consider more than one
    // encoding.
    const std::string typed = "S3cret-パスワード";
    CAppSettings s;
    s.Load();
    s.m_psql_passwd = Scrambled(typed);
    s.m_ora_passwd = typed;  // whatever form the caller keeps, none reaches the file readable
    s.m_dbset[4][9] = Scrambled("list-pass");
    ASSERT_TRUE(s.Save());

    const std::string file = ReadFile(Store().Path());
    // Each secret is searched for as raw bytes, as UTF-8 and as hex digits, because text and
    // binary values may take different forms in the file.
    for (const std::string& secret : {typed, Scrambled(typed), Scrambled("list-pass"), std::string("list-pass")}) {
        EXPECT_EQ(file.find(secret), std::string::npos);
        EXPECT_EQ(file.find(platform::ToUtf8(secret)), std::string::npos);
        EXPECT_EQ(file.find(Hex(secret)), std::string::npos);
    }
    auto bytes = Store().GetBinary("PostgreSQL", "m_psql_passwd");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(platform::CSecretProtector::IsProtectedForm(std::string(bytes->begin(), bytes->end())));

    CAppSettings back;
    back.Load();
    // Each password returns in the form it was given: the scrambled ones still scrambled, the
    // plain one still plain. One that was never set stays empty.
    EXPECT_EQ(back.m_psql_passwd, Scrambled(typed));
    EXPECT_EQ(back.m_ora_passwd, typed);
    EXPECT_EQ(back.m_dbset[4][9], Scrambled("list-pass"));
    EXPECT_EQ(back.m_mysql_passwd, "");
}

TEST_F(AppSettingsTest, EarlierPasswordFormIsReadAndRewrittenProtected)
{
    const std::string scrambled = Scrambled("secret");
    // The earlier form is the scrambled text between angle brackets, stored as binary. It is
    // written straight to the store, because Save would produce the protected form.
    const std::string earlier = "<" + scrambled + ">";
    const std::vector<uint8_t> bytes(earlier.begin(), earlier.end());
    Store().WriteBinary("PostgreSQL", "m_psql_passwd", bytes);
    Store().WriteBinary("DBSetList", "m_dbset-0-9", bytes);
    ASSERT_TRUE(Store().Save());

    CAppSettings s;
    s.Load();
    EXPECT_EQ(s.m_psql_passwd, scrambled);
    EXPECT_EQ(s.m_dbset[0][9], scrambled);

    ASSERT_TRUE(s.Save());
    auto now = Store().GetBinary("PostgreSQL", "m_psql_passwd");
    ASSERT_TRUE(now.has_value());
    // Saving after the load has replaced the earlier bytes, and the scrambled text can no longer
    // be found in the file as hex.
    EXPECT_NE(*now, bytes);
    EXPECT_EQ(ReadFile(Store().Path()).find(Hex(scrambled)), std::string::npos);
    CAppSettings again;
    again.Load();
    EXPECT_EQ(again.m_psql_passwd, scrambled);
}

TEST_F(AppSettingsTest, UnreadablePasswordValuesLoadEmptyAndForeignOnesAreKept)
{
    // Another user's key, in the test's private profile folder.
    platform::CSecretProtector other(platform::CProfileStore::ConfigFolder() + "/other-user.key");
    const std::string foreign = other.Protect(Scrambled("theirs"));
    ASSERT_TRUE(platform::CSecretProtector::IsProtectedForm(foreign));
    // After the foreign value come four that are not in the protected form: text without brackets,
    // a lone bracket, brackets the wrong way round, and nothing at all.
    const std::string values[] = {foreign, "plain", "<", ">x<", ""};
    for (const std::string& v : values) {
        Store().WriteBinary("MySQL", "m_mysql_passwd", std::vector<uint8_t>(v.begin(), v.end()));
        ASSERT_TRUE(Store().Save());
        CAppSettings s;
        // Must not survive the load, whichever of the values is stored.
        s.m_mysql_passwd = "stale";
        s.Load();
        // Checked through UsablePassword and not on the member itself, since a foreign value has
        // to be carried on to the save below while giving the user no password.
        EXPECT_EQ(CAppSettings::UsablePassword(s.m_mysql_passwd), "") << v;
        // A password sealed under a key this user cannot open is written back as
        // it was; the rest are not passwords at all.
        s.Save();
        auto bytes = Store().GetBinary("MySQL", "m_mysql_passwd");
        ASSERT_TRUE(bytes);
        const std::string stored(bytes->begin(), bytes->end());
        EXPECT_EQ(stored, v == foreign ? foreign : "") << v;
    }
}

TEST_F(AppSettingsTest, ShowSystemObjectsFollowsTheDatabaseKind)
{
    CAppSettings s;
    s.m_psql_show_system = 0;
    s.m_mysql_show_system = 0;
    s.m_ora_show_system = 0;
    // With all three flags at 0, a result of 0 shows that the kind has its own flag: this holds
    // for 1, 2 and 4. The other kinds have none and answer 1.
    struct { int kind; uint8_t expected; } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {7, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(s.GetShowSystemObjects(c.kind), c.expected) << c.kind;

    for (int kind : {0, 3, 7})
        s.SetShowSystemObjects(kind, 1);
    // Setting a kind without a flag must change nothing. The bytes are added as int, so a sum of 0
    // means that all three are still 0.
    EXPECT_EQ(s.m_psql_show_system + s.m_mysql_show_system + s.m_ora_show_system, 0);
    s.SetShowSystemObjects(2, 1);
    EXPECT_EQ(s.m_mysql_show_system, 1);
    EXPECT_EQ(s.m_psql_show_system + s.m_ora_show_system, 0);
}

} // namespace

TEST_F(AppSettingsTest, SavingTheHistoryLeavesTheOtherSettingsForTheExit)
{
    CAppSettings s;
    ASSERT_TRUE(s.Load());
    s.m_tab_cnt = 7;            // changed in memory, for the exit
    s.m_sql[0] = "SELECT 1";
    // Writes the history alone, so the tab width of 7 stays in memory. The second object loads the
    // new SQL text but must not see that width.
    ASSERT_TRUE(s.SaveSection("SQLHistory"));
    CAppSettings again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.m_sql[0], "SELECT 1");
    EXPECT_NE(again.m_tab_cnt, 7);
}

// Command-line parsing: options, switches, files, warnings and the password scrub.
#include "app/appcommandlineinfo.h"
#include "util/dbkinds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A parse result with its warnings in the order they were raised.
struct Parsed {
    CAppCommandLineInfo info;
    std::vector<std::string> warnings;
};

// Installs the warning callback before parsing. The callback keeps a reference to p, so p must
// stay where it is for as long as its info can warn.
void Parse(Parsed& p, const std::vector<std::string>& args)
{
    p.info.m_warn = [&p](const std::string& w) { p.warnings.push_back(w); };
    p.info.ParseArguments(args);
}

} // namespace

TEST(CommandLine, OptionsTable)
{
    // One command line and what it must yield; connect is the answer of HasConnect(). In these
    // rows that is true only once a known kind has been accepted, so a lone port or user does not
    // ask for a connection. "+12" is kept as "12", while the 20-digit port draws a warning and
    // leaves the port empty.
    struct Row {
        std::vector<std::string> args;
        int dbms;
        bool connect;
        std::string user, port, file;
        uint8_t comp;
        size_t warnings;
    } rows[] = {
        {{"-dbms=POSTGRESQL", "-user=me", "-port=5433"}, DBKIND_POSTGRESQL, true, "me", "5433", "", 0, 0},
        {{"/dbms=mysql", "/comp=t"}, DBKIND_MYSQL, true, "", "", "", 1, 0},            // kind upper-cased
        {{"-DBMS=ODBC"}, 0, false, "", "", "", 0, 0},                                   // names are case-sensitive
        {{"-dbms=sybase"}, 0, false, "", "", "", 0, 1},
        {{"-dbms=oracle", "-dbms=nonsense"}, DBKIND_ORACLE, true, "", "", "", 0, 1},  // earlier kind kept
        {{"-dbms=odbc", "-port=abc"}, DBKIND_ODBC, true, "", "", "", 0, 1},
        {{"-port=99999999999999999999"}, 0, false, "", "", "", 0, 1},
        {{"-port=+12"}, 0, false, "", "12", "", 0, 0},
        {{"-comp=TRUE"}, 0, false, "", "", "", 0, 1},                                  // values case-sensitive
        {{"/home/u/a.sql", "-dbms=POSTGRESQL"}, DBKIND_POSTGRESQL, true, "", "", "/home/u/a.sql", 0, 0},
        {{"-user=a", "-user=b", "x.sql", "y.sql"}, 0, false, "b", "", "x.sql", 0, 0},
        {{"-unknown", "/etc/予定.sql"}, 0, false, "", "", "/etc/予定.sql", 0, 0},
    };
    for (const Row& r : rows) {
        // Parsed afresh for each row, because options and warnings accumulate in the object.
        Parsed p;
        Parse(p, r.args);
        // Labels a failure with the row's first argument.
        const std::string ctx = r.args.front();
        EXPECT_EQ(p.info.m_connect.m_dbms, r.dbms) << ctx;
        EXPECT_EQ(p.info.HasConnect(), r.connect) << ctx;
        EXPECT_EQ(p.info.m_connect.m_user, r.user) << ctx;
        EXPECT_EQ(p.info.m_connect.m_portno, r.port) << ctx;
        EXPECT_EQ(p.info.m_strFileName, r.file) << ctx;
        EXPECT_EQ(p.info.m_connect.m_compress, r.comp) << ctx;
        EXPECT_EQ(p.warnings.size(), r.warnings) << ctx;
        // Only rows that name a file expect the open command; the others leave it unchecked.
        if (!r.file.empty()) {
            EXPECT_EQ(p.info.m_nShellCommand, CAppCommandLineInfo::FileOpen) << ctx;
        }
    }
}

TEST(CommandLine, WarningTextsAndTitle)
{
    Parsed p;
    // Three malformed options among valid ones: each gives one warning, in argument order, and
    // does not stop the rest from being read. The value of -opt holds an equals sign itself, so
    // only the first one separates name and value.
    Parse(p, {"-dbms=x", "-port=q", "-comp=yes", "-title=本番 DB", "-srv=db.example", "-db=sales", "-opt=-c geqo=off",
              "-tty=/dev/null", "-unix=/tmp/s", "-pwd=secret"});
    ASSERT_EQ(p.warnings.size(), 3u);
    EXPECT_EQ(p.warnings[0], "コマンドラインオプション「dbms」の形式が間違っています。");
    EXPECT_EQ(p.warnings[1], "コマンドラインオプション「port」には数値を指定して下さい。");
    EXPECT_EQ(p.warnings[2], "コマンドラインオプション「comp」にはtrue又はfalseを指定して下さい。");
    EXPECT_TRUE(p.info.HasTitle());
    std::string title;
    p.info.GetTitle(title);
    EXPECT_EQ(title, "本番 DB");
    const CConnectParams& c = p.info.Connect();
    EXPECT_EQ(c.m_server, "db.example");
    EXPECT_EQ(c.m_dbname, "sales");
    EXPECT_EQ(c.m_option, "-c geqo=off");
    EXPECT_EQ(c.m_tty, "/dev/null");
    EXPECT_EQ(c.m_unix_sock, "/tmp/s");
    EXPECT_EQ(c.m_passwd, "secret");
    // The kind was rejected, so there is no connect request although server, database and password
    // are filled.
    EXPECT_FALSE(p.info.HasConnect());
}

TEST(CommandLine, FrameworkSwitches)
{
    Parsed p;
    // The print-to switch takes the four arguments after it as file, printer, driver and port.
    Parse(p, {"/pt", "a.sql", "printer", "driver", "port"});
    EXPECT_EQ(p.info.m_nShellCommand, CAppCommandLineInfo::FilePrintTo);
    EXPECT_EQ(p.info.m_strPrinterName, "printer");
    EXPECT_EQ(p.info.m_strPortName, "port");
    Parsed e;
    // The upper-case spelling works for this switch, unlike the option names in the table above.
    Parse(e, {"-EMBEDDING"});
    EXPECT_TRUE(e.info.m_bRunEmbedded);
    EXPECT_FALSE(e.info.m_bShowSplash);
}

TEST(CommandLine, PasswordIsOverwrittenInArgv)
{
    // Writable arrays instead of string literals, because TakeArguments() overwrites the password
    // in place.
    char prog[] = "varnolt", a1[] = "-user=me", a2[] = "/pwd=s3cr3t", a3[] = "x.sql";
    char* argv[] = {prog, a1, a2, a3, nullptr};
    std::vector<std::string> args = CAppCommandLineInfo::TakeArguments(4, argv);
    // The count of 4 includes the program name, which is dropped, so the password is args[1] but
    // argv[2].
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "/pwd=s3cr3t");
    // The returned copy still holds the password for the parser, while the process's own argument
    // no longer does; the user argument beside it is unchanged.
    EXPECT_EQ(std::strstr(argv[2], "s3cr3t"), nullptr);
    EXPECT_STREQ(argv[1], "-user=me");
}

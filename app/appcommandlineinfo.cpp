/*
 * Turns the program's arguments into a shell command, file and printer names, and connection
 * parameters. TakeArguments converts argv first; ParseArguments then sorts each argument into flag
 * or plain text and hands it to ParseParam, which tries the framework switches before the
 * connection options. Results collect in public members, and the order of arguments matters, since
 * the current command decides what later plain arguments mean.
 */
#include "app/appcommandlineinfo.h"

#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "util/dbkinds.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The closing "=" is part of each name, so a prefix test cannot take "dbms=" for "db=".
const char* const kOptions[] = {"dbms=", "user=", "pwd=", "srv=", "db=", "port=", "opt=", "tty=", "unix=", "comp=", "title="};
const char* const kSwitches[] = {"pt", "p", "dde", "Unregister", "Unregserver", "Embedding", "Automation"};

// A string shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// An optional sign and one or more digits, nothing else.
bool IsDecimal(const std::string& s)
{
    // Skips one sign. A lone "+" or an empty string then has no digit left and is refused below.
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

CAppCommandLineInfo::CAppCommandLineInfo()
    : m_warn([](const std::string& text) { platform::ShowMessageBox(platform::BoxKind::Warning, text); })
{
}

// Switches must match as a whole in either case, while options match by a case-sensitive prefix
// because a value follows. "home/u/a.sql" matches neither, so its "/" belongs to a path.
bool CAppCommandLineInfo::IsKnownFlag(const std::string& afterSlash)
{
    for (const char* s : kSwitches)
        if (EqualsNoCase(afterSlash, s)) return true;
    for (const char* o : kOptions)
        if (StartsWith(afterSlash, o)) return true;
    return false;
}

void CAppCommandLineInfo::ParseArguments(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The length test leaves a lone "-" or "/" as a plain argument.
        const bool dash = a.size() > 1 && a[0] == '-';
        const bool slash = a.size() > 1 && a[0] == '/' && IsKnownFlag(a.substr(1));
        if (dash || slash)
            ParseParam(a.substr(1), true, i + 1 == args.size());
        else
            ParseParam(a, false, i + 1 == args.size());
    }
}

// The check for the last argument runs whatever its type: with "a.sql -user=x" the file name is
// already set when the flag ends the list, so FileNew becomes FileOpen. With "-p a.sql" the
// command stays FilePrint.
void CAppCommandLineInfo::ParseParam(const std::string& param, bool isFlag, bool last)
{
    if (isFlag) {
        if (!ParseFrameworkFlag(param))
            ParseOption(param);
    } else {
        ParsePlain(param);
    }
    // A file given without a command means "open".
    if (last && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

// Returns false for an unknown name without changing anything, which lets ParseParam try it as an
// option.
bool CAppCommandLineInfo::ParseFrameworkFlag(const std::string& flag)
{
    if (flag == "pt") m_nShellCommand = FilePrintTo;
    else if (flag == "p") m_nShellCommand = FilePrint;
    else if (EqualsNoCase(flag, "Unregister") || EqualsNoCase(flag, "Unregserver")) m_nShellCommand = AppUnregister;
    else if (flag == "dde") m_nShellCommand = FileDDE;
    else if (EqualsNoCase(flag, "Embedding") || EqualsNoCase(flag, "Automation")) {
        (EqualsNoCase(flag, "Embedding") ? m_bRunEmbedded : m_bRunAutomated) = true;
        m_bShowSplash = false;
    } else
        return false;
    return true;
}

// The first plain argument is the file. Printer, driver and port follow in that order, but only if
// "pt" came before them; other extra arguments are dropped.
void CAppCommandLineInfo::ParsePlain(const std::string& param)
{
    if (m_strFileName.empty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo) {
        if (m_strPrinterName.empty()) m_strPrinterName = param;
        else if (m_strDriverName.empty()) m_strDriverName = param;
        else if (m_strPortName.empty()) m_strPortName = param;
    }
}

// True means that the name was recognised, even when its value was refused with a warning and the
// old value kept.
bool CAppCommandLineInfo::ParseOption(const std::string& flag)
{
    auto value = [&](const char* name) { return flag.substr(std::strlen(name)); };
    if (StartsWith(flag, "dbms=")) {
        std::string v = value("dbms=");
        for (char& c : v) c = char(std::toupper(static_cast<unsigned char>(c)));
        int kind = v == "POSTGRESQL" ? DBKIND_POSTGRESQL : v == "MYSQL" ? DBKIND_MYSQL
                 : v == "ODBC" ? DBKIND_ODBC : v == "ORACLE" ? DBKIND_ORACLE : 0;
        if (kind == 0)
            Warn("コマンドラインオプション「dbms」の形式が間違っています。");
        else {
            m_connect.m_dbms = kind;
            // Only a valid "dbms=" makes HasConnect true; "user=" or "srv=" alone are stored
            // without announcing a connection.
            m_connect_given = 1;
        }
    } else if (StartsWith(flag, "user=")) m_connect.m_user = value("user=");
    else if (StartsWith(flag, "pwd=")) m_connect.m_passwd = value("pwd=");
    else if (StartsWith(flag, "srv=")) m_connect.m_server = value("srv=");
    else if (StartsWith(flag, "db=")) m_connect.m_dbname = value("db=");
    else if (StartsWith(flag, "port=")) {
        std::string v = value("port=");
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        const long port = IsDecimal(v) ? std::strtol(v.c_str(), nullptr, 10) : 0;
        // The range test matters where long is wider than 32 bits. The number is stored in normal
        // form: "+05432" becomes "5432".
        if (IsDecimal(v) && errno != ERANGE && port >= INT32_MIN && port <= INT32_MAX)
            m_connect.m_portno = std::to_string(port);
        else
            Warn("コマンドラインオプション「port」には数値を指定して下さい。");
    } else if (StartsWith(flag, "opt=")) m_connect.m_option = value("opt=");
    else if (StartsWith(flag, "tty=")) m_connect.m_tty = value("tty=");
    else if (StartsWith(flag, "unix=")) m_connect.m_unix_sock = value("unix=");
    else if (StartsWith(flag, "comp=")) {
        std::string v = value("comp=");
        if (v == "true" || v == "t") m_connect.m_compress = 1;
        else if (v == "false" || v == "f") m_connect.m_compress = 0;
        else Warn("コマンドラインオプション「comp」にはtrue又はfalseを指定して下さい。");
    } else if (StartsWith(flag, "title=")) {
        m_title = value("title=");
        m_title_given = 1;
    } else
        return false; // a flag that matches nothing is ignored
    return true;
}

void CAppCommandLineInfo::Warn(const std::string& text)
{
    // An empty callback silences the warnings; calling it unchecked would throw.
    if (m_warn) m_warn(text);
}

std::vector<std::string> CAppCommandLineInfo::TakeArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // The copy is taken before the overwriting below, so the returned list still holds the
        // real password.
        args.push_back(platform::FromUtf8(argv[i]));
        char* a = argv[i];
        // For "-pwd=abc" the value starts at a + 5 and its three characters become "xxx". The
        // length stays the same, so nothing is written past the argument.
        if ((a[0] == '-' || a[0] == '/') && std::strncmp(a + 1, "pwd=", 4) == 0)
            std::memset(a + 5, 'x', std::strlen(a + 5));
    }
    return args;
}

// The command line: a file to open, the framework's switches, and the connection
// options ("dbms=", "user=", ... "title=") written after "-" or "/".
//
// A "/" starts an option only when a known switch or option name follows it, so an
// absolute path such as /home/u/a.sql is the file to open. Bad values are reported
// through the warning callback (CQelApp::WarningBox at start-up) while parsing.
// UI thread; the object lives for the start-up only.
#pragma once

#include "app/connectparams.h"

#include <functional>
#include <string>
#include <vector>

class CAppCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };

    CAppCommandLineInfo();

    // Parses arguments (without the program name), as internal text.
    void ParseArguments(const std::vector<std::string>& args);
    // One parameter: `isFlag` when it started with "-" or "/" (then `param` is
    // without it); `last` for the final one.
    void ParseParam(const std::string& param, bool isFlag, bool last);

    bool HasConnect() const { return m_connect_given != 0; }
    bool HasTitle() const { return m_title_given != 0; }
    void GetTitle(std::string& out) const { out = m_title; }
    const CConnectParams& Connect() const { return m_connect; }

    // The framework's record.
    ShellCommand m_nShellCommand = FileNew;
    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

    uint8_t m_connect_given = 0;
    uint8_t m_title_given = 0;
    std::string m_title;
    CConnectParams m_connect;

    // Receives each warning text; by default a warning box.
    std::function<void(const std::string&)> m_warn;

    // Whether `afterSlash` (a parameter without its leading "/") names a switch or
    // an option, so that "/" starts a flag and not a path.
    static bool IsKnownFlag(const std::string& afterSlash);

    // Reads argv as internal text, then overwrites each "pwd=" value in place, so
    // the password does not stay visible in the process list.
    static std::vector<std::string> TakeArguments(int argc, char** argv);

private:
    bool ParseFrameworkFlag(const std::string& flag);
    bool ParseOption(const std::string& flag);
    void ParsePlain(const std::string& param);
    void Warn(const std::string& text);
};

// The application object: the single global `theApp`, built before main and
// destroyed after it.
//
// It owns, for the whole run, the ten driver objects (two that stand for no
// connection and two for each database kind), the pointers to the current and
// the companion driver, the utility object, the settings and the favourites. InitInstance builds
// the rest of the program behind the splash window; ExitInstance, called at the
// end of main, waits for the profile writes of the history, writes the settings
// and then closes the connections, so the settings are saved before any driver
// disconnects.
//
// Threads: the message boxes, InitInstance and ExitInstance belong to the UI
// thread. Workers only read the driver pointers, which change only while no
// worker runs (SelectDriver is called at start-up and by the connect command).
#pragma once

#include "app/appsettings.h"
#include "explorers/bookmarkstore.h"
#include "util/utility.h"

#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CDbDriver;
class CDocManagerEx;
class CFrameExplorerHost;
class CMainFrame;
class CMySQLDriver;
class CODBCDriver;
class COracleDriver;
class CPostgreSQLDriver;

class CQelApp {
public:
    CQelApp();
    ~CQelApp();
    CQelApp(const CQelApp&) = delete;
    CQelApp& operator=(const CQelApp&) = delete;

    // Start-up behind the splash window; false ends the program. `args` are the
    // command-line arguments without the program name, as internal text.
    bool InitInstance(const std::vector<std::string>& args = {});
    // End of the run: settings written, then every connected driver disconnected.
    void ExitInstance();

    // Points both driver pointers at the pair of `kind` (DBKIND_NONE..DBKIND_ORACLE);
    // any other value changes nothing. The previous pair stays connected.
    void SelectDriver(int kind);

    // The error report: the general line, `text`, the driver's error text when it
    // has one, the system's message for `code` when it is not 0. Resets the
    // thread's last system error, so a later report does not repeat the code.
    void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out);

    void ErrorBox(const char* text, unsigned code = 0, CDbDriver* driver = nullptr);
    void ErrorBoxID(unsigned id, unsigned code = 0, CDbDriver* driver = nullptr);
    void InfoBox(const char* text);
    void InfoBoxID(unsigned id);
    void WarningBox(const char* text);
    void WarningBoxID(unsigned id);

    // The recent-file list of the File menu (newest first, at most kRecentFileCount),
    // kept in the profile section "Recent File List".
    static constexpr int kRecentFileCount = 10;
    void AddToRecentFileList(const std::string& path);
    void RemoveFromRecentFileList(const std::string& path);
    const std::vector<std::string>& RecentFiles() const { return m_recent_files; }

    // Puts `sql` at the front of the SQL history (the oldest of kHistoryCount
    // entries goes) with the time of day, writes the history into the profile store
    // and has the profile file written on a thread of its own: a statement of many
    // megabytes takes most of a second to write, the window stays responsive.
    void AddHistory(std::string sql);
    // Waits until every profile write asked for so far is on disk.
    static void WaitForProfileWrites();

    // The ten driver objects in construction order.
    std::array<CDbDriver*, 10> AllDrivers();

    // The About box (modal).
    void OnAppAbout();

    // The main window; null before InitInstance and after the frame is gone.
    CMainFrame* GetMainFrame() const;

private:
    // The ten driver objects (defined in qelapp.cpp, so this header names no driver
    // class but by declaration); built first, destroyed last, in reverse order.
    struct Drivers;
    std::unique_ptr<Drivers> m_drivers;

public:
    // The driver objects by name. Each pair is of the base class until its driver
    // class is in the tree (then its type here and in CQelApp::Drivers changes).
    CDbDriver& m_null_driver;
    CDbDriver& m_null_companion;
    CPostgreSQLDriver& m_psql_driver;
    CPostgreSQLDriver& m_psql_companion;
    CMySQLDriver& m_mysql_driver;
    CMySQLDriver& m_mysql_companion;
    CODBCDriver& m_odbc_driver;
    CODBCDriver& m_odbc_companion;
    COracleDriver& m_ora_driver;
    COracleDriver& m_ora_companion;

    CDbDriver* m_current_driver = nullptr;
    CDbDriver* m_companion_driver = nullptr;

    CUtility m_util;
    CAppSettings m_settings;
    // The DB explorer's favourites; its key is the connection's, set at each connect.
    CBookMarkStore m_bookmark;

private:
    void LoadRecentFiles();
    void SaveRecentFiles();
    void DisconnectAll();

    std::unique_ptr<CDocManagerEx> m_doc_manager;
    std::vector<std::string> m_recent_files;

    QPointer<CMainFrame> m_main_frame;
    std::unique_ptr<CFrameExplorerHost> m_explorer_host;
};

extern CQelApp theApp;

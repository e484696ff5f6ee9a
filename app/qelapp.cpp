#include "app/qelapp.h"

#include "app/aboutdlg.h"
#include "app/appcommandlineinfo.h"
#include "app/bindvariableprompt.h"
#include "app/frameexplorerhost.h"
#include "app/mainframe.h"
#include "app/splashdlg.h"
#include "controls/docmanagerex.h"
#include "controls/flatmenubutton.h"
#include "drivers/dbdriver.h"
#include "drivers/mysql/mysqldriver.h"
#include "drivers/odbc/odbcdriver.h"
#include "drivers/oracle/oracledriver.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/menuresources.h"
#include "platform/fileaccess.h"
#include "platform/secretprotector.h"
#include "platform/profilestore.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "util/strings.h"

#include <QApplication>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

CQelApp theApp;

namespace {

const char* const kRecentSection = "Recent File List";

CDriverTraits* CurrentDriver() { return theApp.m_current_driver; }
CDriverTraits* CompanionDriver() { return theApp.m_companion_driver; }

// Writes the profile file on a thread of its own. A write asked for while one is
// under way runs once more after it, so the file ends with the store's newest
// state; a request that finds a write still waiting adds nothing.
class CProfileWriter {
public:
    // The store is built first, so it is destroyed after the writer, which ends
    // its last write before the program's static objects go.
    static CProfileWriter& Get()
    {
        platform::CProfileStore::Instance();
        static CProfileWriter writer;
        return writer;
    }
    ~CProfileWriter()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void Request()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_wanted = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_wanted && !m_writing; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_changed.wait(hold, [this] { return m_wanted || m_stopping; });
            if (!m_wanted)
                return;
            m_wanted = false;
            m_writing = true;
            hold.unlock();
            platform::CProfileStore::Instance().Save();
            hold.lock();
            m_writing = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_wanted = false;   // a write was asked for and has not started
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

// Construction order is the order below; destruction runs in reverse.
struct CQelApp::Drivers {
    CDbDriver null_driver;
    CDbDriver null_companion;
    CPostgreSQLDriver psql_driver;
    CPostgreSQLDriver psql_companion;
    CMySQLDriver mysql_driver;
    CMySQLDriver mysql_companion;
    CODBCDriver odbc_driver;
    CODBCDriver odbc_companion;
    COracleDriver ora_driver;
    COracleDriver ora_companion;
};

CQelApp::CQelApp()
    : m_drivers(std::make_unique<Drivers>()),
      m_null_driver(m_drivers->null_driver),
      m_null_companion(m_drivers->null_companion),
      m_psql_driver(m_drivers->psql_driver),
      m_psql_companion(m_drivers->psql_companion),
      m_mysql_driver(m_drivers->mysql_driver),
      m_mysql_companion(m_drivers->mysql_companion),
      m_odbc_driver(m_drivers->odbc_driver),
      m_odbc_companion(m_drivers->odbc_companion),
      m_ora_driver(m_drivers->ora_driver),
      m_ora_companion(m_drivers->ora_companion),
      m_explorer_host(std::make_unique<CFrameExplorerHost>())
{
    // The Oracle driver asks for bind values through a dialog on the UI thread.
    static CBindVariablePrompt bindPrompt;
    m_ora_driver.SetBindPrompt(&bindPrompt);
    m_ora_companion.SetBindPrompt(&bindPrompt);
    SelectDriver(DBKIND_NONE);
    CUtility::SetDriverLocators(&CurrentDriver, &CompanionDriver);
    CExplorerHost::Set(m_explorer_host.get());
    // A dead connection of the session's driver is told to the frame; the
    // companions only serve the explorer, which the frame clears with it.
    for (CDbDriver* driver : {static_cast<CDbDriver*>(&m_psql_driver), static_cast<CDbDriver*>(&m_mysql_driver),
                              static_cast<CDbDriver*>(&m_odbc_driver), static_cast<CDbDriver*>(&m_ora_driver)})
        driver->SetConnectionLostHandler([driver] {
            platform::PostToUi([driver] {
                if (CMainFrame* frame = theApp.GetMainFrame())
                    frame->OnConnectionLost(driver);
            });
        });
    CFlatMenuButton::SetMenuLoader(&CMenuResources::Load);
}

CQelApp::~CQelApp()
{
    CExplorerHost::Set(nullptr);
    CUtility::SetDriverLocators(nullptr, nullptr);
}

void CQelApp::SelectDriver(int kind)
{
    switch (kind) {
    case DBKIND_NONE:
        m_current_driver = &m_null_driver;
        m_companion_driver = &m_null_companion;
        break;
    case DBKIND_POSTGRESQL:
        m_current_driver = &m_psql_driver;
        m_companion_driver = &m_psql_companion;
        break;
    case DBKIND_MYSQL:
        m_current_driver = &m_mysql_driver;
        m_companion_driver = &m_mysql_companion;
        break;
    case DBKIND_ODBC:
        m_current_driver = &m_odbc_driver;
        m_companion_driver = &m_odbc_companion;
        break;
    case DBKIND_ORACLE:
        m_current_driver = &m_ora_driver;
        m_companion_driver = &m_ora_companion;
        break;
    default:
        break;
    }
}

void CQelApp::BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out)
{
    std::string detail;
    if (driver)
        driver->GetErrorMessage(detail);
    m_util.BuildErrorReport(text, detail, code, out);
    platform::SetLastSystemError(0);
}

void CQelApp::ErrorBox(const char* text, unsigned code, CDbDriver* driver)
{
    std::string report;
    BuildErrorText(text, code, driver, report);
    platform::ShowMessageBox(platform::BoxKind::Error, report);
}

void CQelApp::ErrorBoxID(unsigned id, unsigned code, CDbDriver* driver)
{
    ErrorBox(LoadStringId(id).c_str(), code, driver);
}

void CQelApp::InfoBox(const char* text)
{
    platform::ShowMessageBox(platform::BoxKind::Information, text ? text : "");
}

void CQelApp::InfoBoxID(unsigned id)
{
    InfoBox(LoadStringId(id).c_str());
}

void CQelApp::WarningBox(const char* text)
{
    platform::ShowMessageBox(platform::BoxKind::Warning, text ? text : "");
}

void CQelApp::WarningBoxID(unsigned id)
{
    WarningBox(LoadStringId(id).c_str());
}

CMainFrame* CQelApp::GetMainFrame() const
{
    return m_main_frame.data();
}

void CQelApp::OnAppAbout()
{
    CAboutDlg about(GetMainFrame());
    about.exec();
}

bool CQelApp::InitInstance(const std::vector<std::string>& args)
{
    auto splash = std::make_unique<CSplashDlg>();
    splash->show();
    // Start-up keeps the event loop waiting: let the window system map the
    // splash once, so the repaints of each step reach the screen.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    splash->SetStatusText("ライブラリを初期化中です...");
    platform::SetDefaultBoxCaption(LoadStringId(IDS_APP_TITLE));

    SelectDriver(DBKIND_NONE);
    // There is no OLE here: the workbooks are written as files, so nothing needs
    // initialising and this step cannot fail.

    splash->SetStatusText("設定を読み込み中です...");
    // The settings load re-reads the profile file; the recent files come from it.
    m_settings.Load();
    LoadRecentFiles();
    // A key file that is there but unusable is never replaced; the user is told
    // once, and the saved passwords stay stored until it is mended.
    const std::string keyError = platform::CSecretProtector::Instance().KeyError();
    if (!keyError.empty())
        ErrorBox(keyError.c_str());
    if (!m_doc_manager) {
        m_doc_manager = std::make_unique<CDocManagerEx>();
        m_doc_manager->AddDocTemplate(LoadStringId(IDS_DOC_TEMPLATE));
        CDocManagerEx::Install(m_doc_manager.get());
    }

    splash->SetStatusText("画面要素を構成中です...");
    auto* frame = new CMainFrame();
    if (!frame->Create()) {
        delete frame;
        return false;
    }
    m_main_frame = frame;

    CAppCommandLineInfo cmd;
    cmd.m_warn = [this](const std::string& text) { WarningBox(text.c_str()); };
    cmd.ParseArguments(args);
    if (!frame->ProcessShellCommand(cmd)) {
        delete frame;
        return false;
    }
    // A connection on the command line is made before the frame is first shown;
    // a failure is reported and start-up goes on unconnected.
    if (cmd.HasConnect()) {
        splash->SetStatusText("データベースに接続中です...");
        frame->Connect(cmd.Connect());
    }
    if (cmd.HasTitle()) {
        std::string title;
        cmd.GetTitle(title);
        frame->SetFixedTitle(title);
    }
    frame->MaximizeActiveChildIfSaved();
    frame->ShowAtStart();

    if (!m_settings.m_sqlexp_rootdir.empty() && platform::IsFolder(m_settings.m_sqlexp_rootdir)) {
        if (::chdir(platform::ToFsPath(m_settings.m_sqlexp_rootdir).c_str()) != 0) {
            // Not fatal: scripts are then opened relative to the old folder.
        }
    }
    return true;
}

void CQelApp::AddHistory(std::string sql)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
    CAppSettings& s = m_settings;
    for (int i = CAppSettings::kHistoryCount - 1; i > 0; --i) {
        s.m_sql[i] = std::move(s.m_sql[i - 1]);
        s.m_sql_date[i] = std::move(s.m_sql_date[i - 1]);
    }
    s.m_sql[0] = std::move(sql);
    s.m_sql_date[0] = stamp;
    // The history goes into the store now and its file follows on the writer's
    // thread, so a crash later in the day loses no history.
    s.WriteSection("SQLHistory");
    CProfileWriter::Get().Request();
}

void CQelApp::WaitForProfileWrites()
{
    CProfileWriter::Get().Wait();
}

void CQelApp::ExitInstance()
{
    delete m_main_frame.data();
    SaveRecentFiles();
    WaitForProfileWrites();
    m_settings.Save();
    DisconnectAll();
}

void CQelApp::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    std::erase(m_recent_files, path);
    m_recent_files.insert(m_recent_files.begin(), path);
    if (m_recent_files.size() > static_cast<size_t>(kRecentFileCount))
        m_recent_files.resize(kRecentFileCount);
}

void CQelApp::RemoveFromRecentFileList(const std::string& path) { std::erase(m_recent_files, path); }

void CQelApp::LoadRecentFiles()
{
    m_recent_files.clear();
    platform::CProfileStore& store = platform::CProfileStore::Instance();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        std::string path = store.GetString(kRecentSection, "File" + std::to_string(i));
        if (!path.empty())
            m_recent_files.push_back(path);
    }
}

void CQelApp::SaveRecentFiles()
{
    platform::CProfileStore& store = platform::CProfileStore::Instance();
    store.DeleteSection(kRecentSection);
    for (size_t i = 0; i < m_recent_files.size(); ++i)
        store.WriteString(kRecentSection, "File" + std::to_string(i + 1), m_recent_files[i]);
}

std::array<CDbDriver*, 10> CQelApp::AllDrivers()
{
    return {&m_null_driver, &m_null_companion, &m_psql_driver, &m_psql_companion, &m_mysql_driver,
            &m_mysql_companion, &m_odbc_driver, &m_odbc_companion, &m_ora_driver, &m_ora_companion};
}

void CQelApp::DisconnectAll()
{
    // In the order the destructors would run: the last constructed first.
    std::array<CDbDriver*, 10> drivers = AllDrivers();
    for (auto it = drivers.rbegin(); it != drivers.rend(); ++it)
        if ((*it)->IsConnected())
            (*it)->Disconnect();
}

#include "app/mainframe.h"

#include "app/connectparams.h"
#include "app/consolelogsink.h"
#include "app/runengine.h"

#include "app/appcommandlineinfo.h"
#include "app/childframe.h"
#include "app/commandicon.h"
#include "app/commandtable.h"
#include "app/connectdlg.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/folderbrowser.h"
#include "app/odbcdatasourcelist.h"
#include "app/qelapp.h"
#include "app/qeldoc.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/searchreplacedlg.h"
#include "app/settingsdlg.h"
#include "app/sqltracedlg.h"
#include "app/syntaxcoloreditor.h"
#include "controls/docmanagerex.h"
#include "controls/filedialogex.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/dbexplorertree.h"
#include "explorers/grepdlg.h"
#include "explorers/lhaarchiver.h"
#include "explorers/propertybar.h"
#include "explorers/sqlexplorerbar.h"
#include "app/sqlexplorerframehost.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"
#include "platform/ui/helpviewer.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "platform/uicall.h"
#include "util/strings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

#include <vector>

const char* const CMainFrame::kLayoutSection = "ControlBar";
const char* const CMainFrame::kLayoutKey = "State";

namespace {

// Raised whenever the set or the order of the panes and toolbars changes, so a
// layout saved by an older build is not applied to a different frame.
constexpr int kLayoutVersion = 1;

constexpr int kCaretLinePaneWidth = 75;
// Sizes the panes take when they are docked as at creation.
constexpr int kRightRowWidth = 260;
constexpr int kConsoleHeight = 180;

// X11 modifier bits as the xcb platform reports them in native modifiers.
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11Mod2Mask = 0x10; // Num Lock on the usual keymaps

QString Q(const char* sjis) { return platform::ToQt(sjis); }

// The table's target of a command (the frame's for an id it has not).
CCommandTable::Target TargetOf(int id)
{
    const CCommandTable::Entry* entry = CCommandTable::Find(id);
    return entry ? entry->target : CCommandTable::Target::Frame;
}

// The commands the active SQL window's view carries and enables.
bool IsViewCommand(int id) { return TargetOf(id) != CCommandTable::Target::Frame; }

// The grid that has the keyboard focus (itself or its viewport, not its cell
// editor, which handles the clipboard keys of its own text), or null.
CGridCtrl* FocusedGrid()
{
    QWidget* w = QApplication::focusWidget();
    if (auto* grid = qobject_cast<CGridCtrl*>(w))
        return grid;
    return w ? qobject_cast<CGridCtrl*>(w->parentWidget()) : nullptr;
}

// The Edit commands a focused grid takes before the view.
bool IsGridCommand(int id) { return TargetOf(id) == CCommandTable::Target::GridOrView; }

bool IsGridCommandEnabled(const CGridCtrl& grid, int id)
{
    switch (id) {
    case IDM_EDIT_COPY: return grid.CanCopy();
    case IDM_EDIT_CUT: return grid.CanCut();
    case IDM_EDIT_PASTE: return grid.CanPaste();
    case IDM_EDIT_SELECT_ALL: return grid.CanSelectAll();
    default: return false;
    }
}

void RunGridCommand(CGridCtrl& grid, int id)
{
    switch (id) {
    case IDM_EDIT_COPY: grid.OnEditCopy(); break;
    case IDM_EDIT_CUT: grid.OnEditCut(); break;
    case IDM_EDIT_PASTE: grid.OnEditPaste(); break;
    case IDM_EDIT_SELECT_ALL: grid.OnEditSelectAll(); break;
    default: break;
    }
}

// The view of an SQL window, when the window is one of the document windows.
CQelView* ViewOf(QMdiSubWindow* child)
{
    auto* frame = qobject_cast<CChildFrame*>(child);
    return frame ? frame->GetActiveView() : nullptr;
}

std::string DocumentTitle(const std::string& path, int number)
{
    if (path.empty())
        return "新規SQLｽｸﾘﾌﾟﾄ" + std::to_string(number);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stand-in SQL window: a plain text editor in an MDI child.
QMdiSubWindow* MakePlainSqlChild(CMainFrame& frame, const std::string& path, int untitled)
{
    std::string bytes;
    if (!path.empty() && !platform::ReadFileBytes(path, bytes))
        return nullptr;
    auto* editor = new QPlainTextEdit;
    QString text = platform::ToQt(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor->setPlainText(text);
    auto* child = new QMdiSubWindow;
    child->setWidget(editor);
    child->setAttribute(Qt::WA_DeleteOnClose);
    return child;
}

CMainFrame::SqlChildFactory& ChildFactory()
{
    static CMainFrame::SqlChildFactory factory = &MakePlainSqlChild;
    return factory;
}

} // namespace

void CMainFrame::SetSqlChildFactory(SqlChildFactory factory)
{
    ChildFactory() = factory ? std::move(factory) : SqlChildFactory(&MakePlainSqlChild);
}

CMainFrame::CMainFrame()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MainFrame"));
}

CMainFrame::~CMainFrame()
{
    // A run reports to the console and the grid: end it while they stand (a close
    // has done this already; a frame deleted without one has not).
    CancelRunAndWait();
    if (m_grep_dlg)
        m_grep_dlg->CancelSearch();
    // The explorer's workers report to the panes: end them while everything stands.
    if (m_db_explorer_bar)
        m_db_explorer_bar->Tree()->CancelFetches();
    m_destroying = true;
    qApp->removeEventFilter(this);
    // The drivers outlive the frame: none may keep the trace window.
    for (CDbDriver* driver : theApp.AllDrivers()) {
        driver->SetTraceWindow(nullptr);
        driver->SetConsoleWindow(nullptr);
    }
    // The panes first (the DB explorer joins its fetch workers, which may still be
    // tracing), then every other window, while the members that their last
    // signals (a pane hidden as it is deleted) would reach still exist.
    for (QDockWidget* pane : std::initializer_list<QDockWidget*>{m_db_explorer_bar, m_property_bar,
                                                                  m_sql_explorer_bar, m_console_bar})
        delete pane;
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// ---- Creation ----

bool CMainFrame::Create()
{
    // Themed icons from the start (the panes and the help window use the theme too);
    // every window of the program, the dialogs and SQL windows included, shows its icon.
    CCommandIcon::ChooseTheme();
    QApplication::setWindowIcon(CCommandIcon::Program());
    setAcceptDrops(true);
    m_mdi_area = new QMdiArea(this);
    m_mdi_area->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(m_mdi_area);
    connect(m_mdi_area, &QMdiArea::subWindowActivated, this, [this] {
        UpdateFrameTitle();
        UpdateCommands();
    });

    CreateMenus();
    if (!CreateToolbars())
        return false;
    CreateStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    m_find_dlg = new CSearchReplaceDlg(this);
    m_sql_trace_dlg = new CSqlTraceDlg(this);
    CreateGrepDlg();
    CreateLhaCommands();
    CreatePanes();
    // The console's find-in-column commands open the find window for its grid.
    connect(m_console_bar, &CConsoleBar::FindDialogRequested, this, [this] { m_find_dlg->Show(false, false); });
    addToolBar(Qt::BottomToolBarArea, m_db_toolbar);
    DockPanes();
    // The frame takes its size (or its maximised state) before the panes' layout
    // is restored: Qt fits a restored layout into the frame as it is then.
    RestoreWindowSize();
    m_tile_when_shown = !RestoreLayout();

    m_sql_explorer_host = std::make_unique<CSqlExplorerFrameHost>(*this);
    m_sql_explorer_bar->Start(m_sql_explorer_host.get());

    m_grid_shown = 0;
    m_has_result = 0;
    SelectHelpFile();
    if (theApp.m_settings.m_db_trace)
        m_sql_trace_dlg->show();

    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            SetActivePane(nullptr);
    });
    // Runs end, connections die and results arrive on workers: the commands are
    // asked again while the program idles, as well as on every change seen here.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    idle->start(250);
    UpdateFrameTitle();
    UpdateCommands();
    return true;
}

bool CMainFrame::CreateToolbars()
{
    m_main_toolbar = new QToolBar(Q("標準"), this);
    m_main_toolbar->setObjectName(QStringLiteral("MainToolBar"));
    m_db_toolbar = new QToolBar(Q("ﾃﾞｰﾀﾍﾞｰｽ"), this);
    m_db_toolbar->setObjectName(QStringLiteral("DbToolBar"));
    // The buttons in table order, a separator between groups.
    std::map<QToolBar*, int> lastGroup;
    for (const CCommandTable::Entry& entry : CCommandTable::Entries()) {
        if (entry.IsSeparator() || entry.bar == CCommandTable::Bar::None)
            continue;
        QToolBar* bar = entry.bar == CCommandTable::Bar::Main ? m_main_toolbar : m_db_toolbar;
        auto [it, first] = lastGroup.emplace(bar, entry.group);
        if (!first && it->second != entry.group) {
            bar->addSeparator();
            it->second = entry.group;
        }
        QAction* a = Action(entry.id);
        a->setIcon(CCommandIcon::Get(entry.icon));
        bar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, m_main_toolbar);
    for (QToolBar* bar : {m_main_toolbar, m_db_toolbar})
        connect(bar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommands);
    return true;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    const char* const texts[SBPANE_COUNT] = {"", "", "ｶﾅ", "CAP", "NUM", "SCRL", ""};
    for (int i = 0; i < SBPANE_COUNT; ++i) {
        auto* pane = new QLabel(Q(texts[i]), bar);
        pane->setObjectName(QStringLiteral("StatusPane%1").arg(i));
        pane->setFrameStyle(i == SBPANE_MESSAGE ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
        pane->setContentsMargins(2, 0, 2, 0);
        m_status_panes[i] = pane;
    }
    // The lock states are known only from key events on X11; until then (and
    // always for kana and scroll lock) the indicators stay greyed.
    for (int i = SBPANE_KANA; i <= SBPANE_SCROLL; ++i)
        m_status_panes[i]->setEnabled(false);
    m_status_panes[SBPANE_CONNECTION]->setMinimumWidth(10);
    // At least its designed width, and wide enough for the longest text it shows
    // (a seven-digit console row) in the font this machine has.
    QLabel* caret = m_status_panes[SBPANE_CARET_LINE];
    const int longest = caret->fontMetrics().horizontalAdvance(Q("9999999行目(ｺﾝｿｰﾙ)"));
    const QMargins m = caret->contentsMargins();
    caret->setFixedWidth(std::max(kCaretLinePaneWidth, longest + m.left() + m.right() + 2 * caret->frameWidth() + 4));
    // Every pane is a permanent widget, so the bar's own message area (which
    // would paint over them) stays unused: tips go to pane 0 (see event()).
    for (int i = 0; i < SBPANE_COUNT; ++i)
        bar->addPermanentWidget(m_status_panes[i], i <= SBPANE_CONNECTION ? 1 : 0);
}

void CMainFrame::CreatePanes()
{
    m_property_bar = new CPropertyBar(this);
    m_db_explorer_bar = new CDbExplorerBar(this);
    m_sql_explorer_bar = new CSqlExplorerBar(this);
    m_console_bar = new CConsoleBar(this);
    for (QDockWidget* pane : std::initializer_list<QDockWidget*>{m_property_bar, m_db_explorer_bar,
                                                                  m_sql_explorer_bar, m_console_bar}) {
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
        connect(pane, &QDockWidget::visibilityChanged, this, &CMainFrame::UpdateCommands);
    }
    connect(m_console_bar->m_log, &CConsoleLogEdit::EmptinessChanged, this, &CMainFrame::UpdateCommands);
}

void CMainFrame::DockPanes()
{
    addDockWidget(Qt::RightDockWidgetArea, m_property_bar, Qt::Vertical);
    splitDockWidget(m_property_bar, m_db_explorer_bar, Qt::Vertical);
    splitDockWidget(m_db_explorer_bar, m_sql_explorer_bar, Qt::Vertical);
    addDockWidget(Qt::BottomDockWidgetArea, m_console_bar);
    TileRightRow();
}

void CMainFrame::TileRightRow()
{
    resizeDocks({m_property_bar, m_db_explorer_bar, m_sql_explorer_bar}, {1, 1, 1}, Qt::Vertical);
    resizeDocks({m_property_bar}, {kRightRowWidth}, Qt::Horizontal);
    resizeDocks({m_console_bar}, {kConsoleHeight}, Qt::Vertical);
}

// ---- Menus and commands ----

QAction* CMainFrame::MakeAction(const CCommandTable::Entry& entry)
{
    const int id = entry.id;
    auto* action = new QAction(Q(entry.text), this);
    action->setData(id);
    action->setEnabled(false);
    action->setCheckable(entry.checkable);
    QList<QKeySequence> keys;
    for (int key : entry.keys)
        if (key != 0)
            keys.push_back(QKeySequence(QKeyCombination::fromCombined(key)));
    action->setShortcuts(keys);
    m_actions[id] = action;
    connect(action, &QAction::triggered, this, [this, id] {
        if (CGridCtrl* grid = FocusedGrid(); grid && IsGridCommand(id)) {
            if (IsGridCommandEnabled(*grid, id))
                RunGridCommand(*grid, id);
        } else if (CQelView* view = ViewOf(ActiveSqlChild()); view && IsViewCommand(id)) {
            view->OnCommand(id);
        } else {
            auto h = m_handlers.find(id);
            if (h != m_handlers.end())
                h->second();
        }
        UpdateCommands();
    });
    return action;
}

void CMainFrame::Handle(int id, std::function<void()> handler)
{
    m_handlers[id] = std::move(handler);
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CMainFrame::Menu(const std::string& path) const
{
    auto it = m_menus.find(path);
    return it == m_menus.end() ? nullptr : it->second;
}

// The menu bar from the command table: each menu and submenu where its first
// entry stands, the commands and separators in table order.
void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    auto menuOf = [this, bar](const std::string& path) {
        if (QMenu* m = Menu(path))
            return m;
        const size_t cut = path.rfind(CCommandTable::kMenuPathSeparator);
        auto* m = new QMenu(Q(path.substr(cut == std::string::npos ? 0 : cut + 1).c_str()), this);
        if (cut == std::string::npos) {
            bar->addMenu(m);
            connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
        } else {
            Menu(path.substr(0, cut))->addMenu(m);
        }
        m_menus[path] = m;
        return m;
    };
    for (const CCommandTable::Entry& entry : CCommandTable::Entries()) {
        if (entry.IsSeparator()) {
            QAction* separator = menuOf(entry.menu)->addSeparator();
            if (entry.id == CCommandTable::kRecentFilesSlot)
                m_recent_separator = separator;
            continue;
        }
        QAction* action = MakeAction(entry);
        if (entry.menu)
            menuOf(entry.menu)->addAction(action);
        else
            addAction(action); // its key works whatever bar is shown
    }
    m_file_menu = Menu(CCommandTable::kFileMenu);
    m_edit_menu = Menu(CCommandTable::kEditMenu);
    connect(m_file_menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFileMenu);
    QMenu* window = Menu(CCommandTable::kWindowMenu);
    connect(window, &QMenu::aboutToShow, this, [this, window] { ListOpenWindows(*window); });

    std::vector<QKeySequence> keys;
    for (auto& [id, action] : m_actions)
        for (const QKeySequence& key : action->shortcuts())
            keys.push_back(key);
    CSyntaxColorEditor::SetCommandKeys(std::move(keys));
    InstallHandlers();
}

// The frame's own handlers; the view's and the grid's commands go to them (see
// MakeAction), the tools' handlers are installed with their windows.
void CMainFrame::InstallHandlers()
{
    Handle(IDM_FILE_NEW, [this] { NewSqlWindow(); });
    Handle(IDM_FILE_OPEN, [this] {
        std::string path;
        if (CDocManagerEx::PromptOpenFileName(this, path))
            OpenDocumentFile(path);
    });
    Handle(IDM_FILE_SAVE, [this] {
        if (auto* child = qobject_cast<CChildFrame*>(ActiveSqlChild()))
            child->Save();
    });
    Handle(IDM_FILE_SAVE_AS, [this] {
        if (auto* child = qobject_cast<CChildFrame*>(ActiveSqlChild()))
            child->SaveAs();
    });
    Handle(IDM_FILE_CLOSE, [this] {
        if (QMdiSubWindow* child = ActiveSqlChild())
            child->close();
    });
    Handle(IDM_FILE_PRINT, [this] {
        if (auto* child = qobject_cast<CChildFrame*>(ActiveSqlChild()))
            child->GetActiveView()->Print(Printer(), false);
    });
    Handle(IDM_FILE_PRINT_PREVIEW, [this] {
        if (auto* child = qobject_cast<CChildFrame*>(ActiveSqlChild()))
            child->GetActiveView()->Print(Printer(), true);
    });
    Handle(IDM_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
    Handle(IDM_APP_EXIT, [this] { close(); });

    Handle(IDM_VIEW_TOOLBAR, [this] { ToggleControlBar(m_main_toolbar); });
    Handle(IDM_VIEW_DB_TOOLBAR, [this] { ToggleControlBar(m_db_toolbar); });
    Handle(IDM_VIEW_STATUS_BAR, [this] { ToggleControlBar(statusBar()); });
    Handle(IDM_VIEW_SQL_EXPLORER, [this] { ToggleControlBar(m_sql_explorer_bar); });
    Handle(IDM_VIEW_DB_EXPLORER, [this] { ToggleControlBar(m_db_explorer_bar); });
    Handle(IDM_VIEW_PROPERTY, [this] { ToggleControlBar(m_property_bar); });
    Handle(IDM_VIEW_CONSOLE, [this] { ToggleControlBar(m_console_bar); });
    Handle(IDM_VIEW_SQL_TRACE, [this] { OnSqlTraceCommand(); });
    Handle(IDM_VIEW_RESET_LAYOUT, [this] { OnResetLayout(); });

    Handle(IDM_DB_CONNECT, [this] { OnConnect(); });
    Handle(IDM_DB_DISCONNECT, [this] { OnDisconnect(); });
    Handle(IDM_SQL_SHOW_ERROR_POS, [this] { ShowErrorPosition(); });
    Handle(IDM_CONSOLE_CLEAR, [this] { OnClearConsole(); });

    Handle(IDM_TOOL_SETTINGS, [this] { OnSettings(); });

    Handle(IDM_WINDOW_CASCADE, [this] { m_mdi_area->cascadeSubWindows(); });
    Handle(IDM_WINDOW_TILE, [this] { m_mdi_area->tileSubWindows(); });
    Handle(IDM_WINDOW_NEXT, [this] { m_mdi_area->activateNextSubWindow(); });
    Handle(IDM_WINDOW_PREV, [this] { m_mdi_area->activatePreviousSubWindow(); });

    Handle(IDM_HELP_QEL, [this] { OnHelp("qel.hlp"); });
    Handle(IDM_HELP_PSQL, [this] { OnHelp("psql.hlp"); });
    Handle(IDM_HELP_MYSQL, [this] { OnHelp("mysql.hlp"); });
    Handle(IDM_HELP_ODBC, [this] { OnHelp("odbc.hlp"); });
    Handle(IDM_HELP_ORACLE, [this] { OnHelp("ora.hlp"); });
    Handle(IDM_APP_ABOUT, [] { theApp.OnAppAbout(); });
    Handle(IDM_HELP_CONTEXT, [] { QWhatsThis::enterWhatsThisMode(); });
}

// The GREP window lives hidden from the frame's creation on; the command shows it.
void CMainFrame::CreateGrepDlg()
{
    m_grep_dlg = new CGrepDlg(this);
    m_grep_dlg->SetFolderPicker([](QWidget* owner, const std::string& title, std::string& fs_path) {
        CFolderBrowser browser;
        browser.m_owner = owner;
        browser.m_title = title;
        if (!browser.Browse())
            return false;
        fs_path = browser.m_fs_path;
        return true;
    });
    m_grep_dlg->SetErrorReporter([](const char* text, int code) { theApp.ErrorBox(text, static_cast<unsigned>(code)); });
    Handle(IDM_TOOL_GREP, [this] {
        m_grep_dlg->show();
        m_grep_dlg->raise();
        m_grep_dlg->activateWindow();
    });
}

namespace {

// The file a file dialog chose, as the file system names it.
std::string ChosenFsPath(CFileDialogEx& dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        return QFile::encodeName(QDir::cleanPath(files.first())).toStdString();
    return platform::ToFsPath(dialog.GetPathName());
}

bool AskOkCancel(const std::string& text)
{
    return platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, text) == platform::BoxAnswer::Ok;
}

} // namespace

// The three LHA commands: each makes an archiver from the settings, asks for the
// files and folders, confirms and calls it; the archiver reports the outcome.
void CMainFrame::CreateLhaCommands()
{
    auto make = [](CLhaArchiver& archiver) {
        archiver.SetSelfExtract(theApp.m_settings.m_lha_issfx != 0);
        archiver.SetAutoCreateFolder(theApp.m_settings.m_lha_auto_create_folder != 0);
        archiver.SetCompressMethod(theApp.m_settings.m_lha_compress_version);
        archiver.SetErrorReporter([](const std::string& text, int code) {
            theApp.ErrorBox(text.c_str(), static_cast<unsigned>(code));
        });
        if (archiver.LoadDll())
            return true;
        std::string text;
        archiver.GetErrorText(text);
        theApp.ErrorBox(text.c_str(), static_cast<unsigned>(platform::LastSystemError()));
        return false;
    };
    auto ask_archive = [this](const std::string& source) -> std::string {
        const bool sfx = theApp.m_settings.m_lha_issfx != 0;
        CFileDialogEx save(false, sfx ? "exe" : "lzh", nullptr,
                           CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt,
                           sfx ? "exeﾌｧｲﾙ(*.exe)|*.exe||" : "lzhﾌｧｲﾙ(*.lzh)|*.lzh||", this);
        save.SetTitle("圧縮ファイルの保存名を指定して下さい");
        if (save.DoModal() != CFileDialogEx::IDOK)
            return {};
        const std::string archive = ChosenFsPath(save);
        if (!AskOkCancel("「" + source + "」を\r\n\r\n「" + platform::FromFsPath(archive)
                         + "」に圧縮します。\r\n\r\nよろしいですか？"))
            return {};
        return archive;
    };
    Handle(IDM_LHA_COMPRESS_FILE, [this, make, ask_archive] {
        CLhaArchiver archiver;
        if (!make(archiver))
            return;
        CFileDialogEx open(true, nullptr, nullptr, CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagFileMustExist,
                           "全てのﾌｧｲﾙ(*.*)|*.*||", this);
        open.SetTitle("圧縮するファイルを選択して下さい");
        if (open.DoModal() != CFileDialogEx::IDOK)
            return;
        const std::string source = ChosenFsPath(open);
        const std::string archive = ask_archive(platform::FromFsPath(source));
        if (!archive.empty())
            archiver.Compress(source, archive, this, false);
    });
    Handle(IDM_LHA_COMPRESS_FOLDER, [this, make, ask_archive] {
        CLhaArchiver archiver;
        if (!make(archiver))
            return;
        CFolderBrowser browser;
        browser.m_owner = this;
        browser.m_title = "圧縮するフォルダを選択して下さい。";
        if (!browser.Browse())
            return;
        const std::string archive = ask_archive(browser.m_path);
        if (!archive.empty())
            archiver.Compress(browser.m_fs_path, archive, this, true);
    });
    Handle(IDM_LHA_EXTRACT, [this, make] {
        CLhaArchiver archiver;
        if (!make(archiver))
            return;
        CFileDialogEx open(true, nullptr, nullptr, CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagFileMustExist,
                           "lzhﾌｧｲﾙ(*.lzh)|*.lzh||", this);
        open.SetTitle("解凍するファイルを選択して下さい");
        if (open.DoModal() != CFileDialogEx::IDOK)
            return;
        const std::string archive = ChosenFsPath(open);
        CFolderBrowser browser;
        browser.m_owner = this;
        browser.m_title = "解凍先のフォルダを選択して下さい。";
        if (!browser.Browse())
            return;
        const std::string destination = browser.m_fs_path + "/";
        if (!AskOkCancel("「" + platform::FromFsPath(archive) + "」を\r\n\r\n「" + browser.m_path
                         + "/」に解凍します。\r\n\r\nよろしいですか？"))
            return;
        archiver.Extract(archive, destination, this);
    });
}

// The open windows at the end of the Window menu, "&1 title" and on, the
// active one checked; choosing one activates it.
void CMainFrame::ListOpenWindows(QMenu& menu)
{
    for (QAction* old : m_window_list_actions)
        delete old;
    m_window_list_actions.clear();
    const QList<QMdiSubWindow*> windows = m_mdi_area->subWindowList();
    if (windows.isEmpty())
        return;
    m_window_list_actions.push_back(menu.addSeparator());
    constexpr int kListed = 9;
    for (int i = 0; i < windows.size() && i < kListed; ++i) {
        QMdiSubWindow* window = windows[i];
        QAction* item = menu.addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == ActiveSqlChild());
        connect(item, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (window)
                m_mdi_area->setActiveSubWindow(window);
        });
        m_window_list_actions.push_back(item);
    }
}

void CMainFrame::RequestCommandUpdate()
{
    if (m_command_update_pending)
        return;
    m_command_update_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_command_update_pending = false;
        UpdateCommands();
    });
}

void CMainFrame::UpdateCommands()
{
    if (m_destroying)
        return;
    CDbDriver* driver = theApp.m_current_driver;
    const bool document = qobject_cast<CChildFrame*>(ActiveSqlChild()) != nullptr;
    // The table's state of each command first; the view and a focused grid then
    // decide for the commands they carry.
    for (const CCommandTable::Entry& entry : CCommandTable::Entries()) {
        QAction* action = entry.IsSeparator() ? nullptr : Action(entry.id);
        if (!action)
            continue;
        bool enabled = m_handlers.count(entry.id) != 0;
        switch (entry.state) {
        case CCommandTable::State::Handler: break;
        case CCommandTable::State::SqlWindow: enabled = ActiveSqlChild() != nullptr; break;
        case CCommandTable::State::Document: enabled = document; break;
        case CCommandTable::State::Connected: enabled = driver->IsConnected(); break;
        case CCommandTable::State::NotConnected: enabled = !driver->IsConnected(); break;
        case CCommandTable::State::Rule: enabled = IsEnabledByRule(entry.id); break;
        }
        action->setEnabled(enabled);
    }
    if (CQelView* view = ViewOf(ActiveSqlChild()))
        for (auto& [id, action] : m_actions)
            if (IsViewCommand(id))
                action->setEnabled(view->IsCommandEnabled(id));
    if (CGridCtrl* grid = FocusedGrid())
        for (auto& [id, action] : m_actions)
            if (IsGridCommand(id))
                action->setEnabled(IsGridCommandEnabled(*grid, id));

    const std::pair<int, QWidget*> bars[] = {
        {IDM_VIEW_TOOLBAR, m_main_toolbar},         {IDM_VIEW_DB_TOOLBAR, m_db_toolbar},
        {IDM_VIEW_STATUS_BAR, statusBar()},         {IDM_VIEW_SQL_EXPLORER, m_sql_explorer_bar},
        {IDM_VIEW_DB_EXPLORER, m_db_explorer_bar},  {IDM_VIEW_PROPERTY, m_property_bar},
        {IDM_VIEW_CONSOLE, m_console_bar},          {IDM_VIEW_SQL_TRACE, m_sql_trace_dlg},
    };
    for (const auto& [id, bar] : bars)
        Action(id)->setChecked(bar && !bar->isHidden());

    // The Edit menu belongs to an SQL window.
    if (m_edit_menu)
        m_edit_menu->menuAction()->setVisible(ActiveSqlChild() != nullptr);
}

// The commands whose state is a rule of the frame's own.
bool CMainFrame::IsEnabledByRule(int id) const
{
    CDbDriver* driver = theApp.m_current_driver;
    switch (id) {
    case IDM_CONSOLE_CLEAR: return m_console_bar && m_console_bar->LogHasText() && !m_executing;
    case IDM_SQL_SHOW_ERROR_POS: return driver->IsConnected() && driver->HasErrorOffset() && m_error_pos_valid;
    default: return false;
    }
}

// ---- SQL windows ----

bool CMainFrame::ProcessShellCommand(const CAppCommandLineInfo& cmd)
{
    switch (cmd.m_nShellCommand) {
    case CAppCommandLineInfo::FileNew:
        return NewSqlWindow() != nullptr;
    case CAppCommandLineInfo::FileOpen:
        return OpenDocumentFile(cmd.m_strFileName) != nullptr;
    case CAppCommandLineInfo::FilePrint:
    case CAppCommandLineInfo::FilePrintTo:
        return PrintFromCommandLine(cmd);
    default:
        return true;
    }
}

namespace {

QString& CommandLinePrintFile()
{
    static QString path;
    return path;
}

} // namespace

void CMainFrame::SetCommandLinePrintFile(const QString& path) { CommandLinePrintFile() = path; }

// /p prints the file on the default printer, /pt on the one named, without a
// dialog; then the program ends, as it would after the print command.
bool CMainFrame::PrintFromCommandLine(const CAppCommandLineInfo& cmd)
{
    QMdiSubWindow* child = OpenDocumentFile(cmd.m_strFileName);
    CQelView* view = ViewOf(child);
    if (!view)
        return child != nullptr;
    QPrinter printer;
    if (!CommandLinePrintFile().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(CommandLinePrintFile());
    } else if (cmd.m_nShellCommand == CAppCommandLineInfo::FilePrintTo && !cmd.m_strPrinterName.empty()) {
        printer.setPrinterName(platform::ToQt(cmd.m_strPrinterName));
    }
    view->PrintTo(printer);
    QTimer::singleShot(0, this, &QWidget::close);
    return true;
}

QMdiSubWindow* CMainFrame::NewSqlWindow()
{
    const int number = ++m_new_document_count;
    QMdiSubWindow* child = ChildFactory()(*this, std::string(), number);
    if (!child)
        return nullptr;
    if (child->windowTitle().isEmpty())
        child->setWindowTitle(platform::ToQt(DocumentTitle("", number)));
    AddSqlChild(child);
    return child;
}

QMdiSubWindow* CMainFrame::OpenDocumentFile(const std::string& path)
{
    // A file already open in a window is not opened twice: its window comes
    // forward with its edits (a second copy would overwrite the first on save).
    for (QMdiSubWindow* open : m_mdi_area->subWindowList())
        if (auto* window = qobject_cast<CChildFrame*>(open)) {
            const std::string& shown = window->GetDocument()->GetPathName();
            if (!shown.empty() && platform::SameFile(shown, path)) {
                m_mdi_area->setActiveSubWindow(window);
                theApp.AddToRecentFileList(path);
                return window;
            }
        }
    QMdiSubWindow* child = ChildFactory()(*this, path, 0);
    if (!child) {
        std::string text = "ﾌｧｲﾙを開けません。\r\n" + path;
        theApp.ErrorBox(text.c_str(), static_cast<unsigned>(platform::LastSystemError()));
        return nullptr;
    }
    if (child->windowTitle().isEmpty())
        child->setWindowTitle(platform::ToQt(DocumentTitle(path, 0)));
    AddSqlChild(child);
    theApp.AddToRecentFileList(path);
    return child;
}

void CMainFrame::UpdateRecentFileMenu()
{
    for (QAction* a : m_recent_actions)
        delete a;
    m_recent_actions.clear();
    const std::vector<std::string>& files = theApp.RecentFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(platform::ToQt(files[i]));
        auto* a = new QAction(text, m_file_menu);
        a->setData(IDM_FILE_MRU_FIRST + static_cast<int>(i));
        const std::string path = files[i];
        // An entry that cannot be opened any more leaves the list, as the
        // framework's list does.
        connect(a, &QAction::triggered, this, [this, path] {
            if (!OpenDocumentFile(path))
                theApp.RemoveFromRecentFileList(path);
        });
        m_file_menu->insertAction(m_recent_separator, a);
        m_recent_actions.push_back(a);
    }
    m_recent_separator->setVisible(!files.empty());
}

void CMainFrame::AddSqlChild(QMdiSubWindow* child)
{
    m_mdi_area->addSubWindow(child);
    connect(child, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateFrameTitle);
    // A new window takes three quarters of the area (at least), not the editor's
    // small size hint.
    const QSize area = m_mdi_area->viewport()->size();
    if (!area.isEmpty())
        child->resize(std::max(child->width(), area.width() * 3 / 4), std::max(child->height(), area.height() * 3 / 4));
    child->show();
    m_mdi_area->setActiveSubWindow(child);
}

QMdiSubWindow* CMainFrame::ActiveSqlChild() const
{
    // The current window stays current while another program or a message box is
    // active (activeSubWindow forgets it until the frame is activated again).
    return m_mdi_area ? m_mdi_area->currentSubWindow() : nullptr;
}

void CMainFrame::MaximizeActiveChildIfSaved()
{
    if (QMdiSubWindow* child = ActiveSqlChild(); child && theApp.m_settings.m_view_ismax)
        child->showMaximized();
}

void CMainFrame::ShowAtStart()
{
    if (theApp.m_settings.m_main_ismax)
        showMaximized();
    else
        show();
}

void CMainFrame::SetFixedTitle(const std::string& title)
{
    m_fixed_title = title;
    m_has_fixed_title = 1;
    UpdateFrameTitle();
}

QString CMainFrame::FrameTitle() const
{
    if (m_has_fixed_title)
        return platform::ToQt(m_fixed_title);
    QString title = platform::ToQt(LoadStringId(IDS_APP_TITLE));
    if (QMdiSubWindow* child = ActiveSqlChild())
        title += QStringLiteral(" - ") + child->windowTitle();
    return title;
}

void CMainFrame::UpdateFrameTitle()
{
    const QString title = FrameTitle();
    if (windowTitle() != title)
        setWindowTitle(title);
}

bool CMainFrame::event(QEvent* event)
{
    // Menu and toolbar tips go to the message pane.
    if (event->type() == QEvent::StatusTip) {
        if (m_status_panes[SBPANE_MESSAGE])
            m_status_panes[SBPANE_MESSAGE]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    const bool result = QMainWindow::event(event);
    // A maximised MDI child writes its own title into the frame's caption; the
    // caption is always ours (and exactly the fixed title when one is set).
    if (event->type() == QEvent::WindowTitleChange && m_mdi_area)
        UpdateFrameTitle();
    return result;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            OpenDocumentFile(platform::FromQt(url.toLocalFile()));
    event->acceptProposedAction();
}

// ---- Operations ----

void CMainFrame::ShowConsoleLog(bool log)
{
    m_console_bar->ShowLog(log);
    m_grid_shown = log ? 0 : 1;
}

void CMainFrame::ToggleControlBar(QWidget* bar)
{
    if (!bar)
        return;
    bar->setVisible(bar->isHidden());
    UpdateCommands();
}

void CMainFrame::SelectHelpFile()
{
    const char* name = "qel.hlp";
    switch (theApp.m_settings.m_db_dbms) {
    case DBKIND_POSTGRESQL: name = "psql.hlp"; break;
    case DBKIND_MYSQL: name = "mysql.hlp"; break;
    case DBKIND_ODBC: name = "odbc.hlp"; break;
    case DBKIND_ORACLE: name = "ora.hlp"; break;
    default: break;
    }
    m_util.GetModuleDir(m_help_file);
    m_help_file += name;
}

void CMainFrame::ShowErrorPosition()
{
    if (!m_executing_child) {
        theApp.WarningBoxID(IDS_NO_EXECUTING_DOCUMENT);
        return;
    }
    m_mdi_area->setActiveSubWindow(m_executing_child);
    if (CQelView* view = ViewOf(m_executing_child))
        view->SendMessage(UM_SHOW_ERROR_POS);
}

void CMainFrame::ActivateExecutingChild()
{
    if (m_executing_child)
        m_mdi_area->setActiveSubWindow(m_executing_child);
}

void CMainFrame::OnResetLayout()
{
    for (QToolBar* bar : {m_main_toolbar, m_db_toolbar}) {
        removeToolBar(bar);
        bar->show();
    }
    addToolBar(Qt::TopToolBarArea, m_main_toolbar);
    statusBar()->show();
    const auto panes = {static_cast<QDockWidget*>(m_property_bar), static_cast<QDockWidget*>(m_db_explorer_bar),
                        static_cast<QDockWidget*>(m_sql_explorer_bar), static_cast<QDockWidget*>(m_console_bar)};
    for (QDockWidget* pane : panes) {
        pane->setFloating(false);
        removeDockWidget(pane);
    }
    DockPanes();
    for (QDockWidget* pane : panes)
        pane->show();
    addToolBar(Qt::BottomToolBarArea, m_db_toolbar);
    // The panes were hidden while docked again: share the space out once laid out.
    QTimer::singleShot(0, this, &CMainFrame::TileRightRow);
    UpdateCommands();
}

// ---- connect and disconnect ----

namespace {

using platform::CWaitCursor;

} // namespace

void CMainFrame::OnConnect()
{
    const std::vector<std::string> sources = COdbcDataSourceList::ReadAll();
    CConnectDlg dlg(this);
    dlg.m_dsn_list = &sources;
    if (dlg.exec() != QDialog::Accepted)
        return;
    Connect(dlg.m_params);
}

void CMainFrame::OnSettings()
{
    const std::vector<std::string> sources = COdbcDataSourceList::ReadAll();
    CSettingsDlg dlg(this);
    dlg.m_dsn_list = &sources;
    dlg.exec();
}

void CMainFrame::Connect(const CConnectParams& params)
{
    theApp.SelectDriver(params.m_dbms);
    ConnectPair(params, *theApp.m_current_driver, *theApp.m_companion_driver);
}

void CMainFrame::ConnectPair(const CConnectParams& params, CDbDriver& current, CDbDriver& companion)
{
    CWaitCursor wait;
    for (CDbDriver* d : {&current, &companion}) {
        if (!d->IsClientLibraryLoaded() && !d->LoadClientLibrary()) {
            theApp.ErrorBoxID(IDS_LOAD_CLIENT_LIBRARY_FAILED, unsigned(platform::LastSystemError()), d);
            return;
        }
    }
    const CAppSettings& s = theApp.m_settings;
    // Every parameter goes to the current driver, then to the companion.
    auto both = [&](auto&& set) {
        set(current);
        set(companion);
    };
    both([&](CDbDriver& d) { d.SetDatabaseName(params.m_dbname.c_str()); });
    both([&](CDbDriver& d) { d.SetPort(params.m_portno.c_str()); });
    both([&](CDbDriver& d) { d.SetOptions(params.m_option.c_str()); });
    both([&](CDbDriver& d) { d.SetTty(params.m_tty.c_str()); });
    both([&](CDbDriver& d) { d.SetUnixSocket(params.m_unix_sock.c_str()); });
    both([&](CDbDriver& d) { d.SetCompress(params.m_compress != 0); });
    both([&](CDbDriver& d) { d.SetDbmsOutput(s.m_ora_output != 0); });
    both([&](CDbDriver& d) { d.SetAutoCommit(s.m_ora_autocom != 0); });
    companion.SetUserSession(false);
    both([&](CDbDriver& d) { d.SetTraceWindow(m_sql_trace_dlg); });
    both([&](CDbDriver& d) { d.SetTraceEnabled(s.m_db_trace.load() != 0); });

    const char* user = params.m_user.c_str();
    const char* password = params.m_passwd.c_str();
    const char* server = params.m_server.c_str();
    if (!current.Connect(user, password, server)) {
        theApp.ErrorBoxID(IDS_CONNECT_FAILED, unsigned(platform::LastSystemError()), &current);
        return;
    }
    if (!companion.Connect(user, password, server)) {
        theApp.ErrorBoxID(IDS_CONNECT_FAILED, unsigned(platform::LastSystemError()), &companion);
        current.Disconnect();
        return;
    }
    if (!m_console_sink)
        m_console_sink = std::make_unique<CConsoleLogSink>();
    current.SetConsoleWindow(m_console_sink.get());
    both([&](CDbDriver& d) { d.SetEucConversion(s.m_psql_euc != 0); });
    companion.SetShowSystemObjects(s.GetShowSystemObjects(params.m_dbms) != 0);

    std::string text;
    current.GetConnectionKey(text);
    m_connection_key = text;
    theApp.m_bookmark.SetKey(text);
    current.GetServerVersion(text);
    AppendConsoleText(text + LoadStringId(IDS_CONNECTED));
    current.GetConnectionCaption(text);
    SetStatusPaneText(SBPANE_CONNECTION, text);
    m_db_explorer_bar->RefreshTree();
    SelectHelpFile();
    UpdateCommands();
}

void CMainFrame::OnDisconnect()
{
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, LoadStringId(IDS_DISCONNECT_CONFIRM)) !=
        platform::BoxAnswer::Ok)
        return;
    // Any run (batch, export, transaction, not only an execute) uses the current
    // session: ask, then cancel it and wait for its worker before closing.
    if (m_executing) {
        if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, LoadStringId(IDS_CLOSE_WHILE_EXECUTING)) !=
            platform::BoxAnswer::Ok)
            return;
        CancelRunAndWait();
    }
    CWaitCursor wait;
    {
        // No explorer fetch may use the companion while it closes.
        auto hold = m_db_explorer_bar->StopFetch();
        CDbDriver* current = theApp.m_current_driver;
        std::string version;
        current->GetServerVersion(version);
        current->Disconnect();
        theApp.m_companion_driver->Disconnect();
        m_db_explorer_bar->ClearTree();
        m_grid_shown = 0;
        m_has_result = 0;
        ShowConsoleLog(true);
        AppendConsoleText(version + LoadStringId(IDS_DISCONNECTED));
    }
    SetStatusPaneText(SBPANE_CONNECTION, "");
    UpdateCommands();
}

void CMainFrame::OnConnectionLost(CDbDriver* driver)
{
    if (driver != theApp.m_current_driver || driver->IsConnected())
        return;
    {
        auto hold = m_db_explorer_bar->StopFetch();
        theApp.m_companion_driver->Disconnect();
        m_db_explorer_bar->ClearTree();
    }
    std::string version;
    driver->GetServerVersion(version);
    ShowConsoleLog(true);
    AppendConsoleText(version + LoadStringId(IDS_DISCONNECTED));
    SetStatusPaneText(SBPANE_CONNECTION, "");
    UpdateCommands();
}

void CMainFrame::CancelRunAndWait()
{
    if (!m_executing)
        return;
    // The window that started the run cancels its own worker and waits for it.
    if (CQelView* view = ViewOf(m_executing_child))
        view->SendMessage(UM_CANCEL_SQL);
    if (!m_executing)
        return;
    // A run without such a window (a batch, an export): the same steps here.
    m_cancel_requested = 1;
    theApp.m_current_driver->CancelQuery();
    platform::WaitWithEvents([this] { return m_executing == 0; });
    m_cancel_requested = 0;
}

void CMainFrame::OnSqlTraceCommand()
{
    if (!m_sql_trace_dlg->isHidden()) {
        m_sql_trace_dlg->hide();
        return;
    }
    m_sql_trace_dlg->show();
    CAppSettings& settings = theApp.m_settings;
    if (!settings.m_db_trace
        && platform::ShowMessageBox(platform::BoxKind::QuestionYesNo, LoadStringId(IDS_ASK_TRACE_ON))
               == platform::BoxAnswer::Yes) {
        settings.m_db_trace = 1;
        theApp.m_current_driver->SetTraceEnabled(true);
        theApp.m_companion_driver->SetTraceEnabled(true);
    }
}

void CMainFrame::OnClearConsole()
{
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, LoadStringId(IDS_CONFIRM_CLEAR_CONSOLE))
        != platform::BoxAnswer::Ok)
        return;
    m_console_bar->ClearLog();
    ShowConsoleLog(true);
    m_has_result = 0;
    m_executing_child = nullptr;
}

void CMainFrame::OnHelp(const char* helpFile)
{
    std::string error;
    if (!platform::OpenHelpPage(helpFile, "", &error)) {
        std::string text = std::string("ﾍﾙﾌﾟﾌｧｲﾙを開けません。\r\n") + error;
        theApp.WarningBox(text.c_str());
    }
}

QPrinter& CMainFrame::Printer()
{
    // One printer for the run, so the page setup holds for every print.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void CMainFrame::OnPrintSetup()
{
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

// ---- Status bar ----

void CMainFrame::SetStatusPaneText(int pane, const std::string& text)
{
    if (pane >= 0 && pane < SBPANE_COUNT)
        m_status_panes[pane]->setText(platform::ToQt(text));
}

std::string CMainFrame::GetStatusPaneText(int pane) const
{
    if (pane < 0 || pane >= SBPANE_COUNT)
        return std::string();
    return platform::FromQt(m_status_panes[pane]->text());
}

void CMainFrame::UpdateLockPanes(quint32 nativeModifiers)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_status_panes[SBPANE_CAPS]->setEnabled(nativeModifiers & kX11LockMask);
    m_status_panes[SBPANE_NUM]->setEnabled(nativeModifiers & kX11Mod2Mask);
}

// ---- Pane captions ----

void CMainFrame::SetActivePane(QWidget* pane)
{
    const QString active = QStringLiteral("QDockWidget::title { background: #a9c8ee; padding-left: 4px; }");
    const QString inactive = QStringLiteral("QDockWidget::title { background: #dcdcdc; padding-left: 4px; }");
    for (QDockWidget* p : std::initializer_list<QDockWidget*>{m_property_bar, m_db_explorer_bar,
                                                               m_sql_explorer_bar, m_console_bar}) {
        if (!p)
            continue;
        const QString& sheet = p == pane ? active : inactive;
        if (p->styleSheet() != sheet)
            p->setStyleSheet(sheet);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only what reaches a widget: the events that carry calls between threads go
    // to an object of their own and are left unread here.
    if (!watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        UpdateLockPanes(static_cast<QKeyEvent*>(event)->nativeModifiers());
        break;
    case QEvent::MouseButtonPress:
        // Decided by where the pointer is, so the same press passed on to the
        // parents gives the same answer.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this) {
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            QWidget* pane = nullptr;
            for (QDockWidget* p : std::initializer_list<QDockWidget*>{m_property_bar, m_db_explorer_bar,
                                                                       m_sql_explorer_bar, m_console_bar})
                if (p && p->isVisible() && p->rect().contains(p->mapFromGlobal(global).toPoint()))
                    pane = p;
            SetActivePane(pane);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Layout and size in the profile ----

bool CMainFrame::RestoreLayout()
{
    auto bytes = platform::CProfileStore::Instance().GetBinary(kLayoutSection, kLayoutKey);
    if (!bytes || bytes->empty())
        return false;
    QByteArray state(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    return restoreState(state, kLayoutVersion); // a layout of another version is refused: creation's stays
}

// Dock sizes given before the frame has its own size come out as slivers: the
// right row and the console are sized again once it is shown.
void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_tile_when_shown)
        return;
    m_tile_when_shown = false;
    QTimer::singleShot(0, this, &CMainFrame::TileRightRow);
}

void CMainFrame::SaveLayout()
{
    QByteArray state = saveState(kLayoutVersion);
    std::vector<uint8_t> bytes(state.begin(), state.end());
    platform::CProfileStore::Instance().WriteBinary(kLayoutSection, kLayoutKey, bytes);
}

void CMainFrame::RestoreWindowSize()
{
    const CAppSettings& settings = theApp.m_settings;
    if (settings.m_main_ismax)
        setWindowState(windowState() | Qt::WindowMaximized); // shown so by ShowAtStart
    else if (settings.m_main_width != 0 && settings.m_main_height != 0)
        resize(settings.m_main_width, settings.m_main_height);
}

void CMainFrame::SaveWindowSize()
{
    CAppSettings& settings = theApp.m_settings;
    // A minimised window keeps the size of its normal position, not the icon's.
    const Qt::WindowStates state = windowState();
    const QSize size = (state & Qt::WindowMinimized) && normalGeometry().isValid() ? normalGeometry().size()
                                                                                 : this->size();
    settings.m_main_width = size.width();
    settings.m_main_height = size.height();
    settings.m_main_ismax = (state & Qt::WindowMaximized) ? 1 : 0;
    if (QMdiSubWindow* child = ActiveSqlChild())
        settings.m_view_ismax = child->isMaximized() ? 1 : 0;
}

// ---- Close ----

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        // A second close while the first still waits for the worker.
        event->ignore();
        return;
    }
    // Any run, not only one started from an SQL window, keeps the drivers and the
    // run state busy: ask, then cancel and wait until the worker has ended.
    if (m_executing) {
        if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, LoadStringId(IDS_CLOSE_WHILE_EXECUTING))
            != platform::BoxAnswer::Ok) {
            event->ignore();
            return;
        }
        m_closing = true;
        CancelRunAndWait();
        m_closing = false;
    }
    // A running DB explorer fetch is cancelled and waited out (the hold is given
    // back at once: the tree's own workers are joined when it is destroyed).
    m_db_explorer_bar->StopFetch();
    m_grep_dlg->CancelSearch();
    CDbExplorerTree::DeleteLobWorkFiles();
    SaveLayout();
    SaveWindowSize();

    // Every modified window is asked before any closes: a cancel at any question
    // keeps all windows as they were, those already answered "no" included.
    std::vector<CChildFrame*> discarded;
    for (QMdiSubWindow* window : m_mdi_area->subWindowList()) {
        auto* child = qobject_cast<CChildFrame*>(window);
        if (!child)
            continue;
        if (!child->QuerySave()) {
            event->ignore();
            return;
        }
        if (child->GetDocument()->IsModified())
            discarded.push_back(child);
    }
    for (CChildFrame* child : discarded)
        child->GetDocument()->SetModifiedFlag(false); // answered: its close asks no more

    // The SQL windows close first; one that refuses keeps the frame open.
    m_mdi_area->closeAllSubWindows();
    if (!m_mdi_area->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    m_sql_explorer_bar->Tree()->StopFolderWatchers();
    m_sql_trace_dlg->hide();
    event->accept();
}

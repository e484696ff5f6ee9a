/*
 * Runs a text search over a folder on a worker thread and shows its hits, or the file behind one
 * hit, in two panes of which one is visible. OnSearch checks the folder, copies the settings into
 * members and starts GrepThread, which passes hits, hints and errors back through SendToUi.
 * m_searching spans the whole run: it gives the search button its second role as cancel button and
 * tells CancelSearch when the worker is through. OpenHit reads a chosen file again and shows it
 * with the settings of the search that found it.
 */
#include "explorers/grepdlg.h"

#include "explorers/grepcontentsedit.h"
#include "explorers/greplistedit.h"
#include "explorers/grepsearcher.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cerrno>
#include <new>

namespace {

constexpr const char* kCaption = "簡易 GREP";
constexpr const char* kCaptionSearching = "簡易 GREP 検索中...";
constexpr const char* kCaptionCancelling = "簡易 GREP 中断中...";
constexpr const char* kSearchText = "検索(&F)";
constexpr const char* kCancelText = "中止(&C)";
constexpr const char* kHintList = "※F[10]またはﾀﾞﾌﾞﾙｸﾘｯｸで内容を表示します。";
constexpr const char* kHintContents = "※F[10]で検索結果一覧に戻ります。";
constexpr const char* kNoFolder = "指定されたフォルダは存在しません。";
constexpr const char* kOpenError = "ﾌｧｲﾙをOPEN時にｴﾗｰが発生しました。";
constexpr const char* kNoMemory = "ﾒﾓﾘ不足の為ﾌｧｲﾙを開くことが出来ませんでした。";

QString Q(const char* text) { return platform::ToQt(text); }

QComboBox* MakeBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Qt adds no entries by itself; RememberText decides what enters the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QFont PaneFont()
{
    QFont font;
    // The families are tried in order, so a system without the first one falls back to another
    // fixed-width font.
    font.setFamilies({Q("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    font.setBold(false);
    return font;
}

} // namespace

CGrepDlg::CGrepDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Q(kCaption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    setMinimumWidth(394);
    resize(640, 480);

    m_folder_box = MakeBox(this);
    m_mask_box = MakeBox(this);
    m_word_box = MakeBox(this);
    m_browse_button = new QPushButton(Q("参照"), this);
    m_tab_button = new QPushButton(QStringLiteral("tab"), this);
    m_browse_button->setFixedWidth(40);
    m_tab_button->setFixedWidth(40);
    m_case_box = new QCheckBox(Q("大文字と小文字を区別する(&S)"), this);
    m_whole_word_box = new QCheckBox(Q("完全に一致する単語だけを検索する(&O)"), this);
    m_subfolder_box = new QCheckBox(Q("ｻﾌﾞﾌｫﾙﾀﾞも検索する(&U)"), this);
    m_search_button = new QPushButton(Q("検索(&E)"), this);
    m_close_button = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    m_search_button->setFixedWidth(60);
    m_close_button->setFixedWidth(60);
    m_search_button->setDefault(true);
    m_tabs = new QTabBar(this);
    m_tabs->addTab(Q("検索結果一覧"));
    m_tabs->addTab(Q("内容"));
    m_hint = new QLabel(this);
    m_list = new CGrepListEdit(this);
    m_contents = new CGrepContentsEdit(this);
    m_list->setFont(PaneFont());
    m_contents->setFont(PaneFont());
    m_contents->hide();

    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(Q(text), this);
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(label("検索対象ﾌｫﾙﾀﾞ(&F):", m_folder_box), 0, 0);
    grid->addWidget(m_folder_box, 0, 1);
    grid->addWidget(m_browse_button, 0, 2);
    grid->addWidget(m_search_button, 0, 3);
    grid->addWidget(label("検索対象ﾌｧｲﾙ(&T):", m_mask_box), 1, 0);
    grid->addWidget(m_mask_box, 1, 1, 1, 2);
    grid->addWidget(m_close_button, 1, 3);
    grid->addWidget(label("検索する文字列(&W):", m_word_box), 2, 0);
    grid->addWidget(m_word_box, 2, 1);
    grid->addWidget(m_tab_button, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_case_box);
    checks->addWidget(m_whole_word_box);
    checks->addWidget(m_subfolder_box);
    checks->addStretch(1);
    auto* page = new QVBoxLayout;
    page->setSpacing(0);
    page->addWidget(m_tabs);
    page->addWidget(m_list, 1);
    page->addWidget(m_contents, 1);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(5, 5, 5, 5);
    top->addLayout(grid);
    top->addLayout(checks);
    top->addLayout(page, 1);
    top->addWidget(m_hint);

    // Blanks around "|" are ignored by the file-name filter, so these entries can be spaced for
    // reading.
    m_mask_box->addItems({QStringLiteral("*.*"), QStringLiteral("*.sql | *.txt | *.log"),
                          QStringLiteral("*.bas | *.frm | *.cls | *.ctl | *.vbp"),
                          QStringLiteral("*.h | *.c | *.cpp")});
    m_mask_box->setCurrentText(QStringLiteral("*.*"));
    m_subfolder_box->setChecked(true);
    m_hint->setText(Q(kHintList));
    m_search_button->setEnabled(false);

    for (QComboBox* box : {m_folder_box, m_mask_box, m_word_box})
        connect(box, &QComboBox::editTextChanged, this, [this] { UpdateSearchButton(); });
    UpdateSearchButton();
    connect(m_browse_button, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_tab_button, &QPushButton::clicked, this, [this] { OnTabButton(); });
    connect(m_search_button, &QPushButton::clicked, this, [this] { OnSearch(); });
    // The close button hides the window like closeEvent does, so texts and results are there when
    // it is shown again.
    connect(m_close_button, &QPushButton::clicked, this, [this] { hide(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowList(index == 0); });
    m_list->SetOpenHandler([this](const CGrepHit& hit) { OpenHit(hit); });

    // F10 is taken before any control sees it.
    installEventFilter(this);
    // Only widgets that exist now get the filter, so this loop must stay after the creation of all
    // controls; one added later would not pass F10 on to OnF10.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CGrepDlg::~CGrepDlg()
{
    // The worker uses this object and its controls, so it must have ended before any member is
    // destroyed.
    CancelSearch();
    m_worker.Wait();
}

void CGrepDlg::UpdateSearchButton()
{
    // During a search the button cancels, and it must stay usable whatever the boxes hold.
    if (m_searching.load())
        return;
    m_search_button->setEnabled(!m_folder_box->currentText().isEmpty() && !m_mask_box->currentText().isEmpty()
                                && !m_word_box->currentText().isEmpty());
}

void CGrepDlg::OnBrowse()
{
    std::string fs_path;
    // Without a folder picker the button does nothing. The picker delivers file-system bytes,
    // which decodeName turns into the box's text.
    if (m_pick_folder && m_pick_folder(this, "検索を行うフォルダを選択してください。", fs_path))
        m_folder_box->setCurrentText(QFile::decodeName(QByteArray::fromStdString(fs_path)));
}

void CGrepDlg::OnTabButton()
{
    // The Tab key moves the focus in a dialog, so this button is the way to put a tab into the
    // word; it goes to the end of the text.
    m_word_box->setCurrentText(m_word_box->currentText() + QLatin1Char('\t'));
}

void CGrepDlg::ShowList(bool show)
{
    m_list->setVisible(show);
    m_contents->setVisible(!show);
    {
        // The tab bar's currentChanged signal calls ShowList itself; blocking it keeps this change
        // from calling back here.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(show ? 0 : 1);
    }
    m_hint->setText(Q(show ? kHintList : kHintContents));
}

void CGrepDlg::OnF10()
{
    // isHidden tells which pane ShowList chose even while the dialog itself is not on screen, when
    // isVisible would be false for both.
    if (!m_list->isHidden()) {
        if (!m_searching.load())
            m_list->OpenHitAtCaret();
    } else {
        ShowList(true);
    }
}

bool CGrepDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10) {
            // F10 acts on its release and once per stroke, as releases made by auto-repeat are
            // skipped. Press and release are both swallowed, so no control or menu handling sees
            // the key.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
                OnF10();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CGrepDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; a running search goes on.
    hide();
    event->accept();
}

void CGrepDlg::RememberText(QComboBox* box)
{
    const QString text = box->currentText();
    // A text that some entry already begins with is not added: with "*.sql | *.txt | *.log" in the
    // list, "*.sql" makes no new entry.
    if (text.isEmpty() || box->findText(text, Qt::MatchStartsWith) >= 0)
        return;
    box->insertItem(0, text);
    box->setCurrentText(text);
}

void CGrepDlg::SetControlsEnabled(bool enabled)
{
    // The search button is left out because it serves as the cancel button while the others are
    // disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{m_folder_box, m_mask_box, m_word_box, m_browse_button,
                                                      m_tab_button, m_case_box, m_whole_word_box, m_subfolder_box,
                                                      m_close_button, m_tabs, m_list, m_contents})
        w->setEnabled(enabled);
}

void CGrepDlg::ReportError(const char* text, int code)
{
    // An installed handler replaces the message box completely and gets the bare text and code.
    if (m_report_error) {
        m_report_error(text, code);
        return;
    }
    std::string report = text;
    if (code != 0)
        report += "\r\n" + platform::SystemErrorText(code);
    platform::ShowMessageBox(platform::BoxKind::Error, report);
}

void CGrepDlg::OnSearch()
{
    // A second click on the same button arrives here while a search runs and means cancel.
    if (m_searching.load()) {
        CancelSearch();
        return;
    }
    // Set before RememberText, whose changes to the boxes signal UpdateSearchButton; with the flag
    // up that call leaves the button alone.
    m_searching = true;
    m_list->m_search_running = true;
    RememberText(m_folder_box);
    RememberText(m_mask_box);
    RememberText(m_word_box);
    const bool case_sensitive = m_case_box->isChecked();
    const bool whole_word = m_whole_word_box->isChecked();
    const bool subfolders = m_subfolder_box->isChecked();

    // The folder is opened by the bytes the file system knows it by, never through
    // the internal text, which cannot hold every name.
    const QString folder_text = m_folder_box->currentText();
    // Nothing has been cleared or disabled yet, so a missing folder keeps the previous results,
    // and only the two running flags must be taken back.
    if (!QFileInfo(folder_text).isDir()) {
        platform::ShowMessageBox(platform::BoxKind::Warning, kNoFolder);
        m_folder_box->setFocus();
        m_list->m_search_running = false;
        m_searching = false;
        return;
    }
    // Two forms of the folder are kept: the file-system bytes for opening files and the internal
    // text for display. Both end in "/", so a relative name can be appended directly.
    std::string fs_folder = QFile::encodeName(folder_text).toStdString();
    std::string folder = platform::FromQt(folder_text);
    if (fs_folder.back() != '/')
        fs_folder.push_back('/');
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    std::string word = platform::FromQt(m_word_box->currentText());
    if (!case_sensitive)
        CGrepSearcher::FoldCase(std::string(word), word);

    // The list keeps these values for OpenHit, which needs them after the boxes may have changed.
    m_list->SetSearch(folder, word, case_sensitive, whole_word);
    m_list->Clear();
    m_contents->clear();
    ShowList(true);

    setWindowTitle(Q(kCaptionSearching));
    m_search_button->setText(Q(kCancelText));
    SetControlsEnabled(false);
    m_search_button->setEnabled(true);

    // The worker reads these members without a lock. That holds because they are written before
    // Start, and OnSearch returns early until m_searching has dropped.
    m_folder = folder;
    m_mask = platform::FromQt(m_mask_box->currentText());
    m_word = word;
    m_case_sensitive = case_sensitive;
    m_whole_word = whole_word;
    m_subfolders = subfolders;
    // Reset before the start, so that an earlier cancel does not end the new search.
    m_cancel_search = false;
    // If no thread could be started, GrepThread will not run its closing steps, so they are undone
    // here.
    if (!m_worker.Start([this, fs_folder] { GrepThread(fs_folder); })) {
        SetControlsEnabled(true);
        m_search_button->setText(Q(kSearchText));
        setWindowTitle(Q(kCaption));
        m_list->m_search_running = false;
        m_searching = false;
    }
}

void CGrepDlg::GrepThread(std::string fs_folder)
{
    // The searcher gets its own copies of the settings and knows nothing of the dialog; what it
    // reports comes through the callbacks below.
    CGrepSearcher::Params params;
    params.fs_folder = std::move(fs_folder);
    params.folder = m_folder;
    params.mask = m_mask;
    params.word = m_word;
    params.case_sensitive = m_case_sensitive;
    params.whole_word = m_whole_word;
    params.subfolders = m_subfolders;
    CGrepSearcher searcher(std::move(params));
    searcher.on_hits = [this](std::vector<CGrepHit>&& batch) {
        // The batch is captured by reference, which relies on SendToUi returning only after the
        // call has run. Controls may be touched on the UI thread only.
        platform::SendToUi([this, &batch] { m_list->AppendHits(batch); });
    };
    searcher.on_hint = [this](const std::string& text) {
        platform::SendToUi([this, &text] { m_hint->setText(platform::ToQt(text)); });
    };
    searcher.on_error = [this](const char* text, int code) {
        platform::SendToUi([this, text, code] { ReportError(text, code); });
    };
    if (m_open_file)
        searcher.open_file = m_open_file;
    // CancelSearch stops the run through this flag. The closing steps below follow a cancelled run
    // as well as a complete one.
    searcher.Run(m_cancel_search);

    platform::SendToUi([this] {
        // Choosing the visible pane again puts its standard hint back, which the searcher's
        // progress texts had replaced.
        ShowList(!m_list->isHidden());
        SetControlsEnabled(true);
        m_search_button->setText(Q(kSearchText));
        setWindowTitle(Q(kCaption));
        m_list->m_search_running = false;
        UpdateSearchButton();
    });
    // Last of all: the window may be torn down as soon as these drop.
    m_searching = false;
    m_cancel_search = false;
}

void CGrepDlg::CancelSearch()
{
    if (!m_searching.load()) {
        // The flag drops shortly before the thread function returns, so even a finished search is
        // waited for.
        m_worker.Wait();
        return;
    }
    m_cancel_search = true;
    setWindowTitle(Q(kCaptionCancelling));
    // Events must be dispatched here: the worker may be inside SendToUi, and a plain wait on the
    // UI thread would leave each waiting for the other.
    platform::WaitWithEvents([this] { return !m_searching.load(); });
    m_worker.Wait();
}

void CGrepDlg::OpenHit(const CGrepHit& hit)
{
    const CGrepHit chosen = hit; // the list may change while a box is open
    std::string bytes;
    // A large file can exhaust memory while it is read or converted for display; the exception is
    // caught here and reported, and the list stays the visible pane.
    try {
        if (!platform::ReadFileUtf8Path(chosen.fs_path, bytes)) {
            ReportError(kOpenError, platform::LastSystemError());
            return;
        }
        setWindowTitle(platform::ToQt(m_list->m_root_folder + chosen.display));
        // The word and rules come from the list, not from the controls, so the marks fit the
        // search that produced the hit even after the boxes were edited.
        m_contents->ShowFile(bytes, chosen.line, m_list->m_search_word, m_list->m_case_sensitive,
                             m_list->m_whole_word);
    } catch (const std::bad_alloc&) {
        ReportError(kNoMemory, ENOMEM);
        return;
    }
    // The panes are switched only after the file was loaded, so a failure leaves the user at the
    // results.
    ShowList(false);
    m_contents->setFocus();
}

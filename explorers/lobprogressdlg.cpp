#include "explorers/lobprogressdlg.h"

#include "drivers/dbdriver.h"
#include "explorers/explorerhost.h"
#include "explorers/filetypesniffer.h"
#include "explorers/lobprogresssink.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "platform/uicall.h"
#include "platform/workfolder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

const char* const kUploadError = "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄをｻｰﾊﾞｰへ転送中にｴﾗｰが発生しました。";
const char* const kSaveError = "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄをﾛｰｶﾙに保存中にｴﾗｰが発生しました。";
const char* const kFormatError = "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄﾌｧｲﾙのﾌｫｰﾏｯﾄを解析中にｴﾗｰが発生しました。";
const char* const kUnknownFormat =
    "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄﾌｧｲﾙのﾌｫｰﾏｯﾄを解析することが出来ませんでした。\n\n"
    "このﾌｧｲﾙを未登録ﾌｧｲﾙに関連付けられているｱﾌﾟﾘｹｰｼｮﾝで開きますか？";
const char* const kLaunching = "ただ今外部ｱﾌﾟﾘｹｰｼｮﾝを起動中です...";
const char* const kOpenError = "選択されたﾌｧｲﾙに関連付けられたｱﾌﾟﾘｹｰｼｮﾝを起動中にｴﾗｰが発生しました。";
const char* const kWorkFileName = "lobworkfile";

} // namespace

CLobProgressDlg::CLobProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(platform::ToQt("ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄ進行状況"));
    setModal(true);
    m_status_label = new QLabel(this);
    m_status_label->setObjectName(QStringLiteral("1049"));
    m_status_label->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("1048"));
    m_bar->setTextVisible(false);
    m_cancel_button = new QPushButton(platform::ToQt("ｷｬﾝｾﾙ"), this);
    m_cancel_button->setObjectName(QStringLiteral("2"));
    m_cancel_button->setEnabled(false);
    connect(m_cancel_button, &QPushButton::clicked, this, &CLobProgressDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status_label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    m_sink = std::make_unique<CLobProgressSink>(m_bar);
}

// The worker has always been joined by Finish; should the dialog go another way,
// the worker thread's owner still joins it here (events running).
CLobProgressDlg::~CLobProgressDlg() { m_worker.Wait(); }

int CLobProgressDlg::DoModal()
{
    m_status_label->setText(platform::ToQt(m_status));
    return exec();
}

std::string CLobProgressDlg::WorkFileBase()
{
    const std::string folder = platform::PrivateWorkFolder();
    return folder.empty() ? std::string() : folder + kWorkFileName;
}

void CLobProgressDlg::DeleteWorkFiles()
{
    const std::string folder = platform::PrivateWorkFolder(false);
    if (folder.empty())
        return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToFsPath(folder), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kWorkFileName, 0) == 0 && !entry.is_directory(error))
            std::filesystem::remove(entry.path(), error);
    }
    platform::RemovePrivateWorkFolder();
}

void CLobProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CLobProgressDlg::OnInitDialog()
{
    m_cancel_button->setEnabled(true);
    const int mode = m_mode;
    const std::string name = m_object_name;
    const std::string file = m_file;
    if (!m_worker.Start([this, mode, name, file] { TransferThread(mode, name, file); })) {
        Outcome failed;
        failed.status = DBRES_ERROR;
        OnOutcome(failed);
    }
}

// The worker: every driver call goes to the companion driver. The error report
// is built here, while the driver's error text is still this transfer's.
void CLobProgressDlg::TransferThread(int mode, const std::string& name, const std::string& file)
{
    Outcome outcome;
    outcome.status = DBRES_OK;
    CExplorerHost& host = CExplorerHost::Get();
    CDbDriver* driver = host.CompanionDriver();
    const char* errorText = nullptr;
    if (mode == LOBMODE_UPLOAD || mode == LOBMODE_SAVE || mode == LOBMODE_OPEN) {
        errorText = mode == LOBMODE_UPLOAD ? kUploadError : kSaveError;
        if (!driver || file.empty())
            outcome.status = DBRES_ERROR;
        else if (mode == LOBMODE_UPLOAD)
            outcome.status = driver->ImportLargeObject(file.c_str(), outcome.name, m_sink.get());
        else
            outcome.status = driver->ExportLargeObject(name.c_str(), file.c_str(), m_sink.get(), outcome.is_text);
    }
    if (outcome.status == DBRES_ERROR && errorText)
        host.BuildErrorText(errorText, static_cast<unsigned>(platform::LastSystemError()), driver,
                            outcome.report);
    // One final call; dropped if the dialog should be gone by then. Through the
    // platform's hand-over, so the outcome written here is ordered before its reader.
    platform::PostToUi(this, [this, outcome] { OnOutcome(outcome); });
}

void CLobProgressDlg::OnOutcome(const Outcome& outcome)
{
    m_outcome = outcome;
    m_has_outcome = true;
    // While Cancel waits for the driver, the end waits for Cancel.
    if (!m_in_cancel)
        Finish();
}

void CLobProgressDlg::Finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_cancel_button->setEnabled(false);
    m_worker.Wait();
    int result = IDOK;
    if (m_outcome.status == DBRES_ERROR) {
        if (!m_outcome.report.empty())
            platform::ShowMessageBox(platform::BoxKind::Error, m_outcome.report);
        result = IDCANCEL;
    } else if (m_outcome.status == DBRES_CANCELLED) {
        result = IDCANCEL;
    } else {
        if (m_mode == LOBMODE_UPLOAD)
            m_object_name = m_outcome.name;
        if (m_mode == LOBMODE_SAVE || m_mode == LOBMODE_OPEN)
            m_is_text = m_outcome.is_text;
        if (m_mode == LOBMODE_OPEN)
            result = OpenWorkFile();
    }
    done(result);
}

void CLobProgressDlg::reject()
{
    if (m_finishing || m_in_cancel || !m_cancel_button->isEnabled())
        return;
    m_cancel_button->setEnabled(false);
    m_in_cancel = true;
    if (CDbDriver* driver = CExplorerHost::Get().CompanionDriver()) {
        driver->CancelQuery();
        // A press before the transfer took the connection found nothing to stop:
        // the cancel is asked again until the transfer has ended.
        while (!m_has_outcome) {
            platform::WaitWithEvents([this] { return m_has_outcome; }, 20);
            if (!m_has_outcome)
                driver->CancelQuery();
        }
    }
    m_in_cancel = false;
    if (m_has_outcome)
        Finish();
}

void CLobProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// The saved object gets the extension of its type, replacing the work file of
// the same type from an earlier open, and goes to the desktop's application.
int CLobProgressDlg::OpenWorkFile()
{
    m_status_label->setText(platform::ToQt(kLaunching));
    platform::CWaitCursor wait;
    const std::string base = m_file;
    std::string target;
    if (m_is_text) {
        target = base + ".txt";
    } else {
        CFileTypeSniffer sniffer;
        sniffer.SetPath(base);
        if (!sniffer.Detect()) {
            wait.Restore();
            std::string report;
            CExplorerHost::Get().BuildErrorText(kFormatError, static_cast<unsigned>(platform::LastSystemError()),
                                                nullptr, report);
            platform::ShowMessageBox(platform::BoxKind::Error, report);
            return IDCANCEL;
        }
        if (!sniffer.GetExtension().empty()) {
            target = base + "." + sniffer.GetExtension();
        } else {
            wait.Restore();
            if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, kUnknownFormat) != platform::BoxAnswer::Ok)
                return IDCANCEL;
            target = base;
        }
    }
    if (target != base) {
        if (platform::FileExists(target) && !m_util.ShellDelete(target))
            return IDCANCEL;
        if (!m_util.ShellRename(base, target))
            return IDCANCEL;
    }
    if (platform::OpenWithDesktop(platform::ToFsPath(target)))
        return IDOK;
    // The desktop has no application for it (where the system would have said so
    // itself): the user is told, and where the saved object is.
    wait.Restore();
    platform::ShowMessageBox(platform::BoxKind::Error, std::string(kOpenError) + "\n\n" + target);
    return IDCANCEL;
}

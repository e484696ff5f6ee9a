/*
 * Shows a definition output's progress in a modal dialog while a worker does the run. The first
 * show event creates the run from the public members, so the caller sets them before DoModal.
 * Progress and the result come back as calls posted to the UI thread. Cancelling only asks the run
 * to stop; the dialog closes once the posted end of the run reaches OnRunEnded, which joins the
 * worker and sets the dialog's result.
 */
#include "explorers/definitionoutputdlg.h"

#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDefinitionOutputDlg::CDefinitionOutputDlg(CDbDriver& driver, QWidget* parent) : QDialog(parent), m_driver(driver)
{
    setWindowTitle(platform::ToQt("定義書出力 進行状況"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_title_label = new QLabel(this);
    m_title_label->setWordWrap(true);
    // Two lines are reserved so that a title that wraps does not shift the rows below it.
    m_title_label->setMinimumHeight(m_title_label->fontMetrics().lineSpacing() * 2);
    m_title_label->setMinimumWidth(420);
    m_step_label = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(platform::ToQt("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDefinitionOutputDlg::reject);
    layout->addWidget(m_title_label);
    layout->addWidget(m_step_label);
    layout->addWidget(m_progress);
    layout->addWidget(buttons, 0, Qt::AlignCenter);
}

CDefinitionOutputDlg::~CDefinitionOutputDlg()
{
    // Set before the wait, so that a progress call still queued is dropped instead of touching a
    // dialog that is being destroyed.
    m_closing = true;
    if (m_run)
        m_run->Cancel();
    // The worker uses m_run through a plain pointer, so it must end before the members are
    // destroyed.
    m_worker.Wait();
}

int CDefinitionOutputDlg::DoModal() { return exec(); }

void CDefinitionOutputDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again; a second start would replace the
    // run the worker is using.
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CDefinitionOutputDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window is treated as a cancel, and the window stays until the run has ended.
    event->ignore();
    reject();
}

// Leaves out QDialog::reject on purpose: closing at once would return from DoModal, and the caller
// would release the fetch gate while the worker still used the driver. Escape and the cancel
// button come here too.
void CDefinitionOutputDlg::reject()
{
    if (m_run)
        m_run->Cancel();
}

void CDefinitionOutputDlg::OnInitDialog()
{
    m_run = std::make_unique<CDefinitionOutputRun>(m_driver, m_kind, m_path);
    m_run->SetHeaderTexts(m_header);
    if (m_selected && m_names)
        m_run->SetSelectedNames(*m_names);
    // The worker's progress is posted: it never waits for the window, and posted
    // calls keep their order, the end of the run last. A call that arrives after
    // the window has gone is dropped.
    QPointer<CDefinitionOutputDlg> self(this);
    auto post = [self](std::function<void(CDefinitionOutputDlg&)> call) {
        platform::PostToUi([self, call = std::move(call)] {
            if (self && !self->m_closing)
                call(*self);
        });
    };
    CDefinitionOutputRun::Progress progress;
    progress.title = [post](const std::string& text) {
        // The text is captured by copy because the call runs later, when the worker's string may
        // be gone.
        post([text](CDefinitionOutputDlg& d) { d.m_title_label->setText(platform::ToQt(text)); });
    };
    progress.step = [post](const std::string& text) {
        post([text](CDefinitionOutputDlg& d) { d.m_step_label->setText(platform::ToQt(text)); });
    };
    progress.range = [post](int maximum) {
        // With a maximum of 0 Qt draws a busy bar without a position.
        post([maximum](CDefinitionOutputDlg& d) { d.m_progress->setRange(0, maximum); });
    };
    progress.position = [post](int position) {
        post([position](CDefinitionOutputDlg& d) { d.m_progress->setValue(position); });
    };
    m_run->SetProgress(std::move(progress));
    CDefinitionOutputRun* run = m_run.get();
    const bool started = m_worker.Start([run, post] {
        const CDefinitionOutputRun::Result result = run->Run();
        post([result](CDefinitionOutputDlg& d) { d.OnRunEnded(result); });
    });
    if (!started)
        done(QDialog::Rejected);
}

void CDefinitionOutputDlg::OnRunEnded(CDefinitionOutputRun::Result result)
{
    m_worker.Wait(); // its job has ended: joins at once
    // The box comes before done(), so the caller keeps its fetch hold until the user has answered.
    // Results other than Failed close without a message here.
    if (result == CDefinitionOutputRun::Result::Failed)
        platform::ShowMessageBox(platform::BoxKind::Error, m_run->Report());
    done(result == CDefinitionOutputRun::Result::Saved ? QDialog::Accepted : QDialog::Rejected);
}

// These getters read what the widgets show, which trails the run until the posted calls have been
// served.
std::string CDefinitionOutputDlg::TitleText() const { return platform::FromQt(m_title_label->text()); }
std::string CDefinitionOutputDlg::StepText() const { return platform::FromQt(m_step_label->text()); }
int CDefinitionOutputDlg::ProgressMaximum() const { return m_progress->maximum(); }
int CDefinitionOutputDlg::ProgressValue() const { return m_progress->value(); }

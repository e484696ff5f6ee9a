// The progress window of a definition-document output over a folder: the title,
// the current step, a progress bar and Cancel.
//
// Made on the stack by the DB explorer's command, which holds the explorer's
// fetch gate around it. Once shown, the dialog runs the output
// (CDefinitionOutputRun) on a worker thread of its own and stays modal with its
// normal event loop; the worker's progress reaches the widgets as calls posted
// to the UI thread. Cancel (the button, Esc or the window's close) only asks the
// run to stop; the dialog ends itself when the run has ended: Accepted when the
// workbook was saved, Rejected when it was cancelled or failed (a failure shows
// its error box first, on the UI thread). UI thread only.
#pragma once

#include "explorers/definitionoutputrun.h"
#include "platform/workerthread.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDbDriver;
class QLabel;
class QProgressBar;

class CDefinitionOutputDlg : public QDialog {
    Q_OBJECT
public:
    CDefinitionOutputDlg(CDbDriver& driver, QWidget* parent = nullptr);
    ~CDefinitionOutputDlg() override;

    // Set before the dialog is run.
    int m_kind = 0;
    std::string m_path;          // internal path of the workbook
    uint8_t m_selected = 0;      // the names come from the selection dialog
    const std::vector<std::string>* m_names = nullptr; // used only when m_selected
    CExcelDocumentWriter::HeaderTexts m_header;

    // QDialog::Accepted when the workbook was saved.
    int DoModal();
    bool IsCancelled() const { return m_run && m_run->IsCancelled(); }

    // The texts on show (tests read them).
    std::string TitleText() const;
    std::string StepText() const;
    int ProgressMaximum() const;
    int ProgressValue() const;

public slots:
    void reject() override; // Cancel: only asks the run to stop

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void OnRunEnded(CDefinitionOutputRun::Result result);

    CDbDriver& m_driver;
    QLabel* m_title_label;
    QLabel* m_step_label;
    QProgressBar* m_progress;
    std::unique_ptr<CDefinitionOutputRun> m_run;
    platform::CWorkerThread m_worker;
    bool m_started = false;
    bool m_closing = false; // being destroyed: late calls of the run do nothing
};

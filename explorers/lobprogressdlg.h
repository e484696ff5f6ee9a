// The progress dialog of one large-object transfer ("ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄ進行状況"): a
// status line, a progress bar and Cancel, while a worker moves the data through
// the companion driver (upload from a file, save to a file, or save to a work
// file and open it with the application of its type).
//
// The caller sets m_mode, m_file, m_object_name (save, open) and m_status and runs
// DoModal; after an upload m_object_name is the new object's name. The worker is
// the only user of the companion driver meanwhile (the caller holds the DB
// explorer's fetch gate). It never shows a box: it hands one final outcome (the
// status and the error report, taken before it let the driver go) to the dialog,
// which joins it with events running, shows the report, does the opening, and
// ends. Cancel (the button or Esc) asks the driver to stop at its next block and
// is disabled after the first press; the window has no close box.
#pragma once

#include "platform/workerthread.h"
#include "util/utility.h"

#include <QDialog>

#include <memory>
#include <string>

class CLobProgressSink;
class QLabel;
class QProgressBar;
class QPushButton;

enum { LOBMODE_UPLOAD = 0, LOBMODE_SAVE = 1, LOBMODE_OPEN = 2 };

class CLobProgressDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDOK = 1, IDCANCEL = 2 };

    explicit CLobProgressDlg(QWidget* parent = nullptr);
    ~CLobProgressDlg() override;

    // Runs the transfer: IDOK on success, IDCANCEL on failure or cancel.
    int DoModal();

    // The base path of the work files ("lobworkfile" in the run's private work
    // folder); empty when the folder cannot be made.
    static std::string WorkFileBase();
    // Deletes every work file (names starting with "lobworkfile"; folders stay).
    static void DeleteWorkFiles();

    std::string m_object_name;
    std::string m_file;
    int m_mode = LOBMODE_UPLOAD;
    bool m_is_text = false;
    std::string m_status;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Outcome {
        int status = 0;
        std::string report; // the error box's text; empty: no box
        std::string name;
        bool is_text = false;
    };

    void OnInitDialog();
    void TransferThread(int mode, const std::string& name, const std::string& file);
    void OnOutcome(const Outcome& outcome);
    void Finish();
    int OpenWorkFile();

    CUtility m_util;
    QLabel* m_status_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel_button = nullptr;
    std::unique_ptr<CLobProgressSink> m_sink;
    platform::CWorkerThread m_worker;
    Outcome m_outcome;
    bool m_started = false;
    bool m_has_outcome = false;
    bool m_in_cancel = false;
    bool m_finishing = false;
};

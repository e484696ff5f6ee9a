// The simple GREP window: searches the files under a folder for a text on a worker
// and lists every hit line; opening a hit shows its file with the line highlighted.
//
// Modeless, owned by the main frame, created hidden with it; closing only hides it
// and a running search goes on. One search at a time: while one runs the search
// button cancels it. The worker never touches a widget: every change it makes is a
// call sent to the UI thread. CancelSearch and the destructor wait for the worker
// with the event loop running, then join it.
#pragma once

#include "platform/workerthread.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>

struct CGrepHit;
class CGrepContentsEdit;
class CGrepListEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;

class CGrepDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for a folder to search; true with the folder's file-system path.
    using FolderPicker = std::function<bool(QWidget* owner, const std::string& title, std::string& fs_path)>;
    // Shows an error box with the system error code (0: none).
    using ErrorReporter = std::function<void(const char* text, int code)>;
    // Opens a file for reading (a descriptor or -1 with errno); tests replace it.
    using FileOpener = std::function<int(const std::string& fs_path)>;

    explicit CGrepDlg(QWidget* parent = nullptr);
    ~CGrepDlg() override;

    void SetFolderPicker(FolderPicker picker) { m_pick_folder = std::move(picker); }
    void SetErrorReporter(ErrorReporter reporter) { m_report_error = std::move(reporter); }
    void SetFileOpener(FileOpener opener) { m_open_file = std::move(opener); }

    // Stops a running search and waits until its worker has ended.
    void CancelSearch();
    bool IsSearching() const { return m_searching.load(); }

    // The search button: starts a search, or cancels the running one.
    void OnSearch();

    // ---- Controls, for the frame and the tests ----
    QComboBox* FolderBox() const { return m_folder_box; }
    QComboBox* MaskBox() const { return m_mask_box; }
    QComboBox* WordBox() const { return m_word_box; }
    QCheckBox* CaseBox() const { return m_case_box; }
    QCheckBox* WholeWordBox() const { return m_whole_word_box; }
    QCheckBox* SubfolderBox() const { return m_subfolder_box; }
    QPushButton* SearchButton() const { return m_search_button; }
    QTabBar* Tabs() const { return m_tabs; }
    QLabel* Hint() const { return m_hint; }
    CGrepListEdit* List() const { return m_list; }
    CGrepContentsEdit* Contents() const { return m_contents; }

    // The search parameters, copied at the start of a search.
    std::string m_folder; // internal text, ending in "/"
    std::string m_mask;
    std::string m_word;   // folded when the search ignores case
    bool m_case_sensitive = false;
    bool m_whole_word = false;
    bool m_subfolders = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnBrowse();
    void OnTabButton();
    void UpdateSearchButton();
    void ShowList(bool show);
    void OnF10();
    void OpenHit(const CGrepHit& hit);
    void SetControlsEnabled(bool enabled);
    void RememberText(QComboBox* box);
    // The worker's job: the walk, then the window back to idle.
    void GrepThread(std::string fs_folder);
    void ReportError(const char* text, int code);

    QComboBox* m_folder_box = nullptr;
    QComboBox* m_mask_box = nullptr;
    QComboBox* m_word_box = nullptr;
    QPushButton* m_browse_button = nullptr;
    QPushButton* m_tab_button = nullptr;
    QCheckBox* m_case_box = nullptr;
    QCheckBox* m_whole_word_box = nullptr;
    QCheckBox* m_subfolder_box = nullptr;
    QPushButton* m_search_button = nullptr;
    QPushButton* m_close_button = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_hint = nullptr;
    CGrepListEdit* m_list = nullptr;
    CGrepContentsEdit* m_contents = nullptr;

    FolderPicker m_pick_folder;
    ErrorReporter m_report_error;
    FileOpener m_open_file;

    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_cancel_search{false};
    platform::CWorkerThread m_worker;
};

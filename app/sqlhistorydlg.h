// The SQL history dialog: the 30 entries of the settings' history (newest
// first) in a list of one row each, the whole statement of the current row in
// a read-only preview, and "SQLを実行" to run the chosen statement again.
//
// Made on the stack by the view's history command; reads the history when it
// is built and changes nothing in it. UI thread only.
#pragma once

#include <QDialog>

#include <string>

class CAppSettings;
class QPlainTextEdit;
class QTreeWidget;

class CSqlHistoryDlg : public QDialog {
    Q_OBJECT
public:
    CSqlHistoryDlg(const CAppSettings& settings, QWidget* parent = nullptr);

    // Accepted with m_selected_sql set, or Rejected.
    int DoModal() { return exec(); }
    // OK: the chosen statement, or a message and the dialog stays open.
    void accept() override;

    QPlainTextEdit* m_preview = nullptr;
    QTreeWidget* m_list = nullptr;
    // The stored statement of the chosen row (internal text), set by OK.
    std::string m_selected_sql;

private:
    void ShowPreview();

    const CAppSettings& m_settings;
};

// The choice of the objects whose definitions are written: every object of one
// kind in a list where several can be selected (Ctrl+click adds one, Shift+click a
// range).
//
// Made on the stack by the DB explorer's command, which holds the explorer's
// fetch gate around it. DoModal first reads the names from the driver on a worker
// thread while the UI thread waits with its events served; a read that fails
// shows the error box and ends the dialog as Rejected. On OK, m_names holds the
// chosen names, top to bottom. UI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class CDbDriver;
class QLabel;
class QListWidget;

class CObjectSelectDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDC_LIST = 1150;
    static constexpr int IDC_PROMPT = 1151;

    explicit CObjectSelectDlg(CDbDriver& driver, QWidget* parent = nullptr);

    std::string m_kind_name;
    std::vector<std::string> m_names;
    int m_kind = 0;

    // QDialog::Accepted with m_names filled, or Rejected.
    int DoModal();
    // The names read and put in the list; false after the error box (DoModal's
    // first half, which tests call alone).
    bool OnInitDialog();

    QListWidget* List() const { return m_list; }
    std::string PromptText() const;

public slots:
    void accept() override; // OnOK

private:
    CDbDriver& m_driver;
    QLabel* m_prompt;
    QListWidget* m_list;
    std::vector<std::string> m_all_names; // the list's names, row by row
};

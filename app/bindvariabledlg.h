// The bind-variable prompt: a modal dialog that asks for the value of one bind
// variable of the statement the Oracle driver is about to execute.
//
// The caller sets m_prompt and m_value, runs DoModal and, after OK, reads m_value.
// UI thread only; a worker reaches it through CBindVariablePrompt.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

class CBindVariableDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 239, IDC_PROMPT = 1049, IDC_VALUE = 1131 };

    explicit CBindVariableDlg(QWidget* parent = nullptr);

    // Shows m_prompt and m_value, runs the dialog, and after OK takes the value
    // back into m_value. Accepted or Rejected.
    int DoModal();

    std::string m_prompt; // internal text
    std::string m_value;  // internal text

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_prompt_label = nullptr;
    QLineEdit* m_value_edit = nullptr;
};

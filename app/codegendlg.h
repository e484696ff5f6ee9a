// The code-generation dialog: the initialisation, left and right code texts
// that wrap each line of the SQL text into a host language's source, and the
// wrapping itself (BuildCode).
//
// Made on the stack by CQelView::GenerateCode, which fills the three texts
// from the settings and reads them back after OK. UI thread only; BuildCode is
// pure and safe anywhere.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>

class QLineEdit;

class CCodeGenDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the three edits.
    enum : int { IDC_CODE_LEFT = 1029, IDC_CODE_RIGHT = 1030, IDC_CODE_INIT = 1035 };

    explicit CCodeGenDlg(QWidget* parent = nullptr);

    // Shows the texts below, runs the dialog and, after OK, takes the edited
    // texts back. Returns the dialog's result (Accepted or Rejected).
    int DoModal();
    // Appends `text` (internal text) to the edit `item` (IDC_CODE_*).
    void AppendToItem(int item, const char* text);
    QLineEdit* Item(int item) const;

    // Every line of `source` between `left` and `right`, the lines joined by
    // CRLF, `init` and a CRLF in front when `init` is not empty.
    static std::string BuildCode(std::string_view source, const std::string& init, const std::string& left,
                                 const std::string& right);

    // Set by Cancel, Escape and the close box.
    uint8_t m_cancelled = 0;
    // Internal text; exchanged with the edits by DoModal.
    std::string m_code_init;
    std::string m_code_left;
    std::string m_code_right;

public slots:
    void reject() override;

private:
    void AddRow(class QGridLayout* grid, int row, const char* label, int item, int crlf_id, int tab_id);

    QLineEdit* m_init_edit = nullptr;
    QLineEdit* m_left_edit = nullptr;
    QLineEdit* m_right_edit = nullptr;
};

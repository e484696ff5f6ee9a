// The question before a file that is no text is opened with the desktop's
// application, with the box that stops the question from then on. Made on the
// stack by the SQL explorer; tests answer it through SetAnswerHook. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class COpenConfirmDlg : public QDialog {
    Q_OBJECT
public:
    explicit COpenConfirmDlg(QWidget* parent = nullptr);

    // QDialog::Accepted (OK) or QDialog::Rejected; m_dont_show holds the box.
    int DoModal();

    // A hook that answers in place of the user (it may set m_dont_show).
    using AnswerHook = std::function<int(COpenConfirmDlg& dialog)>;
    static AnswerHook SetAnswerHook(AnswerHook hook);

    uint8_t m_dont_show = 0;
};

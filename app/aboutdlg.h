// The About box: the program's picture, its name and version, and an OK button.
// Shown modally by CQelApp::OnAppAbout. UI thread only.
#pragma once

#include <QDialog>

class CColorButton;
class CLinkLabel;
class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Varnolt" and the version, as shown.
    static QString VersionText();

private:
    QLabel* m_picture = nullptr;
    CLinkLabel* m_version = nullptr;
    CColorButton* m_ok = nullptr;
};

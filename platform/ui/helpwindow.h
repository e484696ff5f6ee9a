// The program's own help window: one top-level page browser with back, forward
// and the contents page, following the links between the help pages (links to
// other sites go to the desktop's browser). UI thread only.
#pragma once

#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace platform {

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one window of the run, made at first use.
    static CHelpWindow& Instance();

    // Shows `url` (a local page, with an anchor when it has a fragment) and raises the window.
    void ShowPage(const QUrl& url);
    QTextBrowser* Browser() const { return m_browser; }

private:
    CHelpWindow();
    void UpdateButtons();

    QTextBrowser* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_home = nullptr;
};

} // namespace platform

/*
 * Builds a single window around a QTextBrowser whose history drives the three buttons. Clicks go
 * straight to the browser's slots; a change of its history calls UpdateButtons, which sets the
 * buttons from the browser's state.
 */
#include "platform/ui/helpwindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

CHelpWindow& CHelpWindow::Instance()
{
    // Held by pointer and never deleted, so no widget destructor runs during static destruction,
    // when QApplication may be gone.
    static CHelpWindow* window = new CHelpWindow(); // lives for the run, like the help viewer
    return *window;
}

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(u"ヘルプ"_qs);
    resize(760, 640);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, const char* icon) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return b;
    };
    m_back = button(u"戻る"_qs, "go-previous");
    m_forward = button(u"進む"_qs, "go-next");
    m_home = button(u"目次"_qs, "go-home");
    bar->addStretch();
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::historyChanged, this, &CHelpWindow::UpdateButtons);
    // No page is loaded yet, so all three buttons start disabled.
    UpdateButtons();
}

void CHelpWindow::ShowPage(const QUrl& url)
{
    m_browser->setSource(url);
    // Setting the URL already shown adds no history entry, so the update does not rely on the
    // signal alone.
    UpdateButtons();
    show();
    // show() alone would leave an already visible window behind others.
    raise();
    activateWindow();
}

void CHelpWindow::UpdateButtons()
{
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
    m_home->setEnabled(!m_browser->source().isEmpty());
}

} // namespace platform

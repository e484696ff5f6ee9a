/*
 * A label that keeps its colours as numbers and writes them into its palette whenever it is
 * redrawn. The colour setters store a value and the font setters change one property of the
 * current font, and both then call Redraw. The link flag affects only the cursor and what a left
 * press does.
 */
#include "controls/linklabel.h"

#include "platform/sjistext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

namespace {

QColor FromBgr(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t ToBgr(const QColor& c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

} // namespace

CLinkLabel::CLinkLabel(QWidget* parent)
    : QLabel(parent),
      m_text_color(ToBgr(palette().color(QPalette::WindowText))),
      m_bk_color(ToBgr(palette().color(QPalette::Button)))
{
    setAutoFillBackground(true);
    QFont f = QApplication::font();
    // A font set in points reports a pixel size of -1, so the resolved size is set here to give
    // FontHeight a real value from the start.
    f.setPixelSize(QFontInfo(f).pixelSize());
    setFont(f);
    Redraw();
}

int CLinkLabel::PointsToPixels(int points, int dpi)
{
    // Rounded to nearest, halves away from zero, as the old MulDiv did.
    const long long n = (long long)points * dpi;
    // Adding half of 72 before the truncating division rounds: 10 points at 96 dpi give 996 / 72 =
    // 13, and 1 point at 108 dpi, exactly 1.5, gives 2.
    return int(n >= 0 ? (n + 36) / 72 : (n - 36) / 72);
}

CLinkLabel& CLinkLabel::Redraw()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, FromBgr(m_text_color));
    p.setColor(QPalette::Window, FromBgr(m_bk_color));
    setPalette(p);
    repaint();
    return *this;
}

CLinkLabel& CLinkLabel::SetTextColor(uint32_t colour)
{
    m_text_color = colour;
    return Redraw();
}

CLinkLabel& CLinkLabel::SetBkColor(uint32_t colour)
{
    m_bk_color = colour;
    return Redraw();
}

CLinkLabel& CLinkLabel::SetFontName(const std::string& face)
{
    // Starts from the current font, so that size, weight and slant set earlier in a chain survive.
    QFont f = font();
    f.setFamily(platform::ToQt(face));
    setFont(f);
    return Redraw();
}

CLinkLabel& CLinkLabel::SetFontSize(int points)
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen, 96 dpi is assumed.
    const int dpi = screen ? int(screen->logicalDotsPerInchY() + 0.5) : 96;
    QFont f = font();
    // Qt does not accept a pixel size of 0 or less, so the height is held at 1 or more.
    f.setPixelSize(std::max(1, PointsToPixels(points, dpi)));
    setFont(f);
    return Redraw();
}

CLinkLabel& CLinkLabel::SetFontBold(bool bold)
{
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    return Redraw();
}

CLinkLabel& CLinkLabel::SetFontItalic(bool italic)
{
    QFont f = font();
    f.setItalic(italic);
    setFont(f);
    return Redraw();
}

CLinkLabel& CLinkLabel::SetLink(bool link)
{
    m_link = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return *this;
}

void CLinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_link && event->button() == Qt::LeftButton) {
        // The address is the text shown at the time of the press. fromUserInput fills in a missing
        // scheme, so a bare host name works; an invalid result opens nothing.
        const QUrl url = QUrl::fromUserInput(text().trimmed());
        if (url.isValid())
            QDesktopServices::openUrl(url);
    }
    QLabel::mousePressEvent(event);
}

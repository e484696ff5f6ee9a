/*
 * Shows the full text of a cut-off cell in a window of its own, placed exactly over the cell. Show
 * decides whether a tip is needed and fixes its text, font and place; paintEvent then draws from
 * those members, and PointerMoved hides it.
 */
#include "controls/gridtipwnd.h"

#include "platform/sjistext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

CGridTipWnd::CGridTipWnd(QWidget* parent)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      m_parent(parent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
}

void CGridTipWnd::Show(const QRect& title, const std::string& text, int x_offset, const QRect& hover, const QFont* font)
{
    if (title.isEmpty())
        return;
    m_hover = hover.isEmpty() ? title : hover;
    // A tip already open keeps its text and place until hidden, and none opens while no widget of
    // the application has the focus.
    if (isVisible() || !QApplication::focusWidget())
        return;
    m_text = QStringLiteral(" ") + platform::ToQt(text) + QStringLiteral(" ");
    m_font = font ? *font : m_parent->font();
    const QFontMetrics metrics(m_font);
    // One pixel of frame on each side stands for the overhang of the font.
    const int width = metrics.horizontalAdvance(m_text) + 2;
    // The offset counts on both sides: with a title 100 wide and an offset of 4, a tip up to 92
    // wide is not shown.
    if (width + x_offset <= title.width() - x_offset)
        return;
    const QPoint at = m_parent->mapToGlobal(QPoint(title.left() + x_offset, title.top()));
    setGeometry(at.x(), at.y(), width, title.height());
    show();
}

void CGridTipWnd::Hide()
{
    if (isVisible())
        hide();
}

void CGridTipWnd::PointerMoved(const QPoint& point)
{
    if (isVisible() && !m_hover.contains(point))
        Hide();
}

void CGridTipWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, hence the
    // -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    p.drawText(rect().adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

/*
 * Draws the button by hand and, on a left press, runs its menu to the end inside the press event
 * before it emits the chosen command. Hover and focus events and the menu's opening and closing
 * set two flags, from which painting picks a sunken, a raised or no edge. Menus come from one
 * loader shared by all buttons; without a loader a press sends nothing.
 */
#include "controls/flatmenubutton.h"

#include "controls/gridbufferdc.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

CFlatMenuButton::MenuLoader& Loader()
{
    static CFlatMenuButton::MenuLoader loader;
    return loader;
}

} // namespace

void CFlatMenuButton::SetMenuLoader(MenuLoader loader)
{
    Loader() = std::move(loader);
}

CFlatMenuButton::CFlatMenuButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

void CFlatMenuButton::paintEvent(QPaintEvent* event)
{
    QPainter target(this);
    CGridBufferDC dc(&target, event->rect());
    QPainter& p = *dc.Painter();
    const QRect r = rect();
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1, M = (T + B) / 2;
    const QPalette& pal = palette();
    const bool sunken = isDown() || m_menu_open;
    p.fillRect(r, pal.color(QPalette::Button));

    auto edge = [&](const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(L, B - 1, L, T);
        p.drawLine(L, T, R, T);
        p.setPen(bottomRight);
        p.drawLine(L, B - 1, R - 1, B - 1);
        p.drawLine(R - 1, B - 1, R - 1, T - 1);
    };
    const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
    const int shift = sunken ? 0 : -1; // the arrow sits one pixel up and left unless pressed
    if (sunken)
        edge(shadow, light);
    else if (m_mouse_over)
        edge(light, shadow);
    p.setPen(pal.color(QPalette::Shadow));
    // Three rows of 5, 3 and 1 pixels form the arrow.
    p.drawLine(R - 8 + shift, M + shift, R - 4 + shift, M + shift);
    p.drawLine(R - 7 + shift, M + 1 + shift, R - 5 + shift, M + 1 + shift);
    p.drawPoint(R - 6 + shift, M + 2 + shift);

    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QRect textRect = sunken ? r.translated(1, 1) : r;
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    }
}

void CFlatMenuButton::DropMenu()
{
    m_menu_open = true;
    // repaint() draws at once, so the sunken look shows before exec() blocks.
    repaint();
    std::unique_ptr<QMenu> menu(Loader() ? Loader()(m_menu_id, m_sub_menu_index, this) : nullptr);
    QAction* chosen = menu ? menu->exec(mapToGlobal(rect().bottomLeft())) : nullptr;
    const bool send = chosen && !chosen->isSeparator() && chosen->data().isValid();
    // The id is copied out while the menu, which may own the action, still exists.
    const int id = send ? chosen->data().toInt() : 0;
    m_menu_open = false;
    // The pointer may have left while the menu was open; the next enter event raises the edge
    // again.
    m_mouse_over = false;
    repaint();
    menu.reset();
    // Emitted last, when the menu is gone and the button is back at rest; nothing here touches the
    // button afterwards.
    if (send)
        emit Command(id);
}

// The press is taken here: the button drops its menu and never clicks.
void CFlatMenuButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QPushButton::mousePressEvent(event);
        return;
    }
    event->accept();
    DropMenu();
}

void CFlatMenuButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a quick pair as a double-click, so that one drops the menu
    // too.
    mousePressEvent(event);
}

void CFlatMenuButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_mouse_over = true;
    update();
}

void CFlatMenuButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_mouse_over = false;
    update();
}

void CFlatMenuButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    m_mouse_over = false;
    update();
}

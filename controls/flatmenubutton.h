// A flat push button with a small down-arrow: it shows a raised edge while the
// pointer is over it and, when pressed, drops a pop-up menu under itself and
// reports the chosen command (exactly one, or none when the menu is dismissed)
// through the `Command` signal that its dialog connects. The button itself
// never sends a click.
//
// The menus are the program's menu resources: SetMenuId and SetSubMenuIndex say
// which one, and the loader that the resource owner installs builds it
// (SetMenuLoader). Owned by its parent widget; UI thread only.
#pragma once

#include <QPushButton>

#include <functional>
#include <memory>

class QMenu;

class CFlatMenuButton : public QPushButton {
    Q_OBJECT
public:
    // Builds sub-menu `subIndex` of menu resource `menuId`, parented to `owner`;
    // null when there is no such menu. Each action's data is its command id.
    using MenuLoader = std::function<QMenu*(unsigned menuId, int subIndex, QWidget* owner)>;
    static void SetMenuLoader(MenuLoader loader);

    explicit CFlatMenuButton(QWidget* parent = nullptr);

    void SetMenuId(unsigned id) { m_menu_id = id; }
    void SetSubMenuIndex(int index) { m_sub_menu_index = index; }
    bool IsMenuOpen() const { return m_menu_open; }
    bool IsMouseOver() const { return m_mouse_over; }

signals:
    // The command id of the chosen menu item.
    void Command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DropMenu();

    bool m_menu_open = false;
    bool m_mouse_over = false;
    unsigned m_menu_id = 0;
    int m_sub_menu_index = 0;
};

// The title tip of a grid: a small top-most window over a cell whose text is cut
// off, showing the whole text framed by a blank on each side until the pointer
// leaves the cell. One per grid, shown and hidden many times.
//
// The tip takes no input (mouse and keys go on reaching the grid under it), so
// the grid hides it when the pointer leaves the hover rectangle, on keys and on
// scrolling. Ownership: the grid owns it. UI thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

class CGridTipWnd : public QWidget {
    Q_OBJECT
public:
    explicit CGridTipWnd(QWidget* parent);

    // title and hover are in the parent's client coordinates (the viewport's);
    // hover may be empty (then the title rectangle). Shows the tip only when the
    // text does not fit into the title rectangle less x_offset. font null: the
    // parent's font.
    void Show(const QRect& title, const std::string& text, int x_offset, const QRect& hover, const QFont* font);
    void Hide();
    // The pointer moved to point (parent client coordinates): hides the tip when
    // it left the hover rectangle.
    void PointerMoved(const QPoint& point);
    QRect HoverRect() const { return m_hover; }
    QString TipText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_parent;
    QRect m_hover;
    QString m_text;
    QFont m_font;
};

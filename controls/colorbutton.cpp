/*
 * Paints a push button entirely by itself and lets it take over the place of a dialog's existing
 * button. AttachDlgItem copies the original's text, state and geometry once, so later changes to
 * the original do not reach this button. The colours and bevel it stores are read again at each
 * paint.
 */
#include "controls/colorbutton.h"

#include <QLayout>
#include <QPainter>

#include <cstdlib>

namespace {

QColor FromBgr(uint32_t c)
{
    // Red is the lowest byte: 0x0000FF gives pure red, and the top byte is ignored.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {}

bool CColorButton::AttachDlgItem(unsigned id, QWidget* parent, uint32_t face, uint32_t text, uint32_t disabledText,
                                 int bevel)
{
    QPushButton* original = parent ? parent->findChild<QPushButton*>(QString::number(id)) : nullptr;
    // Tested before anything is changed, so a false return leaves this button as it was.
    if (!original || original == this)
        return false;
    setParent(parent);
    setText(original->text());
    setDefault(original->isDefault());
    setAutoDefault(original->autoDefault());
    setEnabled(original->isEnabled());
    setGeometry(original->geometry());
    setMinimumSize(original->minimumSize());
    for (QLayout* layout : parent->findChildren<QLayout*>())
        if (QLayoutItem* replaced = layout->replaceWidget(original, this)) {
            // replaceWidget hands the old layout item to the caller, who must delete it. Without a
            // layout, the geometry copied above places the button.
            delete replaced;
            break;
        }
    original->hide();
    connect(this, &QPushButton::clicked, original, &QPushButton::click);
    m_face_color = face;
    m_text_color = text;
    m_disabled_text_color = disabledText;
    m_bevel_width = bevel;
    show();
    return true;
}

void CColorButton::DrawBevel(QPainter& painter, QRect r, int width) const
{
    const int rings = std::abs(width);
    for (int c = 0; c < rings; ++c) {
        QColor light, dark;
        if (rings == 1) {
            light = QColor(0xFF, 0xFF, 0xFF);
            dark = QColor(0x80, 0x80, 0x80);
        } else {
            // Rings fade inwards: for three, light is 255, 223, 213 and dark 127, 85, 63.
            const int l = 192 + 63 / (c + 1), d = 255 / (c + 2);
            light = QColor(l, l, l);
            dark = QColor(d, d, d);
        }
        if (width < 0) {
            std::swap(light, dark);
            if (rings > 1 && c == rings - 1)
                light = QColor(1, 1, 1); // the innermost bottom-right ring of a pressed bevel
        }
        // Top and left in the light colour, bottom and right one pixel inside in the dark.
        painter.setPen(light);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // Drawn second, so the corners shared with the light lines, top right and bottom left, end
        // up dark.
        painter.setPen(dark);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const bool pressed = isDown();
    painter.fillRect(r, FromBgr(m_face_color));
    // Pressed with the focus, the bevel is one inverted ring whatever its set width.
    DrawBevel(painter, r, hasFocus() && pressed ? -1 : m_bevel_width);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    painter.setPen(FromBgr(isEnabled() ? m_text_color : m_disabled_text_color));
    painter.drawText(r, flags, text());
    if (hasFocus()) {
        painter.setPen(QPen(FromBgr(m_text_color), 1, Qt::DotLine));
        // drawRect reaches one pixel past the rectangle's right and bottom, so -5 leaves the same
        // 4-pixel margin as on the left and top.
        painter.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

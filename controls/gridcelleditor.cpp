#include "controls/gridcelleditor.h"

#include "controls/gridctrl.h"
#include "platform/sjistext.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <algorithm>
#include <climits>

namespace {

// The virtual-key code of a Qt key that can end an edit, 0 for others.
unsigned ArrowOrPageKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

} // namespace

CGridCellEditor::CGridCellEditor(CGridCtrl* grid, const QRect& rect, unsigned style, unsigned id, int row, int col,
                                 const std::string& text, unsigned first_char, const QString& typed)
    : QLineEdit(grid->viewport()), m_grid(grid), m_row(row), m_col(col), m_initial_text(text),
      m_exit_on_arrows(first_char != VK_LBUTTON), m_rect(rect)
{
    setObjectName(QString::number(id));
    setAttribute(Qt::WA_DeleteOnClose);
    // QLineEdit cuts a text at 32,767 characters by default: a long value passed
    // through by Tab would come back shorter and count as changed.
    setMaxLength(INT_MAX);
    setFrame(false);
    if (style & ES_RIGHT)
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (style & ES_CENTER)
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setGeometry(rect.adjusted(2, 2, -1, -1));
    setFont(grid->font());
    setText(platform::ToQt(text));
    show();
    setFocus(Qt::OtherFocusReason);

    const bool key_continuation = first_char >= GRID_KEY_BASE;
    if (first_char == VK_LBUTTON || first_char == VK_RETURN) {
        deselect();
        end(false);
    } else if (first_char == VK_BACK) {
        end(false);
        backspace();
    } else if (key_continuation || first_char == VK_TAB || first_char == VK_SPACE) {
        selectAll();
    } else {
        const char32_t ch = first_char;
        selectAll();
        insert(typed.isEmpty() ? QString::fromUcs4(&ch, 1) : typed);
        WidenToText();
    }
}

void CGridCellEditor::Abandon()
{
    m_ended = true;
    hide();
    deleteLater();
}

bool CGridCellEditor::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab ends the edit here, before the focus chain would take it.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            EndWithKey(VK_TAB, key->key() == Qt::Key_Backtab ? (key->modifiers() | Qt::ShiftModifier)
                                                             : key->modifiers());
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Alt+letter does nothing while editing: no menu mnemonic fires.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CGridCellEditor::keyPressEvent(QKeyEvent* event)
{
    if (m_ended)
        return;
    if ((event->modifiers() & Qt::AltModifier) && !event->text().isEmpty())
        return;
    const int key = event->key();
    if (const unsigned vk = ArrowOrPageKey(key)) {
        if (m_exit_on_arrows || (event->modifiers() & Qt::ControlModifier)) {
            EndWithKey(vk, event->modifiers());
            return;
        }
        QLineEdit::keyPressEvent(event);
        event->accept();  // the grid behind never moves while the caret does
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EndWithKey(VK_RETURN, event->modifiers());
        return;
    }
    if (key == Qt::Key_Escape) {
        setText(platform::ToQt(m_initial_text));
        EndWithKey(VK_ESCAPE, event->modifiers());
        return;
    }
    QLineEdit::keyPressEvent(event);
    event->accept();
    if (!event->text().isEmpty())
        WidenToText();
}

void CGridCellEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The editor's own context menu takes the focus for a while: not an end.
    if (event->reason() != Qt::PopupFocusReason)
        EndEdit();
}

void CGridCellEditor::EndWithKey(unsigned vk, Qt::KeyboardModifiers modifiers)
{
    if (m_ended)
        return;
    m_last_key = vk;
    m_last_modifiers = modifiers;
    // The grid takes the keyboard (that alone ends the edit where focus events
    // flow); the explicit end covers a window that is not active.
    m_grid->setFocus(Qt::OtherFocusReason);
    EndEdit();
}

void CGridCellEditor::EndEdit()
{
    if (m_ended)
        return;
    m_ended = true;
    GRIDEDITNOTIFY notify;
    notify.hdr.hwndFrom = this;
    notify.hdr.idFrom = GRID_EDITOR_ID;
    notify.hdr.code = LVN_ENDLABELEDIT;
    notify.item.row = m_row;
    notify.item.col = m_col;
    notify.item.mask = GRIDMASK_TEXT | GRIDMASK_PARAM;
    notify.item.text = platform::FromQt(text());
    notify.item.param = static_cast<std::intptr_t>(m_last_key);
    notify.modifiers = m_last_modifiers;
    notify.generation = m_generation;
    hide();
    m_grid->OnEndCellEditNotify(notify);
    deleteLater();
}

void CGridCellEditor::WidenToText()
{
    const int width = QFontMetrics(font()).horizontalAdvance(text() + QStringLiteral("  "));
    if (width <= m_rect.width())
        return;
    const int right = std::min(m_rect.left() + width, m_grid->viewport()->width() - 1);
    if (right <= m_rect.right())
        return;
    m_rect.setRight(right);
    setGeometry(m_rect.adjusted(2, 2, -1, -1));
}

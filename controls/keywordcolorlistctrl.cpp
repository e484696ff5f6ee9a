/*
 * Draws and edits a list of coloured keywords. The colour index lives in each item's user data,
 * and the delegate looks its colour up in the list's table when painting. Keys and clicks on the
 * box go through AdvanceColor, while a finished label edit goes through the delegate's
 * setModelData, which asks CheckLabel, stores the text and sorts again. Both ways set m_modified;
 * filling the list with AddRow or SetColorIndex does not.
 */
#include "controls/keywordcolorlistctrl.h"

#include "platform/sjistext.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromBgr(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Paints the numbered box and the coloured text of a row, and hands a finished
// label edit to the list's check before the text is taken.
class CKeywordColorDelegate : public QStyledItemDelegate {
public:
    // The list is also the QObject parent and so deletes the delegate; setItemDelegate alone takes
    // no ownership.
    explicit CKeywordColorDelegate(CKeywordColorListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QTreeWidgetItem* item = m_list->itemFromIndex(index);
        if (!item)
            return;
        const int colourIndex = CKeywordColorListCtrl::ColorIndex(item);
        const QColor colour = FromBgr(m_list->GetColorEntry(colourIndex));
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        const QRect r = option.rect;
        painter->fillRect(r, Qt::white);

        const QRect box(r.left() + 2, r.top() + 2, CKeywordColorListCtrl::kBoxWidth - 3, r.height() - 4);
        painter->setPen(QColor(0xC8, 0xC8, 0xC8));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        // Read-only lists number their rows from 1; the colour still comes from the item's index.
        const int number = m_list->IsReadOnly() ? index.row() + 1 : colourIndex;
        painter->setPen(colour);
        painter->drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextSingleLine, QString::number(number));

        const QString text = item->text(0);
        const int textWidth = option.fontMetrics.horizontalAdvance(text);
        const QRect label(r.left() + CKeywordColorListCtrl::kBoxWidth + 2, r.top(),
                          r.width() - CKeywordColorListCtrl::kBoxWidth - 2, r.height());
        // Only as wide as the text, so that selection and focus frame leave the box and its colour
        // visible.
        const QRect highlight(label.left(), r.top(), textWidth + 6, r.height());
        if (selected) {
            painter->fillRect(highlight, option.palette.highlight());
            painter->setPen(option.palette.highlightedText().color());
        } else {
            painter->setPen(colour);
        }
        // An open editor over this row covers the text.
        if (!(option.state & QStyle::State_Editing))
            painter->drawText(label.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if ((option.state & QStyle::State_HasFocus) && m_list->hasFocus()) {
            painter->setPen(QPen(option.palette.text().color(), 1, Qt::DotLine));
            painter->drawRect(highlight.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Room for the box and the margins that paint adds around the text.
        size.setWidth(size.width() + CKeywordColorListCtrl::kBoxWidth + 10);
        size.setHeight(std::max(size.height(), 16));
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return new QLineEdit(parent); // no length limit
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Leaves the box uncovered while the label is being edited.
        editor->setGeometry(option.rect.adjusted(CKeywordColorListCtrl::kBoxWidth + 2, 0, 0, 0));
    }

    // Runs when an edit is committed. An unchanged text returns before the check, so it is neither
    // refused nor counted as a modification.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The cast holds because createEditor makes nothing but QLineEdit.
        const QString text = static_cast<QLineEdit*>(editor)->text();
        if (text == index.data().toString() || !m_list->CheckLabel(platform::FromQt(text)))
            return;
        model->setData(index, text);
        m_list->m_modified = 1;
        // Last, because sorting can move the row away from the position index names.
        m_list->KeepSorted();
    }

private:
    CKeywordColorListCtrl* m_list;
};

} // namespace

CKeywordColorListCtrl::CKeywordColorListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Labels open by F2 (handled here) or a click on a selected row's text.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    header()->setSectionsClickable(false);
    setItemDelegate(new CKeywordColorDelegate(this));
}

void CKeywordColorListCtrl::SetColorEntry(int index, uint32_t colour)
{
    if (index < 0 || index >= int(m_color_table.size()))
        return;
    m_color_table[size_t(index)] = colour;
    viewport()->update();
}

uint32_t CKeywordColorListCtrl::GetColorEntry(int index) const
{
    // Index 0 and entries not yet set read as black too, since the table starts zeroed.
    return index < 0 || index >= int(m_color_table.size()) ? 0 : m_color_table[size_t(index)];
}

void CKeywordColorListCtrl::SetReadOnly(bool readOnly)
{
    m_read_only = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::SelectedClicked);
    // The boxes switch between colour index and row number, so all rows need painting again.
    viewport()->update();
}

void CKeywordColorListCtrl::SetSorted(bool sorted)
{
    m_sorted = sorted;
    KeepSorted();
}

// Does nothing unless sorting is on; turning it off leaves the rows in their present order.
void CKeywordColorListCtrl::KeepSorted()
{
    if (m_sorted)
        sortItems(0, Qt::AscendingOrder);
}

QTreeWidgetItem* CKeywordColorListCtrl::AddRow(const std::string& text, int index)
{
    // Passing the list as parent appends the item and gives the list ownership. KeepSorted may
    // then move it, so callers should hold the returned pointer, not a row number.
    auto* item = new QTreeWidgetItem(this, QStringList{platform::ToQt(text)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    SetColorIndex(item, index);
    KeepSorted();
    return item;
}

int CKeywordColorListCtrl::ColorIndex(const QTreeWidgetItem* item)
{
    // An item without a stored index reads as 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void CKeywordColorListCtrl::SetColorIndex(QTreeWidgetItem* item, int index)
{
    item->setData(0, Qt::UserRole, index);
}

std::string CKeywordColorListCtrl::RowText(const QTreeWidgetItem* item)
{
    return item ? platform::FromQt(item->text(0)) : std::string();
}

QTreeWidgetItem* CKeywordColorListCtrl::FirstSelected() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void CKeywordColorListCtrl::EditLabel(QTreeWidgetItem* item)
{
    if (!m_read_only && item)
        editItem(item, 0);
}

// Moves 3 to 4, 5 to 1, and a stray 0 or 9 to 1. It does not look at m_read_only; the key and
// click handlers do that before calling.
void CKeywordColorListCtrl::AdvanceColor(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int index = ColorIndex(item);
    SetColorIndex(item, index >= 1 && index < 5 ? index + 1 : 1);
    m_modified = 1;
}

bool CKeywordColorListCtrl::IsOnColorBox(const QTreeWidgetItem* item, const QPoint& pos) const
{
    // Only x is compared, so the caller must have found the row first, as ClickOnBox does with
    // itemAt. The edge counts as box: with the row at x = 0, pixels up to 16 belong to it.
    return item && pos.x() <= visualItemRect(item).left() + kBoxWidth;
}

bool CKeywordColorListCtrl::CheckLabel(const std::string& text) const
{
    // Without a check set, every label is accepted.
    return !m_label_check || m_label_check(text);
}

void CKeywordColorListCtrl::keyPressEvent(QKeyEvent* event)
{
    // While an editor is open, or in a read-only list, F2 and F5 get the base class's treatment.
    // Otherwise they are consumed even with no row selected, where both calls do nothing.
    if (!m_read_only && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_F2) {
            EditLabel(FirstSelected());
            return;
        }
        if (event->key() == Qt::Key_F5) {
            AdvanceColor(FirstSelected());
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// A click on the box of a row selects it and moves its colour on; it never opens
// the label editor.
bool CKeywordColorListCtrl::ClickOnBox(QMouseEvent* event)
{
    if (m_read_only || event->button() != Qt::LeftButton)
        return false;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item || !IsOnColorBox(item, event->position().toPoint()))
        return false;
    setCurrentItem(item);
    AdvanceColor(item);
    event->accept();
    return true;
}

void CKeywordColorListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (!ClickOnBox(event))
        QTreeWidget::mousePressEvent(event);
}

// Qt delivers the second press of a quick pair as a double click. Handling it alike makes two fast
// clicks move the colour two steps, such as 1 to 3.
void CKeywordColorListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!ClickOnBox(event))
        QTreeWidget::mouseDoubleClickEvent(event);
}

/*
 * Sets up a row-selecting list with a fixed header, whose columns are then defined one by one
 * through SetColumn.
 */
#include "controls/fixedcolumnlistctrl.h"

#include "platform/sjistext.h"

#include <QHeaderView>

CFixedColumnListCtrl::CFixedColumnListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    QHeaderView* h = header();
    h->setSectionsClickable(false);
    h->setSectionsMovable(false);
    h->setStretchLastSection(false);
    // Fixed sections offer no divider to drag or double-click.
    h->setSectionResizeMode(QHeaderView::Fixed);
}

void CFixedColumnListCtrl::SetColumn(int column, const std::string& title, int width)
{
    // The column must exist before the header can take a resize mode for it: SetColumn(2, ...) on
    // a list of one column makes three.
    if (column >= columnCount())
        setColumnCount(column + 1);
    QTreeWidgetItem* head = headerItem();
    head->setText(column, platform::ToQt(title));
    header()->setSectionResizeMode(column, QHeaderView::Fixed);
    setColumnWidth(column, width);
    // A later call with a width above 0 shows the column again.
    setColumnHidden(column, width == 0);
}

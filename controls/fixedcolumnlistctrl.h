// A report list whose column widths the user cannot change: dividers neither
// drag nor fit on a double-click, and a column of width 0 stays hidden. Rows are
// selected whole, one at a time, and never sorted by the header. The list of
// saved connections. Owned by its parent widget; UI thread only.
#pragma once

#include <QTreeWidget>

#include <string>

class CFixedColumnListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFixedColumnListCtrl(QWidget* parent = nullptr);

    // Sets the title (internal text) and width of `column`, adding columns up to
    // it; width 0 hides the column.
    void SetColumn(int column, const std::string& title, int width);
};

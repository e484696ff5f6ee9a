// One cell position of a grid: (row, col); (-1,-1) means no cell. A plain value.
#pragma once

class CGridCellPos {
public:
    CGridCellPos() = default;
    CGridCellPos(int r, int c) : row(r), col(c) {}

    // Both parts are 0 or more (whether the grid has the cell is CGridCtrl::IsValid).
    bool IsSet() const { return row >= 0 && col >= 0; }
    bool operator==(const CGridCellPos& other) const = default;

    int row = -1;
    int col = -1;
};

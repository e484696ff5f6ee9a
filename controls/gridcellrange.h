// A rectangle of grid cells, both corners included. Valid for a grid when all four
// are 0 or more, below the grid's counts and the maxima not below the minima
// (CGridCtrl::IsValid). A plain value.
#pragma once

class CGridCellRange {
public:
    CGridCellRange() = default;
    CGridCellRange(int r1, int c1, int r2, int c2) : min_row(r1), min_col(c1), max_row(r2), max_col(c2) {}

    bool Contains(int row, int col) const
    {
        return row >= min_row && row <= max_row && col >= min_col && col <= max_col;
    }
    bool operator==(const CGridCellRange& other) const = default;

    int min_row = -1;
    int min_col = -1;
    int max_row = -1;
    int max_col = -1;
};

// The initial values of one grid cell, as CGridCtrl::NewCellEntry makes them.
// The grid does not keep one object per cell: it stores the text in its row and
// the other values in a shared format table, so this record only carries values
// in and out. A plain value.
#pragma once

#include "controls/griddefs.h"

#include <cstdint>
#include <optional>
#include <string>

class CGridCellEntry {
public:
    unsigned state = 0;
    unsigned format = 0;
    std::string text;
    int image = -1;
    GridColor bk = GRID_DEFAULT_COLOR;
    GridColor fg = GRID_DEFAULT_COLOR;
    std::optional<QFont> font;  // empty: the grid's font
    std::intptr_t data = 0;
};

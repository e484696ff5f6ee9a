// Constants and records shared by the grid control and its owners: cell states,
// item masks, grid-line modes, text formats, colours and the notification record.
// Plain values; any thread may use them.
#pragma once

#include <QFont>
#include <QWidget>
#include <cstdint>
#include <string>

// A colour as the profile stores it: 0x00BBGGRR. GRID_DEFAULT_COLOR in a cell
// means "use the grid's colour".
using GridColor = std::uint32_t;
constexpr GridColor GRID_DEFAULT_COLOR = 0xFF000000u;

inline GridColor GridRgb(int r, int g, int b)
{
    return static_cast<GridColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Cell states (bits).
constexpr unsigned GRIDSTATE_FOCUSED = 0x01;
constexpr unsigned GRIDSTATE_SELECTED = 0x02;
constexpr unsigned GRIDSTATE_READONLY = 0x08;
constexpr unsigned GRIDSTATE_MODIFIED = 0x20;

// Members of GRIDITEMINFO that a call fills.
constexpr unsigned GRIDMASK_TEXT = 0x01;
constexpr unsigned GRIDMASK_IMAGE = 0x02;
constexpr unsigned GRIDMASK_PARAM = 0x04;
constexpr unsigned GRIDMASK_STATE = 0x08;
constexpr unsigned GRIDMASK_BKCOLOR = 0x10;
constexpr unsigned GRIDMASK_FGCOLOR = 0x20;
constexpr unsigned GRIDMASK_FORMAT = 0x40;
constexpr unsigned GRIDMASK_FONT = 0x80;

// Which grid lines are drawn.
constexpr int GRIDLINES_NONE = 0;
constexpr int GRIDLINES_HORZ = 1;
constexpr int GRIDLINES_VERT = 2;
constexpr int GRIDLINES_BOTH = 3;

// Text format bits of a cell (0: left, top, no word wrap).
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOPREFIX = 0x0800;

// Window style bits that owners pass to CGridCtrl::Create.
constexpr unsigned GRID_STYLE_CHILD = 0x40000000;
constexpr unsigned GRID_STYLE_VISIBLE = 0x10000000;
constexpr unsigned GRID_STYLE_BORDER = 0x00800000;
constexpr unsigned GRID_STYLE_TABSTOP = 0x00010000;

// Notification codes the grid sends to its owner.
constexpr int LVN_ITEMCHANGING = -100;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_BEGINLABELEDIT = -105;
constexpr int LVN_ENDLABELEDIT = -106;
constexpr int GRIDN_HEADERDBLCLK = -1098;
constexpr int GRIDN_CELLDBLCLK = -1099;

// The header of every notification: who sends it, its control id, the code.
struct GRIDNOTIFYHEADER {
    QWidget* hwndFrom = nullptr;
    unsigned idFrom = 0;
    int code = 0;
};

// What the grid sends: the header and the cell it concerns.
struct GRIDNOTIFY {
    GRIDNOTIFYHEADER hdr;
    int row = -1;
    int col = -1;
};

// The masked record of one cell (CGridCtrl::GetCellInfo).
struct GRIDITEMINFO {
    int row = -1;
    int col = -1;
    unsigned mask = 0;
    unsigned state = 0;
    unsigned format = 0;
    std::string text;
    int image = -1;
    GridColor bk = GRID_DEFAULT_COLOR;
    GridColor fg = GRID_DEFAULT_COLOR;
    std::intptr_t param = 0;
    QFont font;
};

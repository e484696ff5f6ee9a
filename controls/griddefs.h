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

// Virtual-key codes of the keys the in-place edit knows.
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;

// The first character of CGridCtrl::BeginCellEdit when the key vk ended the
// previous edit. Above every Unicode code point, so a typed "!" or "(" (the same
// numbers as VK_PRIOR and VK_DOWN) is still typed into the new edit.
constexpr unsigned GRID_KEY_BASE = 0x110000;
constexpr unsigned GridKeyChar(unsigned vk) { return GRID_KEY_BASE + vk; }

// The control id of the in-place editor, and its alignment styles.
constexpr unsigned GRID_EDITOR_ID = 8;
constexpr unsigned ES_CENTER = 0x0001;
constexpr unsigned ES_RIGHT = 0x0002;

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

// What the in-place editor hands to the grid when it closes: the cell, its text
// (mask GRIDMASK_TEXT | GRIDMASK_PARAM) and in param the key that ended the edit
// (0 when it lost the focus); the modifiers held with that key (Shift+Tab goes
// back) and the grid's row generation when the edit began, so that an edit of
// rows that have changed meanwhile is never committed.
struct GRIDEDITNOTIFY {
    GRIDNOTIFYHEADER hdr;
    GRIDITEMINFO item;
    Qt::KeyboardModifiers modifiers;
    unsigned generation = 0;
};

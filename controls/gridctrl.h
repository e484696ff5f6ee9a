// The table control of the program: a rectangle of text cells with fixed heading
// rows at the top and fixed heading columns at the left, that owners fill with
// result sets and property lists.
//
// Ownership: the pane that shows it owns the grid; the grid owns its cells, their
// shared formats and its text measurer. Every call, the fills of workers included,
// runs on the UI thread (workers build their rows in blocks and hand them over in
// batches by queued calls).
// Texts are internal CP932 text; they become QString only when painted.
// Mouse, key and wheel events reach the On* input handlers below, which keep the
// focus cell, the selection and the scroll position in step and notify the owner.
//
// Out-of-range rows, columns or cells are never errors: getters give an empty
// text, 0 or -1, setters return false and change nothing.
#pragma once

#include "controls/gridaxis.h"
#include "controls/gridcellentry.h"
#include "controls/gridcellpos.h"
#include "controls/gridcellrange.h"
#include "controls/gridcellset.h"
#include "controls/griddefs.h"
#include "controls/gridformattable.h"
#include "controls/gridkeynavigation.h"
#include "controls/gridselection.h"
#include "controls/gridrow.h"
#include "controls/gridrowbuilder.h"
#include "controls/gridtextmeasurer.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CGridCellEditor;
class CGridTipWnd;
class QMimeData;
class QPainter;

// Scroll requests of CGridCtrl::OnVScroll and CGridCtrl::OnHScroll.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

// What the left mouse button is doing (CGridCtrl::GetMouseMode); 5 is not used.
constexpr int GRIDMOUSE_NOTHING = 0;
constexpr int GRIDMOUSE_SELECT_ALL = 1;
constexpr int GRIDMOUSE_SELECT_COL = 2;
constexpr int GRIDMOUSE_SELECT_ROW = 3;
constexpr int GRIDMOUSE_SELECT_CELLS = 4;
constexpr int GRIDMOUSE_OVER_ROW_DIVIDE = 6;
constexpr int GRIDMOUSE_SIZING_ROW = 7;
constexpr int GRIDMOUSE_OVER_COL_DIVIDE = 8;
constexpr int GRIDMOUSE_SIZING_COL = 9;
constexpr int GRIDMOUSE_PREPARE_EDIT = 10;

// The id CGridCtrl::OnTimer knows: the drag auto-scroll.
constexpr int GRID_AUTOSCROLL_TIMER = 513;
// The first character of CGridCtrl::BeginCellEdit when the mouse starts the edit.
constexpr unsigned VK_LBUTTON = 0x01;

class CGridCtrl : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Receives the grid's notifications; its result is what SendNotify returns.
    using NotifyHandler = std::function<std::intptr_t(const GRIDNOTIFY&)>;

    CGridCtrl(int rows = 0, int cols = 0, int fixed_rows = 0, int fixed_cols = 0, QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // Places the grid in its parent with its control id. Style: GRID_STYLE_* bits.
    bool Create(const QRect& rect, QWidget* parent, unsigned id, unsigned style);
    unsigned GetDlgCtrlID() const { return m_id; }
    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }

    // Counts and structure.
    bool SetRowCount(int n);
    bool SetColumnCount(int n);
    bool SetFixedRowCount(int n);
    bool SetFixedColumnCount(int n);
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_cols; }
    int GetFixedRowCount() const { return m_fixed_rows; }
    int GetFixedColumnCount() const { return m_fixed_cols; }
    int InsertRow(std::string_view heading, int before = -1);
    bool DeleteRow(int row);
    bool DeleteAllItems();

    // Bulk fill: appends row_count rows of GetColumnCount() texts each, row by row
    // (texts has row_count * GetColumnCount() entries); data0, when given, holds
    // the column-0 data of each row. New cells take the format of the cell above,
    // as NewCellEntry gives it for the first new row. Far cheaper than a
    // SetCellText per cell; returns the index of the first new row, or -1.
    int AppendRows(const std::string_view* texts, int row_count, const std::intptr_t* data0 = nullptr);
    int AppendRows(const std::vector<std::vector<std::string>>& rows);
    // Appends rows built elsewhere (a fetch's worker) by a CGridRowBuilder given no
    // meta words, from blocks the builder has closed and that hold no other rows:
    // the rows take the initial values the other fill gives. Rows of another
    // width are cut or widened. The vector is left empty.
    int AppendRows(std::vector<CGridRow>&& rows);
    void ReserveRows(int rows);

    // Cells.
    virtual std::string GetCellText(int row, int col) const;
    bool SetCellText(int row, int col, std::string_view text);
    std::intptr_t GetCellData(int row, int col) const;
    bool SetCellData(int row, int col, std::intptr_t data);
    unsigned GetItemState(int row, int col) const;
    bool SetItemState(int row, int col, unsigned state);
    unsigned GetItemFormat(int row, int col) const;
    int GetItemImage(int row, int col) const;
    const QFont* GetItemFont(int row, int col) const;
    bool SetItemFont(int row, int col, const QFont* font);
    bool GetCellInfo(GRIDITEMINFO* info) const;
    bool IsValid(int row, int col) const;
    bool IsValid(const CGridCellRange& range) const;
    bool IsCellEditable(int row, int col) const;
    bool IsCellSelected(int row, int col) const;
    void SetModified(bool modified, int row = -1, int col = -1);
    bool GetModified() const { return m_modified; }
    void ClearSelectedState();

    // Appearance and behaviour (take effect at the next paint).
    void SetTextColor(GridColor color) { m_text_color = color; }
    void SetTextBkColor(GridColor color) { m_text_bk_color = color; }
    void SetGridBkColor(GridColor color) { m_grid_bk_color = color; }
    GridColor GetTextColor() const { return m_text_color; }
    GridColor GetTextBkColor() const { return m_text_bk_color; }
    GridColor GetGridBkColor() const { return m_grid_bk_color; }
    GridColor GetFixedTextColor() const { return m_fixed_text_color; }
    GridColor GetFixedBkColor() const { return m_fixed_bk_color; }
    void SetAutoSizeMaxWidth(int width) { m_auto_size_max_width = width; }
    int GetAutoSizeMaxWidth() const { return m_auto_size_max_width; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }
    void SetGridLines(int mode) { m_grid_lines = mode; }
    void SetDoubleBuffering(bool on) { m_double_buffer = on; }
    // Drawing off: cells are not drawn and scroll bars not recomputed. Turning it
    // back on repaints the whole window.
    void SetRedraw(bool allow, bool reset_scroll_bars = false);
    bool IsRedrawAllowed() const { return m_allow_draw; }

    // Switches drawing off for a scope and back on (with the scroll bars) at its
    // end, on every path out of the scope.
    class CRedrawOff {
    public:
        explicit CRedrawOff(CGridCtrl& grid) : m_grid(grid), m_was_on(grid.IsRedrawAllowed()) { grid.SetRedraw(false); }
        ~CRedrawOff() { if (m_was_on) m_grid.SetRedraw(true, true); }
        CRedrawOff(const CRedrawOff&) = delete;
        CRedrawOff& operator=(const CRedrawOff&) = delete;

    private:
        CGridCtrl& m_grid;
        bool m_was_on;
    };

    // Sizes.
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    bool SetRowHeight(int row, int height);
    bool SetColumnWidth(int col, int width);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    int GetVirtualHeight() const;
    int GetVirtualWidth() const;
    int GetDefaultRowHeight() const { return m_default_row_height; }
    int GetDefaultColumnWidth() const { return m_default_col_width; }
    int GetMargin() const { return m_margin; }
    // Sizes a column to the widest text of its cells (in the font of its first
    // cell, plus margins), at most the auto-size cap.
    bool AutoSizeColumn(int col);
    void AutoSizeColumns();

    // The widths AutoSizeColumn works out, gathered as rows come, so that a large
    // fill measures each batch it appends and sizing after it costs one step per
    // column. Rows [0, rows) are measured; -1: the fill changed under the measure.
    struct MeasuredWidths {
        int rows = 0;
        int cap = 0;               // the auto-size cap measured against
        std::vector<int> widths;   // per column, reaching at most the cap
        std::vector<QFont> fonts;  // per column, the font measured in
    };
    // Widens `measured` by rows [first_row, end_row), which follow the rows it has.
    void MeasureRows(int first_row, int end_row, MeasuredWidths& measured) const;
    // Sets the width AutoSizeColumn(col) would set: from `measured` when it holds
    // every row in the same font and cap, else by measuring the column whole.
    bool AutoSizeColumn(int col, const MeasuredWidths& measured);
    bool AutoSizeRow(int row);
    virtual QSize MeasureCell(int row, int col) const;
    QSize GetTextExtent(std::string_view text, bool bold) const;
    // Replaces the measurer (the grid owns it) and takes the font metrics anew.
    void SetTextMeasurer(std::unique_ptr<CGridTextMeasurer> measurer);

    // Focus and selection.
    CGridCellPos GetFocusCell() const { return m_focus_cell; }
    CGridCellPos SetFocusCell(int row, int col);
    CGridCellPos SetFocusCell(CGridCellPos cell) { return SetFocusCell(cell.row, cell.col); }
    void SetSelectedRange(int min_row, int min_col, int max_row, int max_col, bool redraw_now = false);
    void SetSelectedRange(const CGridCellRange& range, bool redraw_now = false);
    void ResetSelectedRange();
    CGridCellRange GetSelectedCellRange() const;
    void SelectAllCells();
    size_t GetSelectedCount() const { return m_selection.Count(); }
    // The key of a cell in the cell sets: 64 bits, so no two cells of any grid share one.
    static std::uint64_t CellKey(int row, int col) { return CGridCellSet::Key(row, col); }

    // Drawing.
    virtual void DrawGrid(QPainter* dc);
    virtual bool DrawFixedCell(QPainter* dc, int row, int col, QRect rect, bool erase = false);
    virtual bool DrawCell(QPainter* dc, int row, int col, QRect rect, bool erase = false);
    bool RedrawCell(int row, int col, QPainter* dc = nullptr);
    bool RedrawRow(int row);
    bool InvalidateCellRect(const CGridCellPos& cell);
    void OnSysColorChange();

    // Geometry, in viewport (client) coordinates; a rectangle's right() and
    // bottom() are its last pixels.
    CGridCellPos GetTopLeftNonFixedCell() const;
    CGridCellRange GetVisibleNonFixedCellRange(QRect* rect = nullptr) const;
    CGridCellRange GetUnobstructedNonFixedCellRange() const;
    bool GetCellOrigin(int row, int col, QPoint* origin) const;
    bool GetCellRect(int row, int col, QRect* rect) const;
    bool GetTextRect(int row, int col, QRect* rect) const;
    CGridCellPos GetCellFromPt(QPoint point, bool allow_fixed = true) const;
    bool IsCellVisible(int row, int col) const;
    void EnsureVisible(int row, int col);

    // Scrolling: pixel positions of the scrolling part.
    void ResetScrollBars();
    int GetScrollPos32(int bar, bool track = false) const;
    bool SetScrollPos32(int bar, int pos, bool redraw = true);
    void OnVScroll(int code, int pos = 0);
    void OnHScroll(int code, int pos = 0);

    std::intptr_t SendNotify(int row, int col, int code);

    // ------------------------------------------------------------ user input
    // Range selection from the anchor (the cell a press or key started at) to
    // cell; OnSelecting picks one of the four by the mouse mode.
    void SelectColumns(CGridCellPos cell);
    void SelectRows(CGridCellPos cell);
    void SelectCells(CGridCellPos cell);
    void OnSelecting(CGridCellPos cell);
    // The selection a key makes: the cells from the anchor to cell when extend
    // (Shift), else cell alone, which becomes the anchor. Cells an earlier
    // Ctrl+press kept are dropped.
    void SelectTo(CGridCellPos cell, bool extend);
    virtual void OnFixedRowClick(CGridCellPos& cell);
    virtual void OnFixedColumnClick(CGridCellPos& cell);
    int GetMouseMode() const { return m_mouse_mode; }

    // The handlers the widget events end in, points in viewport coordinates.
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnMouseMove(Qt::MouseButtons buttons, QPoint point);
    void OnLButtonUp(QPoint point);
    void OnLButtonDblClk(QPoint point);
    void OnTimer(int id);
    // A key for the grid; false when the grid leaves it to its parent (or, for
    // Tab, to the focus chain).
    bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnMouseWheel(int delta);
    // Rows a wheel notch scrolls, -1 for a page; the system's setting by default.
    void SetWheelScrollLines(int lines) { m_wheel_scroll_lines = lines; }

    // ------------------------------------------------------------ in-place edit
    // Starts the in-place edit of a cell. first_char: the typed character (a
    // Unicode code point; VK_BACK, VK_RETURN and VK_SPACE as typed), VK_LBUTTON
    // when the mouse starts it, or GridKeyChar(vk) for the key that ended the
    // previous edit. Nothing happens for a cell that is not editable or visible.
    virtual void BeginCellEdit(int row, int col, unsigned first_char);
    // Makes the editor over rect (style: ES_* alignment); null when it fails.
    virtual CGridCellEditor* CreateCellEditor(const QRect& rect, unsigned style, unsigned id, int row, int col,
                                              const std::string& text, unsigned first_char);
    // Takes an edited text: a changed text is stored and the cell marked modified.
    virtual void CommitCellEdit(int row, int col, std::string_view text);
    // The editor's end: commit, tell the owner, and go on in the next cell when a
    // Tab, arrow or page key ended it. An edit of rows that changed meanwhile
    // (another generation) is dropped.
    int OnEndCellEditNotify(const GRIDEDITNOTIFY& notify);
    // A typed character (typed: the text it stands for; an input method may
    // commit several characters at once).
    void OnChar(unsigned ch, const QString& typed = QString());
    // The editor's colours: the grid's text colour on its text background.
    void OnCtlColor(QWidget* child);
    CGridCellEditor* GetCellEditor() const;
    bool IsEditing() const { return GetCellEditor() != nullptr; }
    // Ends an open edit without committing it; the owner gets LVN_ENDLABELEDIT
    // for the cell (-1, -1). Runs before every change of the grid's rows.
    void AbandonCellEdit();
    // Ends an open edit as losing the focus would: its text is committed.
    void EndCellEdit();
    // Goes up by one with every change of rows that an open edit must not outlive.
    unsigned GetEditGeneration() const { return m_edit_generation; }

    // ------------------------------------------------------------ title tips
    void SetTitleTips(bool on) { m_title_tips = on; }
    CGridTipWnd* GetTitleTip() const { return m_title_tip; }

    // ------------------------------------------------------------ clipboard
    // The selection as text (CP932, as the clipboard gets it through the
    // platform's conversion): tab-separated columns, rows joined by line feeds,
    // row 0's texts first when whole columns are selected. False when nothing
    // is selected.
    bool GetSelectionText(std::string* text) const;
    // A new data object holding the selection as text, or null when nothing is
    // selected; the caller owns it until the clipboard takes it.
    virtual QMimeData* CopySelection();
    // Empties the selected editable cells (no clipboard work).
    virtual void CutSelection();
    // Pastes data's text into the cells right of and below (row, col).
    virtual bool PasteText(int row, int col, const QMimeData* data);
    // The same for a text already read (internal text).
    bool PasteString(int row, int col, std::string_view text);
    // The clipboard commands that Ctrl+A, C, V and X run, and their enabling.
    virtual void OnEditSelectAll();
    virtual void OnEditCopy();
    virtual void OnEditCut();
    virtual void OnEditPaste();
    bool CanCopy() const;
    bool CanCut() const;
    bool CanPaste() const;
    bool CanSelectAll() const { return m_enable_selection; }

    // ------------------------------------------------------------ sort
    // Orders the rows below the fixed ones by col (text byte-wise, or as integers
    // of any length), stable, keeping a trailing row whose column-0 data is -1 at
    // the bottom. Rows move whole: texts, data, states and heights. False (and
    // a box) when a numeric sort meets a value that is no integer.
    bool SortColumn(int col, bool ascending, bool numeric);

signals:
    // Queued after every left click on a cell (the release), with the control id.
    void Clicked(unsigned id);

protected:
    // The factory and clean-up of cells: the initial values of a new cell, and
    // what happens to a cell before it goes away. Rows that go (a shrinking row
    // count, DeleteAllItems) have their cells visited only when a subclass
    // replaces ClearCellEntry; the grid's own would change nothing that stays.
    virtual CGridCellEntry NewCellEntry(int row, int col);
    virtual void ClearCellEntry(int row, int col);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnSetFont(const QFont& font);
    std::uint32_t MetaFor(const CGridCellEntry& entry);
    std::vector<std::uint32_t> NewRowMetas(int row, int first_col, int count);
    // The initial values of the cells of the rows to be appended and their meta
    // words, with room made for row_count rows.
    void BeginAppend(int row_count, std::vector<CGridCellEntry>& entries, std::vector<std::uint32_t>& metas);
    void RowsAppended(int first, int row_count);
    void StoreEntry(int row, int col, const CGridCellEntry& entry);
    void ClearCellsFrom(int row, int first_col);
    // Whether ClearCellEntry is a subclass's (true where that cannot be told).
    bool ClearsCellEntries();
    // The rows from `first` on go, through ClearCellEntry where a subclass has one.
    void DropRowsFrom(int first);
    std::uint32_t WithFont(std::uint32_t format_index, const QFont* font);
    void ScrollLines(int bar, int code, int pos);
    int ScrolledRows(int code);
    void ClearCellByKey(CGridCellPos cell);
    void SetScrollRanges();
    int ClientWidth() const;
    int ClientHeight() const;
    QColor SysColor(int role) const;
    void ReadSystemColors();
    bool IsPrinting(QPainter* dc) const;
    void DrawGridLinesOfCell(QPainter* dc, const QRect& rect);
    bool IsOverColDivide(QPoint point) const;
    bool IsOverRowDivide(QPoint point) const;
    void UpdateHoverMode(QPoint point);
    void ApplyCursor();
    int SizedNeighbour(bool cols, CGridCellPos cell, QPoint point) const;
    QRect SizingBand(QPoint point) const;
    void MoveSizingBand(QPoint from, QPoint to);
    void KillAutoScroll();
    void PostScroll(int code, int times);
    void UpdateTitleTip(QPoint point);
    // An open edit ends without a commit and the generation moves on.
    void RowsChanging();
    // The widest of `width` and the texts of rows [first_row, end_row) of col,
    // measured until the auto-size cap is reached.
    int MeasureColumn(int col, const QFont& font, int first_row, int end_row, int width) const;
    // Repaints the cells on screen whose selected state differs from before.
    void RepaintSelectionChange(const CGridSelection& before, bool redraw_now);

    unsigned m_id = 0;
    NotifyHandler m_notify;
    std::unique_ptr<CGridTextMeasurer> m_measurer;

    int m_auto_size_max_width = 100;
    GridColor m_text_color = 0;
    GridColor m_text_bk_color = 0;
    GridColor m_grid_bk_color = 0;
    GridColor m_fixed_text_color = 0;
    GridColor m_fixed_bk_color = 0;
    GridColor m_grid_line_color = 0xC0C0C0;
    // The system colours last seen, so that only colours nobody set follow a change.
    GridColor m_sys_window_text = 0;
    GridColor m_sys_window = 0;
    GridColor m_sys_btn_face = 0;
    GridColor m_sys_btn_shadow = 0;
    int m_grid_lines = GRIDLINES_BOTH;
    bool m_editable = true;
    bool m_modified = false;
    bool m_allow_draw = true;
    bool m_enable_selection = true;
    bool m_handle_tab = true;  // keyboard handling
    bool m_double_buffer = true;
    bool m_title_tips = true;  // title tips over cut-off texts
    int m_rows = 0;
    int m_fixed_rows = 0;
    int m_cols = 0;
    int m_fixed_cols = 0;
    CGridAxis m_row_heights;
    CGridAxis m_col_widths;
    int m_margin = 0;
    int m_default_col_width = 30;
    int m_default_row_height = 10;
    int m_vscroll_max = 0;
    int m_hscroll_max = 0;
    QFont m_logfont;
    QFont m_font;
    std::vector<CGridRow> m_row_data;
    CGridRowBuilder m_row_builder;  // the bulk fill's rows, in blocks
    CGridFormatTable m_formats;
    CGridCellPos m_focus_cell;
    CGridCellPos m_selection_start_cell;  // anchor of range selection by mouse and keys
    int m_wheel_scroll_lines = 3;         // rows a wheel notch scrolls, -1: a page
    CGridSelection m_selection;       // the GRIDSTATE_SELECTED bit of every cell
    CGridSelection m_prev_selection;  // cells a Ctrl+press keeps selected

    int m_mouse_mode = GRIDMOUSE_NOTHING;
    CGridCellPos m_left_click_down_cell;
    QPoint m_left_click_down_point;
    QPoint m_last_mouse_point;
    int m_timer_id = 0;  // the running auto-scroll timer, 0: none
    int m_timer_interval = 25;
    int m_resize_capture_range = 3;  // pixels either side of a divider
    bool m_allow_row_resize = true;
    bool m_allow_col_resize = true;

    QPointer<CGridCellEditor> m_editor;
    unsigned m_edit_generation = 0;
    QString m_typed;  // what the character that starts an edit stands for
    CGridTipWnd* m_title_tip = nullptr;
};

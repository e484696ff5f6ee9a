// The console pane at the bottom of the main frame: the log of the runs and, in
// the same place, the result grid, of which one is shown at a time. The pane turns
// the user's cell edits into the row markers of column 0 that the write-back
// reads ("*" changed, "+" added, "-" to delete, ">" the new-record row), offers
// the grid's context commands and finds texts in the grid's focus column.
//
// The frame owns it. UI thread only: workers reach the log through
// AppendConsoleText (or the log's console sink) and the grid through sent calls.
#pragma once

#include "util/utility.h"

#include <QDockWidget>

#include <cstdint>
#include <string>

class CConsoleLogEdit;
class CDbExplorerTree;
class CGridCtrl;
class QStackedWidget;
struct GRIDNOTIFY;

class CConsoleBar : public QDockWidget {
    Q_OBJECT
public:
    // Column-0 data of the rows that were not fetched.
    static constexpr std::intptr_t kNewRecordRowData = -1;
    static constexpr std::intptr_t kAddedRowData = -2;

    // Find directions of FindInColumn.
    enum { FIND_DOWN = 0, FIND_UP = 1, FIND_WHOLE = 2 };

    explicit CConsoleBar(QWidget* parent = nullptr);
    ~CConsoleBar() override;

    // true: the log is shown and the grid hidden; false: the other way round.
    void ShowLog(bool log);
    bool IsLogShown() const;
    bool LogHasText() const;
    void ClearLog();

    // The fonts of the settings ("LogFont", "DataFont"); again after a change.
    void ApplyLogFont();
    void ApplyDataFont();

    // Marks the wholly selected data rows for deletion ("+" rows go at once).
    void DeleteSelectedRows();
    // Finds `text` in the focus column from the focus row on and makes the first
    // match the focus cell; tells the user when nothing matches. The request is
    // kept for FindNext (F3). False when nothing was found or searched.
    bool FindInColumn(const std::string& text, int direction, bool matchCase, bool wholeWord);
    bool FindNext();
    bool HasFindRequest() const { return m_find_request.action != -1; }

    // The large-object items of the grid's menu: the focus cell names the object.
    // Offered on a PostgreSQL connection only.
    bool HasLargeObjects() const;
    void OpenLargeObject();
    void SaveLargeObject();
    void DeleteLargeObject();

    CUtility m_util;
    uint8_t m_editing = 0;
    std::string m_text_before_edit;
    CConsoleLogEdit* m_log = nullptr;
    CGridCtrl* m_grid = nullptr;
    QWidget* m_grid_page = nullptr; // the grid itself, as the page of the stack

signals:
    // Ctrl+F or "列内を検索" while the grid is shown: the find dialog is to open
    // for the console (its owner connects this and calls FindInColumn).
    void FindDialogRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The last find-in-column request; action -1 until the first.
    struct FindRequest {
        int action = -1;
        int direction = FIND_DOWN;
        bool match_case = false;
        bool whole_word = false;
        std::string text;
    };

    std::intptr_t OnGridNotify(const GRIDNOTIFY& notify);
    void OnEndLabelEdit(int row, int col);
    void ShowGridMenu(const QPoint& globalPos);
    void SortFocusColumn(bool ascending, bool numeric);
    bool FilterKey(QEvent* event);
    int SearchRows(int from, int to, int step) const;
    void FocusFoundCell(int row, int col);
    std::string FocusCellText() const;
    CDbExplorerTree* ExplorerTree() const;

    QStackedWidget* m_stack = nullptr;
    FindRequest m_find_request;
};

// The property pane: a docking pane on the main frame's right that shows the item
// selected in the DB explorer: a caption with the object's icon, name and kind,
// and tabs (chosen by the kind's definition layout) whose pages hold properties,
// columns, indexes, source, member lists, statistics or the sub-lists of a user,
// role or resource plan.
//
// The frame owns the pane; every call belongs to the UI thread. The property fetch
// of the DB explorer fills it from its worker by sent calls (platform::SendToUi),
// so only the UI thread touches the controls. A double click on a cell, or on the
// heading of the field grid, inserts text into the active SQL window's view.
#pragma once

#include "util/utility.h"

#include <QDockWidget>
#include <QIcon>

#include <array>
#include <string>
#include <vector>

class CCopyAllListBox;
class CCopyTextComboBox;
class CDbPropertyList;
class CGridCtrl;
class QLabel;
class QPlainTextEdit;
class QTabBar;
struct GRIDNOTIFY;

class CPropertyBar : public QDockWidget {
    Q_OBJECT
public:
    // What a tab shows.
    enum Page {
        PAGE_PROPERTY,
        PAGE_FIELD,
        PAGE_INDEX,
        PAGE_SOURCE,
        PAGE_MEMBER,
        PAGE_STATISTICS,
        PAGE_SUBLIST, // + sub-list number 0 to 4
    };
    static constexpr int SUBLIST_COUNT = 5;
    static constexpr int SUBLIST_COLUMNS = 9;

    explicit CPropertyBar(QWidget* parent = nullptr);
    ~CPropertyBar() override;

    // UM_INSERT_TEXT to the active view, then the focus to it; nothing without one
    // (through the workspace's CExplorerHost).
    static void InsertTextIntoActiveView(const std::string& text);

    // Grids empty, icon removed, caption "--", only the properties tab.
    void Reset();
    // Headings of the field grid from the companion driver's column flags.
    void SetFieldGridColumns();
    // Tabs of `kind`'s definition layout (kind -1: none, a folder or the connection).
    void SetTabs(int kind);
    int GetKind() const { return m_kind; }
    int GetLayout() const { return m_layout; }

    // ---- Filling (the property fetch's sent calls) ----
    // Empties every page's contents and sets the caption and icon of the next
    // object, so nothing of the previous object stays under the new caption.
    void BeginObject(const std::string& caption, const QIcon& icon);
    void SetProperties(const CDbPropertyList& list);
    void SetStatistics(const CDbPropertyList& list);
    void SetSourceText(const std::string& text);
    void SetFolderKind(const std::string& kindName);
    // Field grid rows: `rows` are the cells of each column row (row 1 onwards).
    void SetFieldRows(const std::vector<std::vector<std::string>>& rows);
    void ClearSubLists();
    void SetSubListColumnCount(int list, int count);
    void AddSubListCell(int list, int column, const std::string& text);
    void ShowCurrentPage();
    void DestroyIndexArray();
    void CreateIndexArray();
    void AddIndex(const std::string& name, const std::string& columns, const std::string& primary,
                  const std::string& unique);
    void FillMemberList(const std::string& text);
    void ClearMemberList();
    void RecalcLayout();

    // ---- Read access, for the fetch and for tests ----
    std::vector<std::string> TabTexts() const;
    int CurrentTab() const;
    void SelectTab(int index);
    int TabPage(int index) const;
    std::string CaptionText() const;
    CGridCtrl* FieldGrid() const { return m_field_grid; }
    CGridCtrl* PropertyGrid() const { return m_property_grid; }
    CGridCtrl* StatisticsGrid() const { return m_statistics_grid; }
    CCopyTextComboBox* IndexCombo() const { return m_index_combo; }
    CCopyAllListBox* MemberList() const { return m_member_list; }
    QPlainTextEdit* SourceEdit() const { return m_source_edit; }
    std::string PrimaryText() const;
    std::string UniqueText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct IndexRecord {
        std::string name, columns, primary, unique;
    };

    void CreateControls();
    CGridCtrl* CreateLabelValueGrid(unsigned id);
    void ResetLabelValueGrid(CGridCtrl* grid);
    void FillLabelValueGrid(CGridCtrl* grid, const CDbPropertyList& list);
    void FitLabelValueColumns(CGridCtrl* grid, int capNum, int capDen);
    void AddTab(const std::string& text, int page);
    void OnTabSelChange();
    void OnIndexSelChange(int index);
    void ShowSubList(int list);
    std::intptr_t OnNotify(const GRIDNOTIFY& notify);
    int SubListCount() const;

    CUtility m_util;
    int m_kind = -1;
    int m_layout = 0;
    std::array<std::array<std::vector<std::string>, SUBLIST_COLUMNS>, SUBLIST_COUNT> m_sublist_cells;
    std::array<int, SUBLIST_COUNT> m_sublist_columns{};
    CGridCtrl* m_field_grid = nullptr;
    CGridCtrl* m_property_grid = nullptr;
    CGridCtrl* m_statistics_grid = nullptr;
    QTabBar* m_tab = nullptr;
    CCopyTextComboBox* m_index_combo = nullptr;
    QPlainTextEdit* m_source_edit = nullptr;
    std::vector<IndexRecord> m_indexes;
    CCopyAllListBox* m_member_list = nullptr;
    QLabel* m_index_label = nullptr;
    QLabel* m_primary_label = nullptr;
    QLabel* m_unique_label = nullptr;
    QLabel* m_primary_value = nullptr;
    QLabel* m_unique_value = nullptr;
    QLabel* m_fields_label = nullptr;
    QLabel* m_source_label = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_client = nullptr;
};

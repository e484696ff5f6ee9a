// The search-condition dialog ("検索条件入力", dialog 240): one row per column of
// the table that the current driver's last result describes, with an output check,
// a condition, and optionally the ORDER BY check, direction and position; LIMIT and
// OFFSET on PostgreSQL and MySQL. Fifteen rows of controls show up to 1024 columns
// through a scroll bar. OK builds the SELECT (CSearchCondition) and keeps the design
// in the profile.
//
// Modal, UI thread only. The columns are read from `driver` when the dialog opens;
// the driver also quotes the column names and makes the literals.
#pragma once

#include "explorers/explorerhost.h"
#include "explorers/searchcondition.h"

#include <QDialog>

#include <array>
#include <string>

class CDbDriver;
class CFlatMenuButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
namespace platform {
class CProfileStore;
}

class CSearchConditionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 15;
    static constexpr int kRowPitch = 25;
    static constexpr int kFullHeight = 430;

    // `profile` null: the user's profile.
    explicit CSearchConditionDlg(CDbDriver* driver, QWidget* parent = nullptr,
                                 platform::CProfileStore* profile = nullptr);

    // The table as it goes into the SELECT (already quoted); before the dialog opens.
    void SetTable(const std::string& name) { m_design.SetTable(name); }
    // Reads the columns and the stored design and lays the dialog out; exec() and
    // show() call it once.
    void OnInitDialog();
    void GetSQL(std::string& out) const { out = m_sql; }
    bool IsAllColumnsOutput() const { return m_all_columns; }

    // What the tests drive.
    CSearchCondition& Design() { return m_design; }
    int TopRow() const { return m_top; }
    int RowsShown() const { return m_rows_shown; }
    int DialogHeight() const { return m_height; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QCheckBox* OutputCheck(int row) const { return m_rows[static_cast<size_t>(row)].output; }
    QLineEdit* ConditionEdit(int row) const { return m_rows[static_cast<size_t>(row)].condition; }
    QCheckBox* OrderCheck(int row) const { return m_rows[static_cast<size_t>(row)].order; }
    QComboBox* KindList(int row) const { return m_rows[static_cast<size_t>(row)].kind; }
    QComboBox* SequenceList(int row) const { return m_rows[static_cast<size_t>(row)].sequence; }
    QLabel* NameLabel(int row) const { return m_rows[static_cast<size_t>(row)].name; }
    QCheckBox* OutputModeCheck() const { return m_output_mode; }
    QCheckBox* OrderModeCheck() const { return m_order_mode; }
    QCheckBox* DetailModeCheck() const { return m_detail_mode; }
    QLineEdit* LimitEdit() const { return m_limit; }
    QLineEdit* OffsetEdit() const { return m_offset; }
    void OnMenuCommand(int id);
    void OnClearAll();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QCheckBox* output = nullptr;
        QLabel* name = nullptr;
        QLineEdit* condition = nullptr;
        QCheckBox* order = nullptr;
        QComboBox* kind = nullptr;
        QComboBox* sequence = nullptr;
    };

    void CreateControls();
    void LoadColumns();
    void ShowRows();
    void FillSequenceCombos();
    void UpdateOrderDetailControls();
    void RecalcLayout();
    int RequiredWidth() const;
    void SetModeWidth(int delta);
    void OnModeChanged(QCheckBox* which);
    void OnLimitChange();
    void OnOutputRow(int row);
    void OnConditionRow(int row);
    void OnOrderRow(int row);
    void OnKindRow(int row);
    void OnSequenceRow(int row);
    void OnHelp();
    SearchColumn* Record(int row);

    CDbDriver* m_driver;
    platform::CProfileStore* m_profile;
    CSearchCondition m_design;
    CExplorerHost::DesignSetting m_setting;
    int m_db_kind = 0;
    int m_top = 0;
    int m_rows_shown = 0;
    int m_height = kFullHeight;
    int m_name_width = 70;
    bool m_updating = false;
    bool m_initialised = false;
    bool m_all_columns = false;
    std::string m_sql;

    std::array<Row, kRows> m_rows{};
    CFlatMenuButton* m_output_button = nullptr;
    CFlatMenuButton* m_condition_button = nullptr;
    CFlatMenuButton* m_order_button = nullptr;
    QLabel* m_name_heading = nullptr;
    QLabel* m_kind_heading = nullptr;
    QLabel* m_sequence_heading = nullptr;
    QScrollBar* m_scroll = nullptr;
    QCheckBox* m_output_mode = nullptr;
    QCheckBox* m_order_mode = nullptr;
    QCheckBox* m_detail_mode = nullptr;
    QLabel* m_limit_label = nullptr;
    QLineEdit* m_limit = nullptr;
    QLabel* m_offset_label = nullptr;
    QLineEdit* m_offset = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The settings dialog: six pages (editor, functions, and one per database kind)
// that edit working copies of the settings. OK writes them into the settings
// object in memory and applies what changed at once: every SQL view re-applies
// its editor settings, the console pane its fonts, and, when a switch that the
// drivers or the DB explorer follow changed while connected, the drivers get
// the new EUC conversion and system-object switch and the DB explorer is built
// again. Cancel changes nothing. The profile is written at exit.
//
// Made on the stack by CMainFrame::OnSettings, which sets m_dsn_list (not
// owned). UI thread only. A driver switch never lands under a running
// statement: while a run is active the current driver's switch waits for it.
#pragma once

#include "app/fontsetting.h"
#include "util/utility.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CAppSettings;
class CKeywordColorListCtrl;
class CLinkLabel;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_TABS = 1037,
        IDC_FONT_CATEGORY = 1152,
        IDC_SAMPLE = 1066,
        IDC_TAB_SPACES = 1054,
        IDC_TAB_WIDTH = 1055,
        IDC_COLOR_LIST = 1110,
        IDC_KEYWORD_LIST = 1109,
        IDC_ROOT_FOLDER = 1085,
        IDC_LHA_VERSION = 1089,
        IDC_ODBC_DSN = 1128,
    };
    // What an OK applied, for the callers that want to know.
    enum Applied : unsigned {
        APPLIED_VIEWS = 1,
        APPLIED_LOG_FONT = 2,
        APPLIED_DATA_FONT = 4,
        APPLIED_EXPLORER = 8,
        APPLIED_ROOT_FOLDER = 16,
    };

    explicit CSettingsDlg(QWidget* parent = nullptr);

    const std::vector<std::string>* m_dsn_list = nullptr;
    // Working copies: 0 editor, 1 console log, 2 result grid.
    std::array<CFontSetting, 3> m_fonts;
    uint8_t m_keywords_edited = 0;
    unsigned m_applied = 0;

    // Fills every control from the settings. Run once by exec().
    void InitDialog();
    void OnFontCategoryChange();
    // Up (+1) or down (-1) one step of the tab-width up-down control.
    void OnTabWidthSpin(int step);
    void OnTabWidthChange();
    void OnAddKeyword();
    void OnDeleteKeyword();
    // The check of a finished keyword edit; true when the text may be taken.
    bool OnEndKeywordEdit(const std::string& text);
    // Sets the SQL explorer root folder shown (a trailing "/" is dropped).
    void SetRootFolder(const std::string& path);
    // Writes the settings and applies what changed; closes the dialog.
    void OnOK();

    // `path` without its trailing "/" unless it is "/" itself.
    static std::string TrimRootFolder(const std::string& path);
    // The words of a keyword class setting, split at blanks.
    static std::vector<std::string> SplitKeywords(const std::string& setting);
    // ASCII letters upper-cased, double-byte characters left as they are.
    static std::string UpperKeyword(const std::string& word);

    QWidget* Control(int id) const;
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QComboBox* Combo(int id) const;
    CKeywordColorListCtrl* KeywordList() const { return m_keyword_list; }
    CKeywordColorListCtrl* ColorList() const { return m_color_list; }
    CLinkLabel* Sample() const { return m_sample; }
    QTabWidget* Tabs() const { return m_tabs; }

public slots:
    int exec() override;

private:
    QWidget* BuildEditorPage();
    QWidget* BuildFunctionPage();
    QWidget* BuildPostgreSqlPage();
    QWidget* BuildMySqlPage();
    QWidget* BuildOdbcPage();
    QWidget* BuildOraclePage();
    QLineEdit* AddEdit(QGridLayout* grid, int row, int id, const char* label);
    QCheckBox* AddCheck(QGridLayout* grid, int row, int id, const char* caption);
    void LoadControls();
    void OnFont();
    void OnColor(bool fore);
    void OnBrowseRootFolder();
    void OnChangeKeywordColor();
    // Applies the driver switches and rebuilds the DB explorer.
    void ApplyToDrivers();
    std::string Text(int id) const;
    bool Checked(int id) const;

    CUtility m_util;
    CAppSettings& m_settings;
    bool m_initialised = false;
    QTabWidget* m_tabs = nullptr;
    CLinkLabel* m_sample = nullptr;
    CKeywordColorListCtrl* m_color_list = nullptr;
    CKeywordColorListCtrl* m_keyword_list = nullptr;
    QLabel* m_root_folder = nullptr;
    std::map<int, QWidget*> m_controls;
};

// The connect dialog: the user picks the database kind and fills the fields that
// kind uses; OK fills m_params, which the caller hands to CMainFrame::Connect.
//
// While the setting m_db_save_info is on, the fields of a kind start from the
// values used last for it, and each successful OK keeps those values and adds
// the connection to the list of 30 saved connections (in memory: the settings
// reach the profile at exit, where passwords are only ever stored protected).
//
// Made on the stack by CMainFrame::OnConnect, which sets m_dsn_list (not owned)
// before running it. UI thread only.
#pragma once

#include "app/connectparams.h"
#include "util/utility.h"

#include <QDialog>

#include <string>
#include <vector>

class CAppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CConnectDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids, also the widgets' object names.
    enum : int {
        IDC_DBMS = 1111,
        IDC_DSN = 1119,
        IDC_USER = 1003,
        IDC_PASSWD = 1004,
        IDC_SERVER = 1005,
        IDC_DBNAME = 1009,
        IDC_PORT = 1006,
        IDC_OPTION = 1007,
        IDC_TTY = 1008,
        IDC_UNIX_SOCK = 1010,
        IDC_COMPRESS = 1117,
        IDC_SERVER_LABEL = 1115,
        IDC_CONNECT_LIST = 3,
    };

    explicit CConnectDlg(QWidget* parent = nullptr);

    // The data-source names for the ODBC list; read when the dialog is shown.
    const std::vector<std::string>* m_dsn_list = nullptr;
    // Filled by a successful OK.
    CConnectParams m_params;

    // The dialog's start: data sources, the last kind, its fields. Run once by
    // exec(); tests may call it themselves before show().
    void InitDialog();
    // Fills and enables the fields for the selected kind.
    void OnDbmsChange();
    // Checks the input, fills m_params, keeps the values; closes only when valid.
    void OnOK();
    // Opens the saved connections of the selected kind and loads the chosen one.
    void OnConnectList();
    // Puts the connection of m_params (with `scrambled` password) at the front of
    // the saved list, or renews the password of the same entry where it stands.
    void AddToConnectionList(const std::string& scrambled);

    // Selected kind, DBKIND_NONE when none.
    int SelectedKind() const;
    void SelectKind(int kind);
    // Selects the first data source whose name begins with `prefix`, case ignored.
    void SelectDataSource(const std::string& prefix);
    QLineEdit* Field(int id) const;
    QComboBox* DbmsList() const { return m_dbms; }
    QComboBox* DataSourceList() const { return m_dsn; }
    QCheckBox* CompressBox() const { return m_compress; }
    QPushButton* ConnectListButton() const { return m_connect_list; }
    QLabel* ServerLabel() const;

public slots:
    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddField(class QGridLayout* grid, int row, int labelId, const char* label, int id);
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    // The typed form of a stored (scrambled) password, and back.
    std::string Scrambled(const std::string& text) const;
    void StoreLastValues(const std::string& scrambled);

    CUtility m_util;
    CAppSettings& m_settings;
    bool m_initialised = false;
    QComboBox* m_dbms = nullptr;
    QComboBox* m_dsn = nullptr;
    QCheckBox* m_compress = nullptr;
    QPushButton* m_connect_list = nullptr;
    std::vector<std::pair<int, QLineEdit*>> m_fields;
    std::vector<std::pair<int, QLabel*>> m_labels; // keyed by the field's id
    QLabel* m_dsn_label = nullptr;
};

// The saved connections of one database kind: a fixed-column list of the
// settings' connection list, from which the user loads one into the connect
// dialog or deletes one (at once, in memory; the profile is written at exit).
//
// Made on the stack by CConnectDlg::OnConnectList, which sets m_kind and, after
// OK, reads the result members. Each row keeps its own copy of its scrambled
// password, which is never shown. UI thread only.
#pragma once

#include "util/utility.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CAppSettings;
class CFixedColumnListCtrl;

class CConnectListDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_LIST = 1123, kColumns = 10 };

    explicit CConnectListDlg(QWidget* parent = nullptr);

    int m_kind = 0;
    // The loaded connection; m_passwd in its scrambled form.
    std::string m_server;
    std::string m_user;
    std::string m_dbname;
    std::string m_portno;
    std::string m_option;
    std::string m_tty;
    std::string m_unix_sock;
    std::string m_passwd;
    uint8_t m_compress = 0;

    // Columns and one row per saved connection of m_kind. Run once by exec().
    void InitDialog();
    // Loads the selected row into the result members and closes.
    void OnOK();
    // Deletes the selected row and its entry of the connection list.
    void OnDelete();
    CFixedColumnListCtrl* List() const { return m_list; }

public slots:
    int exec() override;

private:
    CUtility m_util;
    CAppSettings& m_settings;
    CFixedColumnListCtrl* m_list = nullptr;
    bool m_initialised = false;
};

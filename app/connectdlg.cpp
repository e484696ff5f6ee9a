/*
 * Runs the dialog that collects a connection request, with the application settings as its memory
 * between runs. exec() calls InitDialog(), which selects the last kind and lets OnDbmsChange()
 * fill and enable the fields; OnDbmsChange() runs again at each later change of kind. OnOK()
 * checks the input, copies it into m_params and, while saving is on, passes it to
 * StoreLastValues() and AddToConnectionList(). The line edits and their captions are looked up by
 * control id through m_fields and m_labels. Passwords are scrambled in the settings and plain in
 * the field and in m_params, so each crossing goes through Scrambled().
 */
#include "app/connectdlg.h"

#include "app/appsettings.h"
#include "app/connectlistdlg.h"
#include "app/qelapp.h"
#include "platform/sjistext.h"
#include "util/dbkinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <strings.h>

namespace {

QString Q(const std::string& text) { return platform::ToQt(text); }

// The fields each kind uses besides user and password (nothing chosen: all).
bool KindUses(int kind, int id)
{
    // User and password are missing from these lists because OnDbmsChange() enables them itself,
    // whatever the kind.
    switch (kind) {
    case DBKIND_POSTGRESQL:
        return id == CConnectDlg::IDC_SERVER || id == CConnectDlg::IDC_DBNAME || id == CConnectDlg::IDC_PORT ||
               id == CConnectDlg::IDC_OPTION || id == CConnectDlg::IDC_TTY;
    case DBKIND_MYSQL:
        return id == CConnectDlg::IDC_SERVER || id == CConnectDlg::IDC_DBNAME || id == CConnectDlg::IDC_PORT ||
               id == CConnectDlg::IDC_UNIX_SOCK || id == CConnectDlg::IDC_COMPRESS;
    case DBKIND_ODBC:
        return id == CConnectDlg::IDC_DSN;
    case DBKIND_ORACLE:
        return id == CConnectDlg::IDC_SERVER;
    default:
        return true;
    }
}

} // namespace

CConnectDlg::CConnectDlg(QWidget* parent) : QDialog(parent), m_settings(theApp.m_settings)
{
    setWindowTitle(Q("接続"));
    setObjectName(QStringLiteral("134"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    m_dbms = new QComboBox(this);
    m_dbms->setObjectName(QString::number(IDC_DBMS));
    // The order is a contract: SelectedKind() and SelectKind() turn position into DBKIND value and
    // back by adding or taking one, so a new kind must go where its value puts it.
    for (const char* kind : {"PostgreSQL", "MySQL", "ODBC汎用", "Oracle"})
        m_dbms->addItem(Q(kind));
    m_dbms->setCurrentIndex(-1);
    grid->addWidget(new QLabel(Q("DBMS："), this), 0, 0);
    grid->addWidget(m_dbms, 0, 1);

    m_dsn = new QComboBox(this);
    m_dsn->setObjectName(QString::number(IDC_DSN));
    m_dsn_label = new QLabel(Q("ﾃﾞｰﾀｿｰｽ："), this);
    grid->addWidget(m_dsn_label, 1, 0);
    grid->addWidget(m_dsn, 1, 1);

    AddField(grid, 2, 1113, "ﾕｰｻﾞ名：", IDC_USER);
    AddField(grid, 3, 1114, "ﾊﾟｽﾜｰﾄﾞ：", IDC_PASSWD);
    AddField(grid, 4, IDC_SERVER_LABEL, "ｻｰﾊﾞｰ名：", IDC_SERVER);
    AddField(grid, 5, 1029, "DB名：", IDC_DBNAME);
    AddField(grid, 6, 1025, "ﾎﾟｰﾄ番号：", IDC_PORT);
    AddField(grid, 7, 1026, "ｵﾌﾟｼｮﾝ：", IDC_OPTION);
    AddField(grid, 8, 1027, "標準出力先：", IDC_TTY);
    AddField(grid, 9, 1028, "UNIXｿｹｯﾄ：", IDC_UNIX_SOCK);
    Field(IDC_PASSWD)->setEchoMode(QLineEdit::Password);

    m_compress = new QCheckBox(Q("圧縮ﾌﾟﾛﾄｺﾙを使用(&C)"), this);
    m_compress->setObjectName(QString::number(IDC_COMPRESS));
    grid->addWidget(m_compress, 10, 1);
    auto* hint = new QLabel(Q("※未入力項目にはﾃﾞﾌｫﾙﾄの値が適用されます"), this);
    hint->setObjectName(QStringLiteral("1116"));
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Q("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    m_connect_list = new QPushButton(Q("接続ﾘｽﾄ"), this);
    m_connect_list->setObjectName(QString::number(IDC_CONNECT_LIST));
    // An auto-default button takes over as default while it has the focus; with that switched off
    // here, Return keeps meaning OK.
    m_connect_list->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_connect_list);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CConnectDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connect_list, &QPushButton::clicked, this, &CConnectDlg::OnConnectList);
    // InitDialog() changes the selection before m_initialised is set, and the test keeps that
    // change from filling the fields ahead of its own call to OnDbmsChange().
    connect(m_dbms, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            OnDbmsChange();
    });
}

// Adds one caption and edit pair. Both are filed under the field's id, not labelId, so
// OnDbmsChange() can enable the two together; the dialog, as their parent, deletes them.
void CConnectDlg::AddField(QGridLayout* grid, int row, int labelId, const char* label, int id)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setMinimumWidth(220);
    auto* caption = new QLabel(Q(label), this);
    caption->setObjectName(QString::number(labelId));
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    m_fields.emplace_back(id, edit);
    m_labels.emplace_back(id, caption);
}

// Gives null for an id that AddField() was not called with, such as IDC_DSN or IDC_COMPRESS.
// Text() and SetText() allow for that; callers that use the result directly must pass a line
// edit's id.
QLineEdit* CConnectDlg::Field(int id) const
{
    for (const auto& [fid, edit] : m_fields)
        if (fid == id)
            return edit;
    return nullptr;
}

QLabel* CConnectDlg::ServerLabel() const
{
    for (const auto& [fid, label] : m_labels)
        if (fid == IDC_SERVER)
            return label;
    return nullptr;
}

std::string CConnectDlg::Text(int id) const
{
    QLineEdit* edit = Field(id);
    return edit ? platform::FromQt(edit->text()) : std::string();
}

void CConnectDlg::SetText(int id, const std::string& text)
{
    if (QLineEdit* edit = Field(id))
        edit->setText(Q(text));
}

// Serves both directions: OnOK() turns the typed password into the stored form, OnDbmsChange() and
// OnConnectList() turn the stored form back. That works as long as scrambling twice gives the
// original text.
std::string CConnectDlg::Scrambled(const std::string& text) const
{
    std::string out;
    m_util.ScrambleString(text, out);
    return out;
}

int CConnectDlg::SelectedKind() const
{
    // No selection is index -1 and gives 0, the value tested as DBKIND_NONE; MySQL at index 1
    // gives 2.
    return m_dbms->currentIndex() + 1;
}

void CConnectDlg::SelectKind(int kind)
{
    m_dbms->setCurrentIndex(kind >= DBKIND_POSTGRESQL && kind <= DBKIND_ORACLE ? kind - 1 : -1);
}

void CConnectDlg::SelectDataSource(const std::string& prefix)
{
    // Without a match the present selection stays. Where several names share the prefix, the first
    // in the sorted list wins.
    const int found = m_dsn->findText(Q(prefix), Qt::MatchStartsWith);
    if (found >= 0)
        m_dsn->setCurrentIndex(found);
}

int CConnectDlg::exec()
{
    // Done here and not in the constructor because the caller sets m_dsn_list after the dialog is
    // made.
    InitDialog();
    return QDialog::exec();
}

void CConnectDlg::InitDialog()
{
    if (m_initialised)
        return;
    // The list is sorted, case ignored, as the data-source list always was.
    std::vector<std::string> names = m_dsn_list ? *m_dsn_list : std::vector<std::string>{};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : names)
        m_dsn->addItem(Q(name));
    // Adding the first name to the empty box selected it; with the selection cleared, OnOK() can
    // tell that no data source was chosen.
    m_dsn->setCurrentIndex(-1);
    const bool save = m_settings.m_db_save_info != 0;
    if (save)
        SelectKind(m_settings.m_db_dbms);
    m_initialised = true;
    OnDbmsChange();
    if (!save)
        m_connect_list->setEnabled(false);
}

void CConnectDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Text(IDC_USER).empty() && Text(IDC_PASSWD).empty())
        Field(IDC_PASSWD)->setFocus();
}

void CConnectDlg::OnDbmsChange()
{
    // Writes just the fields of the new kind; the others keep their text and are disabled below.
    // After a change from PostgreSQL to MySQL the option text is still there, greyed out.
    const int kind = SelectedKind();
    const CAppSettings& s = m_settings;
    if (s.m_db_save_info) {
        switch (kind) {
        case DBKIND_POSTGRESQL:
            SetText(IDC_USER, s.m_psql_user);
            SetText(IDC_SERVER, s.m_psql_server);
            SetText(IDC_DBNAME, s.m_psql_dbname);
            SetText(IDC_PORT, s.m_psql_portno);
            SetText(IDC_OPTION, s.m_psql_option);
            SetText(IDC_TTY, s.m_psql_tty);
            SetText(IDC_PASSWD, Scrambled(CAppSettings::UsablePassword(s.m_psql_passwd)));
            break;
        case DBKIND_MYSQL:
            SetText(IDC_USER, s.m_mysql_user);
            SetText(IDC_SERVER, s.m_mysql_server);
            SetText(IDC_DBNAME, s.m_mysql_dbname);
            SetText(IDC_PORT, s.m_mysql_portno);
            SetText(IDC_UNIX_SOCK, s.m_mysql_unix_sock);
            SetText(IDC_PASSWD, Scrambled(CAppSettings::UsablePassword(s.m_mysql_passwd)));
            // The last values only ever check the box; they never clear it.
            if (s.m_mysql_compress)
                m_compress->setChecked(true);
            break;
        case DBKIND_ODBC:
            SetText(IDC_USER, s.m_odbc_user);
            SetText(IDC_PASSWD, Scrambled(CAppSettings::UsablePassword(s.m_odbc_passwd)));
            SelectDataSource(s.m_odbc_dsn);
            break;
        case DBKIND_ORACLE:
            SetText(IDC_USER, s.m_ora_user);
            SetText(IDC_SERVER, s.m_ora_server);
            SetText(IDC_PASSWD, Scrambled(CAppSettings::UsablePassword(s.m_ora_passwd)));
            break;
        default:
            break;
        }
    }
    ServerLabel()->setText(Q(kind == DBKIND_ORACLE ? "接続文字列:" : "ｻｰﾊﾞｰ名:"));
    for (const auto& [id, edit] : m_fields) {
        const bool on = id == IDC_USER || id == IDC_PASSWD || KindUses(kind, id);
        edit->setEnabled(on);
        for (const auto& [lid, label] : m_labels)
            if (lid == id)
                label->setEnabled(on);
    }
    m_compress->setEnabled(KindUses(kind, IDC_COMPRESS));
    m_dsn->setEnabled(KindUses(kind, IDC_DSN));
    m_dsn_label->setEnabled(m_dsn->isEnabled());
    if (s.m_db_save_info)
        m_connect_list->setEnabled(kind != DBKIND_NONE);
}

void CConnectDlg::OnOK()
{
    // Each failed check warns, moves the focus to the field and returns before m_params is
    // touched, which leaves the dialog open.
    const int kind = SelectedKind();
    if (kind == DBKIND_NONE) {
        theApp.WarningBox("接続するDBMSを選択して下さい。");
        m_dbms->setFocus();
        return;
    }
    if (m_dsn->isEnabled() && m_dsn->currentIndex() < 0) {
        theApp.WarningBox("使用するﾃﾞｰﾀｿｰｽを選択して下さい。");
        m_dsn->setFocus();
        return;
    }
    const std::string port = Text(IDC_PORT);
    // An empty port passes and means the driver's default; text left in a disabled port field is
    // not checked, as the kind has no use for it.
    if (Field(IDC_PORT)->isEnabled() && !port.empty() && !m_util.IsInteger(port.c_str())) {
        theApp.WarningBox("ポート番号には数値を入力して下さい。");
        Field(IDC_PORT)->setFocus();
        return;
    }
    // Every field is read, enabled or not: the connect flow hands each driver
    // only what its kind uses.
    m_params = CConnectParams{};
    m_params.m_dbms = kind;
    m_params.m_user = Text(IDC_USER);
    m_params.m_passwd = Text(IDC_PASSWD);
    m_params.m_server = kind == DBKIND_ODBC ? platform::FromQt(m_dsn->currentText()) : Text(IDC_SERVER);
    m_params.m_dbname = Text(IDC_DBNAME);
    m_params.m_portno = port;
    m_params.m_option = Text(IDC_OPTION);
    m_params.m_tty = Text(IDC_TTY);
    m_params.m_unix_sock = Text(IDC_UNIX_SOCK);
    m_params.m_compress = m_compress->isChecked() ? 1 : 0;

    // m_params keeps the typed password for the connection, while the settings and the list
    // receive the scrambled form. InitDialog() selects m_db_dbms the next time.
    if (m_settings.m_db_save_info) {
        const std::string scrambled = Scrambled(m_params.m_passwd);
        StoreLastValues(scrambled);
        AddToConnectionList(scrambled);
        m_settings.m_db_dbms = kind;
    }
    // Nothing is written to the profile here: the settings are saved at exit.
    QDialog::accept();
}

void CConnectDlg::StoreLastValues(const std::string& scrambled)
{
    CAppSettings& s = m_settings;
    const CConnectParams& p = m_params;
    // The counterpart of the switch in OnDbmsChange(): a value added for a kind belongs in both,
    // or it is saved and not shown again. OnOK() must have filled m_params before.
    switch (p.m_dbms) {
    case DBKIND_POSTGRESQL:
        s.m_psql_user = p.m_user;
        s.m_psql_server = p.m_server;
        s.m_psql_dbname = p.m_dbname;
        s.m_psql_portno = p.m_portno;
        s.m_psql_option = p.m_option;
        s.m_psql_tty = p.m_tty;
        s.m_psql_passwd = scrambled;
        break;
    case DBKIND_MYSQL:
        s.m_mysql_user = p.m_user;
        s.m_mysql_server = p.m_server;
        s.m_mysql_dbname = p.m_dbname;
        s.m_mysql_portno = p.m_portno;
        s.m_mysql_unix_sock = p.m_unix_sock;
        s.m_mysql_passwd = scrambled;
        s.m_mysql_compress = p.m_compress;
        break;
    case DBKIND_ODBC:
        s.m_odbc_user = p.m_user;
        s.m_odbc_passwd = scrambled;
        s.m_odbc_dsn = p.m_server;
        break;
    case DBKIND_ORACLE:
        s.m_ora_user = p.m_user;
        s.m_ora_server = p.m_server;
        s.m_ora_passwd = scrambled;
        break;
    default:
        break;
    }
}

void CConnectDlg::AddToConnectionList(const std::string& scrambled)
{
    const CConnectParams& p = m_params;
    // The order is the saved format: CConnectListDlg reads the fields by position, from the kind
    // at 0 and the server at 1 to compression at 8, and the password must stand at kPasswordField.
    const std::array<std::string, CAppSettings::kConnectionFields> entry = {
        std::to_string(p.m_dbms), p.m_server, p.m_user, p.m_dbname, p.m_portno, p.m_option, p.m_tty,
        p.m_unix_sock, p.m_compress ? "ON" : "OFF", scrambled,
    };
    auto& list = m_settings.m_dbset;
    for (auto& saved : list) {
        // Compares all fields before the password, so the same server with another user, or with
        // port "5432" where the saved one is empty, counts as a new connection.
        if (std::equal(entry.begin(), entry.begin() + CAppSettings::kPasswordField, saved.begin())) {
            // The same connection keeps its place; only its password is renewed.
            saved[CAppSettings::kPasswordField] = scrambled;
            return;
        }
    }
    // Moves each entry down one place, from the end so that none is overwritten before it has
    // moved; the last one drops out. In a list of 30, entry 28 goes to 29, entry 0 goes to 1, and
    // place 0 is free.
    std::move_backward(list.begin(), list.end() - 1, list.end());
    list.front() = entry;
}

void CConnectDlg::OnConnectList()
{
    const int kind = SelectedKind();
    CConnectListDlg dlg(this);
    dlg.m_kind = kind;
    // Cancel leaves the fields alone, but entries deleted in the list stay deleted.
    if (dlg.exec() != QDialog::Accepted)
        return;
    switch (kind) {
    case DBKIND_POSTGRESQL:
        SetText(IDC_SERVER, dlg.m_server);
        SetText(IDC_USER, dlg.m_user);
        SetText(IDC_DBNAME, dlg.m_dbname);
        SetText(IDC_PORT, dlg.m_portno);
        SetText(IDC_OPTION, dlg.m_option);
        SetText(IDC_TTY, dlg.m_tty);
        break;
    case DBKIND_MYSQL:
        SetText(IDC_SERVER, dlg.m_server);
        SetText(IDC_USER, dlg.m_user);
        SetText(IDC_DBNAME, dlg.m_dbname);
        SetText(IDC_PORT, dlg.m_portno);
        SetText(IDC_UNIX_SOCK, dlg.m_unix_sock);
        // Unlike the last values in OnDbmsChange(), a loaded connection also clears the box.
        m_compress->setChecked(dlg.m_compress != 0);
        break;
    case DBKIND_ODBC:
        SelectDataSource(dlg.m_server);
        SetText(IDC_USER, dlg.m_user);
        break;
    case DBKIND_ORACLE:
        SetText(IDC_USER, dlg.m_user);
        SetText(IDC_SERVER, dlg.m_server);
        break;
    default:
        break;
    }
    SetText(IDC_PASSWD, Scrambled(CAppSettings::UsablePassword(dlg.m_passwd)));
}

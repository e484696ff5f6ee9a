/*
 * Lists the saved connections of m_kind, loads one into the result members or deletes one.
 * InitDialog() copies the matching entries of the shared m_dbset into rows whose column numbers
 * equal the entry's field positions. OnOK() reads the selected row back by those numbers, and
 * OnDelete() finds the entry again by comparing the same texts, because a row keeps no index.
 * m_kind must be set before exec().
 */
#include "app/connectlistdlg.h"

#include "app/appsettings.h"
#include "app/qelapp.h"
#include "controls/fixedcolumnlistctrl.h"
#include "platform/sjistext.h"
#include "util/dbkinds.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string& text) { return platform::ToQt(text); }

// The scrambled password a row carries, never shown.
constexpr int kPasswordRole = Qt::UserRole + 1;

} // namespace

CConnectListDlg::CConnectListDlg(QWidget* parent) : QDialog(parent), m_settings(theApp.m_settings)
{
    setWindowTitle(Q("接続ﾘｽﾄ"));
    setObjectName(QStringLiteral("208"));
    auto* layout = new QVBoxLayout(this);
    m_list = new CFixedColumnListCtrl(this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setMinimumSize(640, 220);
    layout->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton(Q("設定をﾛｰﾄﾞ"), this);
    load->setObjectName(QStringLiteral("1"));
    load->setDefault(true);
    auto* cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* remove = new QPushButton(Q("削除"), this);
    remove->setObjectName(QStringLiteral("3"));
    remove->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(load);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    layout->addLayout(buttons);

    connect(load, &QPushButton::clicked, this, &CConnectListDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, &CConnectListDlg::OnDelete);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CConnectListDlg::OnOK);
}

int CConnectListDlg::exec()
{
    InitDialog();
    return QDialog::exec();
}

void CConnectListDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const int k = m_kind;
    const bool odbc = k == DBKIND_ODBC, oracle = k == DBKIND_ORACLE;
    const bool mysql = k == DBKIND_MYSQL, psql = k == DBKIND_POSTGRESQL;
    // All ten columns exist whatever the kind, and those it does not use get width 0, so column
    // numbers stay equal to field positions. For MySQL that means option and output at 0, socket
    // and compression at 120.
    const std::pair<const char*, int> columns[kColumns] = {
        {"DBMS", 0},
        {odbc ? "ﾃﾞｰﾀｿｰｽ" : "ｻｰﾊﾞｰ名", 120},
        {"ﾕｰｻﾞｰ名", 120},
        {"ﾃﾞｰﾀﾍﾞｰｽ名", odbc || oracle ? 0 : 120},
        {"ﾎﾟｰﾄ番号", odbc || oracle ? 0 : 120},
        {"ｵﾌﾟｼｮﾝ", mysql || odbc || oracle ? 0 : 120},
        {"標準出力先", mysql || odbc || oracle ? 0 : 120},
        {"UNIXｿｹｯﾄ", psql || odbc || oracle ? 0 : 120},
        {"圧縮ﾌﾟﾛﾄｺﾙ使用", psql || odbc || oracle ? 0 : 120},
        {"ﾊﾟｽﾜｰﾄﾞ", 0},
    };
    for (int c = 0; c < kColumns; ++c)
        m_list->SetColumn(c, columns[c].first, columns[c].second);

    // The kind is stored as decimal text. Places freed by OnDelete() hold an empty text there and
    // match no kind.
    const std::string kindText = std::to_string(k);
    for (const auto& entry : m_settings.m_dbset) {
        if (entry[0] != kindText)
            continue;
        auto* row = new QTreeWidgetItem(m_list);
        for (int c = 0; c < CAppSettings::kPasswordField; ++c)
            row->setText(c, Q(entry[size_t(c)]));
        // Kept as raw bytes, so the scrambled text does not pass through the character conversion
        // the visible columns use.
        row->setData(0, kPasswordRole, QByteArray::fromStdString(entry[CAppSettings::kPasswordField]));
    }
}

void CConnectListDlg::OnOK()
{
    QTreeWidgetItem* row = m_list->currentItem();
    // Qt keeps the current item apart from the selection, so a current row may be unselected.
    if (!row || !row->isSelected()) {
        theApp.WarningBox("ﾛｰﾄﾞする設定を選択して下さい。");
        return;
    }
    auto column = [row](int c) { return platform::FromQt(row->text(c)); };
    m_server = column(1);
    m_user = column(2);
    m_dbname = column(3);
    m_portno = column(4);
    m_option = column(5);
    m_tty = column(6);
    m_unix_sock = column(7);
    m_compress = column(8) == "ON" ? 1 : 0;
    m_passwd = row->data(0, kPasswordRole).toByteArray().toStdString();
    QDialog::accept();
}

void CConnectListDlg::OnDelete()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row || !row->isSelected()) {
        theApp.WarningBox("削除する設定を選択して下さい。");
        return;
    }
    auto& list = m_settings.m_dbset;
    auto same = [row](const std::array<std::string, CAppSettings::kConnectionFields>& entry) {
        for (int c = 0; c < CAppSettings::kPasswordField; ++c)
            if (platform::FromQt(row->text(c)) != entry[size_t(c)])
                return false;
        return true;
    };
    // Password aside, AddToConnectionList() adds no second entry with equal fields, so the first
    // match is taken as the row's entry.
    auto found = std::find_if(list.begin(), list.end(), same);
    if (found == list.end())
        return;
    // Later entries move up; the last place becomes empty.
    std::move(found + 1, list.end(), found);
    // With entry 2 of 30 deleted, entries 3 to 29 now stand at 2 to 28, and place 29 is cleared.
    list.back() = {};
    // Comes last, as the comparison above reads the row; the item's destructor takes it out of the
    // list.
    delete row;
}

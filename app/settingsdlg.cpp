/*
 * Shows the program's settings on tabbed pages and, on OK, stores them and brings the running
 * windows and drivers into line. The page builders register their input controls by number in
 * m_controls; the binding tables then pair those numbers with members of CAppSettings, so that
 * loading and storing are plain loops. exec fills the controls through InitDialog before the
 * window opens. Fonts, colours and keywords are edited in working copies held by the dialog, and
 * m_settings is written in OnOK, so Cancel needs no undo. OnOK compares old and new values as it
 * stores them, and refreshes just the parts whose settings changed.
 */
#include "app/settingsdlg.h"

#include "app/appsettings.h"
#include "app/consolebar.h"
#include "app/folderbrowser.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "controls/keywordcolorlistctrl.h"
#include "controls/linklabel.h"
#include "drivers/dbdriver.h"
#include "util/dbkinds.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/sqlexplorerbar.h"
#include "explorers/sqlexplorertree.h"
#include "platform/sjistext.h"
#include "platform/ui/waitcursor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

QString Q(const std::string& text) { return platform::ToQt(text); }

// Red sits in the low byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor FromBgr(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of FromBgr; alpha is dropped. Red 16, green 32, blue 48 gives 0x302010.
uint32_t ToBgr(const QColor& c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

using platform::CWaitCursor;

constexpr int kDefaultTabWidth = 4;
constexpr int kMinTabWidth = 1; // the editor needs a tab stop
// The largest width that fits the one-character edit.
constexpr int kMaxTabWidth = 9;

// Text settings the dialog copies both ways.
struct TextBinding {
    // The number under which AddEdit registered the edit in m_controls.
    int id;
    std::string CAppSettings::*member;
};
// LoadControls uses the edit of each row without a null test, so an id listed here must also be
// created by one of the page builders.
const TextBinding kTexts[] = {
    {1057, &CAppSettings::m_comment},        {1148, &CAppSettings::m_code_init},
    {1058, &CAppSettings::m_code_left},      {1059, &CAppSettings::m_code_right},
    {1137, &CAppSettings::m_xls_system},     {1138, &CAppSettings::m_xls_sub_system},
    {1139, &CAppSettings::m_xls_mk_man},     {1140, &CAppSettings::m_xls_app_man},
    {1093, &CAppSettings::m_psql_user},      {1095, &CAppSettings::m_psql_server},
    {1097, &CAppSettings::m_psql_dbname},    {1099, &CAppSettings::m_psql_portno},
    {1101, &CAppSettings::m_psql_option},    {1105, &CAppSettings::m_psql_tty},
    {1113, &CAppSettings::m_mysql_user},     {1115, &CAppSettings::m_mysql_server},
    {1117, &CAppSettings::m_mysql_dbname},   {1119, &CAppSettings::m_mysql_portno},
    {1121, &CAppSettings::m_mysql_unix_sock}, {1127, &CAppSettings::m_odbc_user},
    {1144, &CAppSettings::m_ora_user},       {1146, &CAppSettings::m_ora_server},
};

// Check boxes; `explorer` says when a change means the DB explorer must be
// built again: never (-1), always (0), or while connected to that kind.
constexpr int kNever = -1, kAlways = 0;
// Exactly one of `flag` and `shared` is set in a row: plain and atomic members differ in type and
// cannot share one member pointer.
struct CheckBinding {
    int id;
    uint8_t CAppSettings::*flag;
    std::atomic<uint8_t> CAppSettings::*shared;
    // A DBKIND_ value stored here must differ from 0 and -1, or it would be taken for kAlways or
    // kNever.
    int explorer;
};
// For example, a change of 1103 rebuilds the explorer while connected to PostgreSQL, but is merely
// stored while connected to MySQL. As with the texts, each id needs its check box on a page.
const CheckBinding kChecks[] = {
    {1086, &CAppSettings::m_lha_issfx, nullptr, kNever},
    {1087, &CAppSettings::m_lha_auto_create_folder, nullptr, kNever},
    {1107, nullptr, &CAppSettings::m_db_show_onsel, kNever},
    {1156, &CAppSettings::m_db_bookmark, nullptr, kAlways},
    {1103, &CAppSettings::m_psql_show_system, nullptr, DBKIND_POSTGRESQL},
    {1130, &CAppSettings::m_psql_euc, nullptr, DBKIND_POSTGRESQL},
    {1154, nullptr, &CAppSettings::m_psql_auto_drop, kNever},
    {1155, nullptr, &CAppSettings::m_psql_auto_quote, kNever},
    {1124, &CAppSettings::m_mysql_compress, nullptr, kNever},
    {1122, &CAppSettings::m_mysql_show_system, nullptr, DBKIND_MYSQL},
    {1149, &CAppSettings::m_ora_show_system, nullptr, DBKIND_ORACLE},
    {1150, &CAppSettings::m_ora_output, nullptr, kNever},
    {1151, &CAppSettings::m_ora_autocom, nullptr, kNever},
};

// Reads whichever of the two members the row names; Set is its counterpart.
uint8_t Get(const CAppSettings& s, const CheckBinding& b)
{
    return b.flag ? s.*b.flag : (s.*b.shared).load();
}

void Set(CAppSettings& s, const CheckBinding& b, uint8_t v)
{
    if (b.flag)
        s.*b.flag = v;
    else
        (s.*b.shared).store(v);
}

// Element i belongs to colour class i + 1, here and in kStressKeywords; the list controls number
// the classes from 1 to 5.
std::array<uint32_t CAppSettings::*, 5> kStressColors = {
    &CAppSettings::m_stress_color1, &CAppSettings::m_stress_color2, &CAppSettings::m_stress_color3,
    &CAppSettings::m_stress_color4, &CAppSettings::m_stress_color5,
};
std::array<std::string CAppSettings::*, 5> kStressKeywords = {
    &CAppSettings::m_stress_keyword1, &CAppSettings::m_stress_keyword2, &CAppSettings::m_stress_keyword3,
    &CAppSettings::m_stress_keyword4, &CAppSettings::m_stress_keyword5,
};

} // namespace

// Builds the pages without their values, which InitDialog loads when the dialog is run.
CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent), m_settings(theApp.m_settings)
{
    setWindowTitle(Q("設定"));
    setObjectName(QStringLiteral("182"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QString::number(IDC_TABS));
    // Every page is built up front, because LoadControls and OnOK reach into all of them, whether
    // or not the user opens the tab.
    m_tabs->addTab(BuildEditorPage(), Q("ｴﾃﾞｨﾀ"));
    m_tabs->addTab(BuildFunctionPage(), Q("機能"));
    m_tabs->addTab(BuildPostgreSqlPage(), Q("PostgreSQL"));
    m_tabs->addTab(BuildMySqlPage(), Q("MySQL"));
    m_tabs->addTab(BuildOdbcPage(), Q("ODBC"));
    m_tabs->addTab(BuildOraclePage(), Q("Oracle"));
    layout->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Q("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    // Rejecting is enough to discard the edits, since m_settings has not been touched before OnOK.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(500, 395);
}

// ---- Pages ----

QLineEdit* CSettingsDlg::AddEdit(QGridLayout* grid, int row, int id, const char* label)
{
    // Created without a parent: adding it to the page's grid makes the page its owner.
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::number(id));
    auto* caption = new QLabel(Q(label));
    caption->setBuddy(edit); // the "&" key of the caption reaches the edit
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    // Makes the edit reachable by number for Text and the binding loops. A second control with the
    // same id would replace this one in the map.
    m_controls[id] = edit;
    return edit;
}

QCheckBox* CSettingsDlg::AddCheck(QGridLayout* grid, int row, int id, const char* caption)
{
    auto* box = new QCheckBox(Q(caption));
    box->setObjectName(QString::number(id));
    // The box carries its own caption, so it spans the caption and edit columns.
    grid->addWidget(box, row, 0, 1, 2);
    m_controls[id] = box;
    return box;
}

QWidget* CSettingsDlg::BuildEditorPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    auto* fontGroup = new QGroupBox(Q("ﾌｫﾝﾄ"));
    auto* fontGrid = new QGridLayout(fontGroup);
    auto* category = new QComboBox;
    category->setObjectName(QString::number(IDC_FONT_CATEGORY));
    // The order is that of m_fonts (editor, log, data): the handlers use the combo's index
    // directly as the index into that array.
    for (const char* c : {"ｴﾃﾞｨﾀ", "ｺﾝｿｰﾙのﾒｯｾｰｼﾞｳｨﾝﾄﾞｳ", "ｺﾝｿｰﾙのﾃﾞｰﾀｽﾌﾟﾚｯﾄﾞ"})
        category->addItem(Q(c));
    m_controls[IDC_FONT_CATEGORY] = category;
    auto* categoryLabel = new QLabel(Q("ｶﾃｺﾞﾘ(&T)"));
    categoryLabel->setBuddy(category);
    fontGrid->addWidget(categoryLabel, 0, 0);
    fontGrid->addWidget(category, 0, 1, 1, 3);
    m_sample = new CLinkLabel;
    m_sample->setObjectName(QString::number(IDC_SAMPLE));
    m_sample->setText(Q("1234567890\nあいうえお\nabcdefghij\nABCDEFGHIJ"));
    m_sample->setMinimumHeight(96);
    m_sample->setFrameShape(QFrame::StyledPanel);
    fontGrid->addWidget(m_sample, 1, 0, 1, 4);
    // 1051 opens the font choice; of the other two, 1052 passes true to OnColor for the foreground
    // and 1053 passes false for the background.
    const std::pair<int, const char*> fontButtons[] = {
        {1051, "ﾌｫﾝﾄ(&F)..."}, {1052, "前景色(&C)..."}, {1053, "背景色(&B)..."}};
    for (int column = 1; const auto& [id, caption] : fontButtons) {
        auto* b = new QPushButton(Q(caption));
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        fontGrid->addWidget(b, 2, column++);
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (id == 1051)
                OnFont();
            else
                OnColor(id == 1052);
        });
    }
    // Connected only after the items are in: adding the first one moves the index from -1 to 0,
    // which would have run the handler before m_sample was created.
    connect(category, &QComboBox::currentIndexChanged, this, &CSettingsDlg::OnFontCategoryChange);
    grid->addWidget(fontGroup, 0, 0);

    auto* tabGroup = new QGroupBox(Q("ﾀﾌﾞ"));
    auto* tabGrid = new QGridLayout(tabGroup);
    AddCheck(tabGrid, 0, IDC_TAB_SPACES, "ﾀﾌﾞの変わりにｽﾍﾟｰｽを挿入(&S)");
    auto* width = new QLineEdit;
    width->setObjectName(QString::number(IDC_TAB_WIDTH));
    width->setMaxLength(1);
    width->setMaximumWidth(32);
    // The pattern also accepts an empty text and 0; OnTabWidthChange turns both into the default
    // width.
    width->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), width));
    m_controls[IDC_TAB_WIDTH] = width;
    auto* widthLabel = new QLabel(Q("ﾀﾌﾞ幅(&W)"));
    widthLabel->setBuddy(width);
    tabGrid->addWidget(widthLabel, 1, 0);
    auto* spin = new QHBoxLayout;
    spin->addWidget(width);
    for (int step : {+1, -1}) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("1056"));
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        connect(b, &QToolButton::clicked, this, [this, step] { OnTabWidthSpin(step); });
        spin->addWidget(b);
    }
    spin->addStretch();
    tabGrid->addLayout(spin, 1, 1);
    // textChanged also fires for setText, so widths set by LoadControls and the arrow buttons pass
    // the same range check as typed ones.
    connect(width, &QLineEdit::textChanged, this, &CSettingsDlg::OnTabWidthChange);
    grid->addWidget(tabGroup, 1, 0);

    auto* otherGroup = new QGroupBox(Q("その他"));
    auto* otherGrid = new QGridLayout(otherGroup);
    AddEdit(otherGrid, 0, 1057, "ｺﾒﾝﾄ文字列(&M)");
    AddEdit(otherGrid, 1, 1148, "作成ｺｰﾄﾞ初期化(&I)");
    AddEdit(otherGrid, 2, 1058, "作成ｺｰﾄﾞ左側(&L)");
    AddEdit(otherGrid, 3, 1059, "作成ｺｰﾄﾞ右側(&R)");
    grid->addWidget(otherGroup, 2, 0);

    auto* colorGroup = new QGroupBox(Q("強調色"));
    auto* colorBox = new QVBoxLayout(colorGroup);
    m_color_list = new CKeywordColorListCtrl;
    m_color_list->setObjectName(QString::number(IDC_COLOR_LIST));
    // The row labels are fixed; only the colours behind them can be changed, through the button
    // below.
    m_color_list->SetReadOnly(true);
    m_color_list->setHeaderLabels({Q("強調色")});
    colorBox->addWidget(m_color_list);
    auto* change = new QPushButton(Q("色変更(&I)..."));
    change->setObjectName(QStringLiteral("1060"));
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, &CSettingsDlg::OnChangeKeywordColor);
    colorBox->addWidget(change);
    m_color_list->setMaximumHeight(124);
    grid->addWidget(colorGroup, 0, 1);

    auto* keywordGroup = new QGroupBox(Q("強調ｷｰﾜｰﾄﾞ"));
    auto* keywordBox = new QGridLayout(keywordGroup);
    m_keyword_list = new CKeywordColorListCtrl;
    m_keyword_list->setObjectName(QString::number(IDC_KEYWORD_LIST));
    m_keyword_list->setHeaderLabels({Q("ｷｰﾜｰﾄﾞ")});
    m_keyword_list->SetSorted(true);
    // Each edited label is put to OnEndKeywordEdit, whose result says whether the text is
    // acceptable.
    m_keyword_list->SetLabelCheck([this](const std::string& text) { return OnEndKeywordEdit(text); });
    keywordBox->addWidget(m_keyword_list, 0, 0, 1, 2);
    auto* add = new QPushButton(Q("追加(&A)"));
    add->setObjectName(QStringLiteral("1061"));
    auto* remove = new QPushButton(Q("削除(&D)"));
    remove->setObjectName(QStringLiteral("1062"));
    // Keeps Enter for the OK button while the focus is on one of these.
    for (QPushButton* b : {add, remove})
        b->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CSettingsDlg::OnAddKeyword);
    connect(remove, &QPushButton::clicked, this, &CSettingsDlg::OnDeleteKeyword);
    keywordBox->addWidget(add, 1, 0);
    keywordBox->addWidget(remove, 1, 1);
    keywordBox->addWidget(new QLabel(Q("[F2]で編集")), 2, 0);
    keywordBox->addWidget(new QLabel(Q("[F5]で色変更")), 2, 1);
    grid->addWidget(keywordGroup, 1, 1, 2, 1);
    return page;
}

// Builds the page for the SQL explorer's root folder, archive options, general database options
// and the document headings. The root folder label is not in m_controls; it is read and set
// through m_root_folder.
QWidget* CSettingsDlg::BuildFunctionPage()
{
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);

    auto* explorer = new QGroupBox(Q("SQLｴｸｽﾌﾟﾛｰﾗ"));
    auto* explorerRow = new QHBoxLayout(explorer);
    auto* rootLabel = new QLabel(Q("ﾙｰﾄﾌｫﾙﾀﾞ(&F)"));
    explorerRow->addWidget(rootLabel);
    m_root_folder = new QLabel;
    m_root_folder->setObjectName(QString::number(IDC_ROOT_FOLDER));
    m_root_folder->setFrameShape(QFrame::StyledPanel);
    m_root_folder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    explorerRow->addWidget(m_root_folder);
    auto* browse = new QPushButton(Q("参照(&R)..."));
    browse->setObjectName(QStringLiteral("1063"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CSettingsDlg::OnBrowseRootFolder);
    // The path is shown, not typed: the caption's key goes to the button that changes it.
    rootLabel->setBuddy(browse);
    explorerRow->addWidget(browse);
    box->addWidget(explorer);

    auto* lha = new QGroupBox(Q("LHA圧縮/解凍"));
    auto* lhaGrid = new QGridLayout(lha);
    AddCheck(lhaGrid, 0, 1086, "自己解凍形式で圧縮(&S)");
    AddCheck(lhaGrid, 1, 1087, "解凍時にﾌｫﾙﾀﾞを自動作成(&A)");
    auto* version = new QComboBox;
    version->setObjectName(QString::number(IDC_LHA_VERSION));
    // The index of the entry is what gets stored in m_lha_compress_version, so the third entry,
    // lh5, is saved as 2. Reordering the list would change the meaning of saved settings.
    for (const char* v : {"lh0  無圧縮保管", "lh1  LHarc互換", "lh5  標準", "lh6  LHA ver2.6x以降互換",
                          "lh7  LHA Ver2.6x", "auto lh0～lh7を自動選択"})
        version->addItem(Q(v));
    m_controls[IDC_LHA_VERSION] = version;
    auto* versionLabel = new QLabel(Q("LHA圧縮形式(&V)"));
    versionLabel->setBuddy(version);
    lhaGrid->addWidget(versionLabel, 2, 0);
    lhaGrid->addWidget(version, 2, 1);
    box->addWidget(lha);

    auto* db = new QGroupBox(Q("ﾃﾞｰﾀﾍﾞｰｽ"));
    auto* dbGrid = new QGridLayout(db);
    AddCheck(dbGrid, 0, 1107, "SELECT文発行時は自動的にデータを表示する(&D)");
    AddCheck(dbGrid, 1, 1156, "お気に入り機能を使う(&B)");
    box->addWidget(db);

    auto* xls = new QGroupBox(Q("定義書出力"));
    auto* xlsGrid = new QGridLayout(xls);
    AddEdit(xlsGrid, 0, 1137, "ｼｽﾃﾑ名(&Y)");
    AddEdit(xlsGrid, 1, 1138, "ｻﾌﾞｼｽﾃﾑ名(&B)");
    AddEdit(xlsGrid, 2, 1139, "作成者(&M)");
    AddEdit(xlsGrid, 3, 1140, "承認者(&A)");
    box->addWidget(xls);
    box->addStretch();
    return page;
}

// The edits and boxes here need no code of their own for loading and storing: their ids are in
// kTexts and kChecks. A new row needs an entry there as well.
QWidget* CSettingsDlg::BuildPostgreSqlPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    AddEdit(grid, 0, 1093, "ﾕｰｻﾞ(&U)");
    AddEdit(grid, 1, 1095, "ｻｰﾊﾞｰ名(&S)");
    AddEdit(grid, 2, 1097, "DB名(&D)");
    AddEdit(grid, 3, 1099, "ﾎﾟｰﾄ番号(&P)");
    AddEdit(grid, 4, 1101, "ｵﾌﾟｼｮﾝ(&O)");
    AddEdit(grid, 5, 1105, "標準出力先(&T)");
    AddCheck(grid, 6, 1103, "ｼｽﾃﾑｵﾌﾞｼﾞｪｸﾄを表示する(&J)");
    AddCheck(grid, 7, 1130, "文字列をSJISに強制変換する(&C)");
    AddCheck(grid, 8, 1154, "CREATE FUNCTION実行時、同一関数を自動的にDROPする(&D)");
    AddCheck(grid, 9, 1155, "CREATE FUNCTION実行時にｼﾝｸﾞﾙｺｰﾃｰｼｮﾝをｴｽｹｰﾌﾟする(&E)");
    // The empty row after the last one takes the spare height and keeps the controls together at
    // the top. It has to move down when a row is added.
    grid->setRowStretch(10, 1);
    return page;
}

QWidget* CSettingsDlg::BuildMySqlPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    AddEdit(grid, 0, 1113, "ﾕｰｻﾞ(&U)");
    AddEdit(grid, 1, 1115, "ｻｰﾊﾞｰ名(&S)");
    AddEdit(grid, 2, 1117, "DB名(&D)");
    AddEdit(grid, 3, 1119, "ﾎﾟｰﾄ番号(&P)");
    AddEdit(grid, 4, 1121, "UNIXｿｹｯﾄ(&N)");
    AddCheck(grid, 5, 1124, "圧縮ﾌﾟﾛﾄｺﾙ使用(&C)");
    AddCheck(grid, 6, 1122, "ｼｽﾃﾑｵﾌﾞｼﾞｪｸﾄを表示する(&J)");
    grid->setRowStretch(7, 1);
    return page;
}

// The list of data sources stays empty until InitDialog fills it. It has no row in the binding
// tables, because OnOK must be able to leave the saved name alone.
QWidget* CSettingsDlg::BuildOdbcPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* dsn = new QComboBox;
    dsn->setObjectName(QString::number(IDC_ODBC_DSN));
    m_controls[IDC_ODBC_DSN] = dsn;
    auto* dsnLabel = new QLabel(Q("DSN(&D)"));
    dsnLabel->setBuddy(dsn);
    grid->addWidget(dsnLabel, 0, 0);
    grid->addWidget(dsn, 0, 1);
    AddEdit(grid, 1, 1127, "ﾕｰｻﾞ(&U)");
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* CSettingsDlg::BuildOraclePage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    AddEdit(grid, 0, 1144, "ﾕｰｻﾞ(&U)");
    AddEdit(grid, 1, 1146, "接続文字列(&C)");
    AddCheck(grid, 2, 1149, "ｼｽﾃﾑｵﾌﾞｼﾞｪｸﾄを表示する(&J)");
    // This and the next box take effect at the next connection, as their captions say. Their rows
    // in kChecks are therefore kNever, and OnOK only stores them.
    AddCheck(grid, 3, 1150, "DBMS_OUTPUTﾊﾞｯﾌｧを使用する(&O) ※この設定は再接続後有効になります");
    AddCheck(grid, 4, 1151, "ｵｰﾄｺﾐｯﾄを使用する(&C) ※この設定は再接続後有効になります");
    grid->setRowStretch(5, 1);
    return page;
}

// Null for a number that no page registered.
QWidget* CSettingsDlg::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// These three also give null when the control exists but is of another kind.
QLineEdit* CSettingsDlg::Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }
QCheckBox* CSettingsDlg::Check(int id) const { return qobject_cast<QCheckBox*>(Control(id)); }
QComboBox* CSettingsDlg::Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }

// A missing edit reads as an empty text, and in Checked a missing box reads as unchecked.
std::string CSettingsDlg::Text(int id) const
{
    QLineEdit* edit = Edit(id);
    return edit ? platform::FromQt(edit->text()) : std::string();
}

bool CSettingsDlg::Checked(int id) const
{
    QCheckBox* box = Check(id);
    return box && box->isChecked();
}

// ---- Start ----

int CSettingsDlg::exec()
{
    // Must come before the base call, which does not return until the dialog closes. InitDialog
    // reads m_dsn_list, so that has to be in place by now.
    InitDialog();
    return QDialog::exec();
}

// Splits at runs of blanks and tabs, stepping over double-byte characters as a whole. " SELECT
// FROM " gives "SELECT" and "FROM". This reads back the form in which OnOK writes each keyword
// class.
std::vector<std::string> CSettingsDlg::SplitKeywords(const std::string& setting)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < setting.size()) {
        while (i < setting.size() && (setting[i] == ' ' || setting[i] == '\t'))
            ++i;
        size_t end = i;
        while (end < setting.size() && setting[end] != ' ' && setting[end] != '\t')
            end += platform::CharLength(setting, end);
        // A trailing blank, which OnOK always writes, leaves `end` at `i`; no empty word comes of
        // it.
        if (end > i)
            words.push_back(setting.substr(i, end - i));
        i = end;
    }
    return words;
}

// Runs once per dialog object; a further exec keeps what the controls hold.
void CSettingsDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    CWaitCursor wait;
    const CAppSettings& s = m_settings;
    m_keyword_list->SetSorted(false); // sorted once, after the last row
    // The same five colours go into both lists: the colour list shows one row per class, and the
    // keyword list uses them for the words of that class.
    for (int i = 0; i < 5; ++i) {
        m_color_list->SetColorEntry(i + 1, s.*kStressColors[size_t(i)]);
        m_keyword_list->SetColorEntry(i + 1, s.*kStressColors[size_t(i)]);
        m_color_list->AddRow("強調色 " + std::to_string(i + 1), i + 1);
        for (const std::string& word : SplitKeywords(s.*kStressKeywords[size_t(i)]))
            m_keyword_list->AddRow(word, i + 1);
    }
    m_keyword_list->SetSorted(true);
    // Only changes made after the filling may count, as OnOK takes this mark as a reason to update
    // the editor views.
    m_keyword_list->m_modified = 0;

    QComboBox* dsn = Combo(IDC_ODBC_DSN);
    // Works on a copy, since the names are sorted next; without a list the combo stays empty.
    std::vector<std::string> names = m_dsn_list ? *m_dsn_list : std::vector<std::string>{};
    // Compares the converted texts without regard to case; names that differ only in case keep
    // their given order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Q(a).compare(Q(b), Qt::CaseInsensitive) < 0;
    });
    for (const std::string& name : names)
        dsn->addItem(Q(name));
    // When the saved name is not on this machine, findText gives -1 and nothing is selected, which
    // OnOK recognises.
    dsn->setCurrentIndex(dsn->findText(Q(s.m_odbc_dsn), Qt::MatchStartsWith));
    m_tabs->setCurrentIndex(0);
    LoadControls();
}

// The counterpart of the storing half of OnOK: whatever is converted here has to be converted back
// there.
void CSettingsDlg::LoadControls()
{
    const CAppSettings& s = m_settings;
    // Working copies: OnFont and OnColor change these, and OnOK copies them back in the same
    // order.
    m_fonts = {s.m_editor_font, s.m_log_font, s.m_data_font};
    Combo(IDC_FONT_CATEGORY)->setCurrentIndex(0);
    // Called directly, because the combo already stands at 0 and setting the same index again
    // sends no signal.
    OnFontCategoryChange();
    // The box and the setting have opposite senses: a checked box means spaces, stored as 0.
    Check(IDC_TAB_SPACES)->setChecked(s.m_tab_istab == 0);
    // This runs OnTabWidthChange, so a stored width of 0 is shown as 4.
    Edit(IDC_TAB_WIDTH)->setText(QString::number(s.m_tab_cnt));
    for (const TextBinding& b : kTexts)
        Edit(b.id)->setText(Q(s.*b.member));
    for (const CheckBinding& b : kChecks)
        Check(b.id)->setChecked(Get(s, b) != 0);
    Combo(IDC_LHA_VERSION)->setCurrentIndex(s.m_lha_compress_version);
    m_root_folder->setText(Q(s.m_sqlexp_rootdir));
}

// ---- Editor page ----

void CSettingsDlg::OnFontCategoryChange()
{
    // The clamp turns the index -1 of a combo without a selection into the first category, which
    // keeps the array access in range.
    const int category = std::clamp(Combo(IDC_FONT_CATEGORY)->currentIndex(), 0, 2);
    const CFontSetting& f = m_fonts[size_t(category)];
    m_sample->SetTextColor(f.m_font_fore)
        .SetBkColor(f.m_font_back)
        .SetFontName(platform::FromQt(f.InstalledFamily())) // the face the text is shown in
        .SetFontSize(f.m_font_size)
        .SetFontBold(f.m_font_bold != 0)
        .SetFontItalic(f.m_font_italic != 0);
}

// Changes the font of the selected category in m_fonts and redraws the sample; the windows follow
// only after OK.
void CSettingsDlg::OnFont()
{
    const int category = std::clamp(Combo(IDC_FONT_CATEGORY)->currentIndex(), 0, 2);
    CFontSetting& f = m_fonts[size_t(category)];
    // The dialog starts from the face the text is shown in: a configured face
    // that is not installed would come up as some other face, and OK would
    // store that one.
    QFont initial(f.InstalledFamily(), f.m_font_size);
    initial.setBold(f.m_font_bold != 0);
    initial.setItalic(f.m_font_italic != 0);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return;
    f.m_font_name = platform::FromQt(chosen.family());
    // pointSize() is -1 for a font sized in pixels; the earlier size is kept then.
    f.m_font_size = chosen.pointSize() > 0 ? chosen.pointSize() : f.m_font_size;
    // The setting holds just bold or not, so any weight other than exactly Bold is stored as 0.
    f.m_font_bold = chosen.weight() == QFont::Bold ? 1 : 0;
    f.m_font_italic = chosen.italic() ? 1 : 0;
    OnFontCategoryChange();
}

void CSettingsDlg::OnColor(bool fore)
{
    const int category = std::clamp(Combo(IDC_FONT_CATEGORY)->currentIndex(), 0, 2);
    CFontSetting& f = m_fonts[size_t(category)];
    // A reference into the working copy, so the one assignment below serves both colours.
    uint32_t& colour = fore ? f.m_font_fore : f.m_font_back;
    const QColor chosen = QColorDialog::getColor(FromBgr(colour), this);
    // The colour dialog returns an invalid colour when it is cancelled.
    if (!chosen.isValid())
        return;
    colour = ToBgr(chosen);
    OnFontCategoryChange();
}

// Moves the width by one within 1 to 9: at 9, a step up gives 10 and is clamped back to 9. A text
// that is no integer counts as 4 before the step.
void CSettingsDlg::OnTabWidthSpin(int step)
{
    const std::string text = Text(IDC_TAB_WIDTH);
    int value = m_util.IsInteger(text.c_str()) ? std::atoi(text.c_str()) : kDefaultTabWidth;
    value = std::clamp(value + step, kMinTabWidth, kMaxTabWidth);
    Edit(IDC_TAB_WIDTH)->setText(QString::number(value));
}

// Replaces an unusable width at once: deleting the digit leaves an empty text, atoi gives 0, and
// the edit shows 4. The setText calls this handler again, but 4 is within the range, so it stops
// there.
void CSettingsDlg::OnTabWidthChange()
{
    const std::string text = Text(IDC_TAB_WIDTH);
    const int value = std::atoi(text.c_str());
    if (!m_util.IsInteger(text.c_str()) || value < kMinTabWidth || value > kMaxTabWidth)
        Edit(IDC_TAB_WIDTH)->setText(QString::number(kDefaultTabWidth));
}

void CSettingsDlg::OnChangeKeywordColor()
{
    QTreeWidgetItem* row = m_color_list->FirstSelected();
    if (!row) {
        theApp.InfoBox("色を変更する強調色を選択して下さい。");
        return;
    }
    // The rows were added in class order and the list is not sorted, so the first row is class 1.
    const int index = m_color_list->indexOfTopLevelItem(row) + 1;
    const QColor chosen = QColorDialog::getColor(FromBgr(m_color_list->GetColorEntry(index)), this);
    if (!chosen.isValid())
        return;
    m_color_list->SetColorEntry(index, ToBgr(chosen));
    // OnOK reads the colours from the keyword list, so a change made only in the colour list would
    // not be saved.
    m_keyword_list->SetColorEntry(index, ToBgr(chosen));
}

// Adds a row with a placeholder text in colour class 1 and opens its label for editing.
void CSettingsDlg::OnAddKeyword()
{
    QTreeWidgetItem* row = m_keyword_list->AddRow("新規ｷｰﾜｰﾄﾞ", 1);
    // A new row changes the keyword set even if its label is never edited.
    m_keywords_edited = 1;
    m_keyword_list->scrollToItem(row);
    m_keyword_list->setCurrentItem(row);
    m_keyword_list->setFocus();
    m_keyword_list->EditLabel(row);
}

void CSettingsDlg::OnDeleteKeyword()
{
    QTreeWidgetItem* row = m_keyword_list->FirstSelected();
    if (!row) {
        theApp.InfoBox("削除するｷｰﾜｰﾄﾞを選択して下さい。");
        return;
    }
    // Destroying a tree item also takes it out of its tree, so no separate removal is needed.
    delete row;
    m_keywords_edited = 1;
}

// Decides whether an edited keyword may stand: true accepts it and marks the keyword set as
// changed, false refuses it after a warning. A single separator such as "+" is accepted as a
// keyword, whereas "A+B" is not.
bool CSettingsDlg::OnEndKeywordEdit(const std::string& text)
{
    if (text.empty()) {
        theApp.WarningBox("ｷｰﾜｰﾄﾞが入力されていません。");
        return false;
    }
    // Blanks and tabs divide the words in the saved setting, so such a keyword would be lost when
    // it is read back.
    if (text.size() == 1 && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n')) {
        theApp.WarningBox("入力された文字はｷｰﾜｰﾄﾞに登録できません。");
        return false;
    }
    if (text.size() >= 2) {
        for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) {
            // Only single-byte characters are tested. The second byte of a double-byte character
            // can have the value of a separator: in Shift-JIS "表" ends in 0x5C, the code of the
            // backslash.
            if (platform::CharLength(text, i) == 1 && m_util.IsSeparator(text[i])) {
                theApp.WarningBox("ｷｰﾜｰﾄﾞの中に区切り文字が含まれています。2文字以上のｷｰﾜｰﾄﾞの場合、\n\n"
                                  "ｷｰﾜｰﾄﾞの中にｽﾍﾟｰｽ,改行,ﾀﾌﾞ文字、及び「!\\\"#$%&'()*+[\\]^,./:;<=>?@{|}~」を\n\n"
                                  "含めることは出来ません。\n");
                return false;
            }
        }
    }
    m_keywords_edited = 1;
    return true;
}

// ---- Functions page ----

std::string CSettingsDlg::TrimRootFolder(const std::string& path)
{
    // "/home/sql//" becomes "/home/sql", while "/" stays, because the last remaining character is
    // never removed.
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Changes only the text shown; OnOK reads the folder from the label and compares it with the
// setting.
void CSettingsDlg::SetRootFolder(const std::string& path)
{
    m_root_folder->setText(Q(TrimRootFolder(path)));
}

void CSettingsDlg::OnBrowseRootFolder()
{
    CFolderBrowser browser;
    browser.m_owner = this;
    browser.m_title = "SQLｴｸｽﾌﾟﾛｰﾗのﾙｰﾄﾌｫﾙﾀﾞを選択して下さい";
    if (browser.Browse())
        SetRootFolder(browser.m_path);
}

// Raises the ASCII letters a to z only. Going character by character leaves the second bytes of
// double-byte characters alone, some of which have the values of small letters.
std::string CSettingsDlg::UpperKeyword(const std::string& word)
{
    std::string out = word;
    for (size_t i = 0; i < out.size(); i += platform::CharLength(out, i))
        if (platform::CharLength(out, i) == 1 && out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - 'a' + 'A');
    return out;
}

// ---- OK ----

void CSettingsDlg::OnOK()
{
    // Works in two halves: first all settings are stored and the differences noted, then the
    // affected parts are refreshed. The refresh has to come last, so that every setting is in
    // place when the windows and drivers are told.
    CWaitCursor wait;
    CAppSettings& s = m_settings;
    bool editor = false, explorer = false, rootFolder = false;
    std::array<bool, 3> fontChanged{};

    CFontSetting* targets[3] = {&s.m_editor_font, &s.m_log_font, &s.m_data_font};
    for (size_t i = 0; i < 3; ++i) {
        // The comparison must precede the assignment, or no font would ever count as changed.
        fontChanged[i] = *targets[i] != m_fonts[i];
        *targets[i] = m_fonts[i];
    }
    editor = fontChanged[0];

    // Raises the flag on a difference and never lowers it, so that several settings can share one
    // flag.
    auto update = [](auto& setting, const auto& value, bool& flag) {
        if (setting != value)
            flag = true;
        setting = value;
    };
    update(s.m_tab_istab, uint8_t(Checked(IDC_TAB_SPACES) ? 0 : 1), editor);
    // The range is enforced once more at storing, whatever text the edit holds.
    update(s.m_tab_cnt, std::clamp(std::atoi(Text(IDC_TAB_WIDTH).c_str()), kMinTabWidth, kMaxTabWidth), editor);
    update(s.m_comment, Text(1057), editor);
    for (int i = 0; i < 5; ++i)
        update(s.*kStressColors[size_t(i)], m_keyword_list->GetColorEntry(i + 1), editor);

    std::array<std::string, 5> classes;
    for (int r = 0; r < m_keyword_list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = m_keyword_list->topLevelItem(r);
        const int c = std::clamp(CKeywordColorListCtrl::ColorIndex(row), 1, 5);
        // Each word gets a blank in front and the loop below adds one at the end: "select" and
        // "from" in one class become " SELECT FROM ". A class without words is stored as a single
        // blank.
        classes[size_t(c - 1)] += " " + UpperKeyword(CKeywordColorListCtrl::RowText(row));
    }
    for (int i = 0; i < 5; ++i)
        s.*kStressKeywords[size_t(i)] = classes[size_t(i)] + " ";

    // No selection (-1) is stored as the first entry.
    s.m_lha_compress_version = std::max(0, Combo(IDC_LHA_VERSION)->currentIndex());
    update(s.m_sqlexp_rootdir, platform::FromQt(m_root_folder->text()), rootFolder);

    // Without a current driver the kind is DBKIND_NONE.
    const int kind = theApp.m_current_driver ? theApp.m_current_driver->GetDbKind() : DBKIND_NONE;
    for (const TextBinding& b : kTexts)
        s.*b.member = Text(b.id);
    for (const CheckBinding& b : kChecks) {
        const uint8_t value = Checked(b.id) ? 1 : 0;
        // Has to be decided before Set overwrites the old value. A kAlways row counts on any
        // change, a kNever row on none, and the others only when their kind is the current
        // driver's.
        if (Get(s, b) != value && (b.explorer == kAlways || (b.explorer != kNever && b.explorer == kind)))
            explorer = true;
        Set(s, b, value);
    }
    // A machine without the data source keeps the saved name.
    if (Combo(IDC_ODBC_DSN)->currentIndex() >= 0)
        s.m_odbc_dsn = platform::FromQt(Combo(IDC_ODBC_DSN)->currentText());

    // Collects one bit per part that was due for a refresh; the bit is set even if the window
    // concerned does not exist.
    m_applied = 0;
    CMainFrame* frame = theApp.GetMainFrame();
    // The keyword texts are not compared while being stored, so the two edit marks stand in for
    // that here.
    if (m_keywords_edited || m_keyword_list->m_modified || editor) {
        m_applied |= APPLIED_VIEWS;
        if (frame)
            for (CQelView* view : frame->findChildren<CQelView*>())
                view->SendMessage(UM_APPLY_SETTINGS);
    }
    if (fontChanged[1]) {
        m_applied |= APPLIED_LOG_FONT;
        if (frame && frame->m_console_bar)
            frame->m_console_bar->ApplyLogFont();
    }
    // The fonts are applied separately, so a new data font leaves the log as it is, and the other
    // way round.
    if (fontChanged[2]) {
        m_applied |= APPLIED_DATA_FONT;
        if (frame && frame->m_console_bar)
            frame->m_console_bar->ApplyDataFont();
    }
    // Without a connection the new values are just stored. ApplyToDrivers uses the current driver
    // without a null test and depends on this condition.
    if (explorer && theApp.m_current_driver && theApp.m_current_driver->IsConnected()) {
        m_applied |= APPLIED_EXPLORER;
        ApplyToDrivers();
    }
    if (rootFolder) {
        m_applied |= APPLIED_ROOT_FOLDER;
        if (frame && frame->m_sql_explorer_bar) {
            CSqlExplorerTree* tree = frame->m_sql_explorer_bar->Tree();
            // The watchers belong to the old folder tree, so they are stopped before the tree is
            // built for the new root.
            tree->StopFolderWatchers();
            tree->BuildTree();
        }
    }
    QDialog::accept();
}

// Hands the changed conversion and system object settings to the drivers and rebuilds the DB
// explorer. Needs a current driver; the main frame, the explorer bar and the companion driver may
// each be missing.
void CSettingsDlg::ApplyToDrivers()
{
    CMainFrame* frame = theApp.GetMainFrame();
    CDbDriver* current = theApp.m_current_driver;
    CDbDriver* companion = theApp.m_companion_driver;
    const bool euc = m_settings.m_psql_euc != 0;
    {
        // No explorer fetch may use the companion while it changes.
        CDbExplorerTree::CFetchHold hold;
        // The hold lasts to the end of the block: it covers the changes to the companion and the
        // clearing of the tree, and is gone when RefreshTree runs.
        if (frame && frame->m_db_explorer_bar)
            hold = frame->m_db_explorer_bar->StopFetch();
        if (frame && frame->m_executing) {
            // The running statement's worker owns the current driver: its switch
            // waits until the run has ended.
            auto* timer = new QTimer(frame);
            timer->setInterval(10);
            // Looks every 10 ms whether the run is over, which keeps the UI thread free meanwhile.
            // The frame is the timer's parent and the context of the connection, so both end with
            // it.
            QObject::connect(timer, &QTimer::timeout, frame, [frame, current, timer] {
                if (frame->m_executing)
                    return;
                timer->stop();
                timer->deleteLater();
                // The current driver may have been replaced during the run. Comparing the pointers
                // first means the remembered one is used only if it is still current. The setting
                // is read afresh, so a later OK during the same run is respected.
                if (current == theApp.m_current_driver && current->IsConnected())
                    current->SetEucConversion(theApp.m_settings.m_psql_euc != 0);
            });
            timer->start();
        } else {
            current->SetEucConversion(euc);
        }
        // The companion is changed at once even during a run, as the worker holds only the current
        // driver. Which system object setting applies depends on the current driver's kind.
        if (companion) {
            companion->SetEucConversion(euc);
            companion->SetShowSystemObjects(m_settings.GetShowSystemObjects(current->GetDbKind()) != 0);
        }
        if (frame && frame->m_db_explorer_bar)
            frame->m_db_explorer_bar->ClearTree();
    }
    // Comes after the block, so the tree is filled again with the companion's new settings in
    // force.
    if (frame && frame->m_db_explorer_bar)
        frame->m_db_explorer_bar->RefreshTree();
}

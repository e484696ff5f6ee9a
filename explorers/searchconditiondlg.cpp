/*
 * Lets the user edit a search design in a fixed set of row controls and builds the SELECT from it.
 * The rows are a window onto the column records: row r shows record m_top + r, scrolling changes
 * m_top, and ShowRows copies records into controls while the row handlers copy edits back. Both
 * directions share m_updating, which keeps programmatic changes from being taken for user input.
 * Loading waits for the first show, so the table must be set before that. Only OnOK builds the
 * statement and writes the design and settings; cancelling stores nothing.
 */
#include "explorers/searchconditiondlg.h"

#include "controls/flatmenubutton.h"
#include "drivers/dbdriver.h"
#include "explorers/menuresources.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"
#include "platform/ui/helpviewer.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMargin = 8;
constexpr int kTopRow = 27;     // y of the first row of controls
constexpr int kRowHeight = 21;
constexpr int kOutputWidth = 50;
constexpr int kOrderWidth = 57;
constexpr int kKindWidth = 50;
constexpr int kSequenceWidth = 60;
// The sum of 4 + kKindWidth + 6 + kSequenceWidth, the gaps RecalcLayout uses. A change to either
// width or gap has to be carried over here, or RequiredWidth comes out wrong.
constexpr int kDetailWidth = 120; // the kind and sequence lists with their gaps
constexpr int kMinNameWidth = 70;
constexpr int kMinConditionWidth = 70;
constexpr int kScrollWidth = 16;
constexpr int kScrollHeight = 390;
constexpr int kSideWidth = 110; // the mode checks, LIMIT, OFFSET and the buttons
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 20;

QString Q(const char* text) { return platform::ToQt(text); }

} // namespace

// The saved modes and width are only fetched here; OnInitDialog applies them once the columns are
// known. A null driver gives a dialog without columns, and a null profile stands for the shared
// store.
CSearchConditionDlg::CSearchConditionDlg(CDbDriver* driver, QWidget* parent, platform::CProfileStore* profile)
    : QDialog(parent), m_driver(driver), m_profile(profile)
{
    setObjectName(QStringLiteral("SearchConditionDlg"));
    setWindowTitle(Q("検索条件入力"));
    setModal(true);
    m_setting = CExplorerHost::Get().GetDesignSetting();
    CreateControls();
}

void CSearchConditionDlg::CreateControls()
{
    // The three buttons open different submenus of one menu resource, and their commands all
    // arrive in OnMenuCommand.
    auto menuButton = [this](const char* text, int sub) {
        auto* button = new CFlatMenuButton(this);
        button->setText(Q(text));
        button->SetMenuId(CMenuResources::IDR_SEARCH_CONDITION);
        button->SetSubMenuIndex(sub);
        connect(button, &CFlatMenuButton::Command, this, &CSearchConditionDlg::OnMenuCommand);
        return button;
    };
    m_output_button = menuButton("出力", 0);
    m_condition_button = menuButton("検索条件", 2);
    m_order_button = menuButton("ｵｰﾀﾞｰ", 3);
    m_name_heading = new QLabel(Q("ﾌｨｰﾙﾄﾞ名"), this);
    m_kind_heading = new QLabel(Q("種類"), this);
    m_sequence_heading = new QLabel(Q("順序"), this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    // No edit has to be saved before the rows change their records, because each handler writes to
    // the design as soon as a control changes.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        m_top = value;
        ShowRows();
    });

    m_output_mode = new QCheckBox(Q("出力列を指定"), this);
    m_order_mode = new QCheckBox(Q("ｵｰﾀﾞｰ列を指定"), this);
    m_detail_mode = new QCheckBox(Q("ｵｰﾀﾞｰ詳細を指定"), this);
    for (QCheckBox* mode : {m_output_mode, m_order_mode, m_detail_mode})
        connect(mode, &QCheckBox::toggled, this, [this, mode] { OnModeChanged(mode); });

    // Digits only, typed or pasted: the texts go into the statement as they stand.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_limit_label = new QLabel(Q("Limit(&L):"), this);
    m_limit = new QLineEdit(this);
    m_limit->setValidator(digits);
    m_limit_label->setBuddy(m_limit);
    m_offset_label = new QLabel(Q("Offset(&F):"), this);
    m_offset = new QLineEdit(this);
    m_offset->setValidator(digits);
    m_offset_label->setBuddy(m_offset);
    // They stay disabled until OnInitDialog knows whether the database kind has LIMIT.
    for (QWidget* w : std::initializer_list<QWidget*>{m_limit_label, m_limit, m_offset_label, m_offset})
        w->setEnabled(false);
    connect(m_limit, &QLineEdit::textChanged, this, [this] { OnLimitChange(); });
    connect(m_offset, &QLineEdit::textChanged, this, [this] { m_design.m_offset = platform::FromQt(m_offset->text()); });

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_clear = new QPushButton(Q("全条件をｸﾘｱ"), this);
    m_help = new QPushButton(Q("ﾍﾙﾌﾟ"), this);
    m_cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    connect(m_ok, &QPushButton::clicked, this, &CSearchConditionDlg::OnOK);
    connect(m_clear, &QPushButton::clicked, this, &CSearchConditionDlg::OnClearAll);
    connect(m_help, &QPushButton::clicked, this, &CSearchConditionDlg::OnHelp);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The controls of all kRows rows are created once and never rebuilt. The captured r is the row
    // on screen, not the column, so the handlers add m_top through Record or by themselves.
    for (int r = 0; r < kRows; ++r) {
        Row& row = m_rows[static_cast<size_t>(r)];
        row.output = new QCheckBox(this);
        row.name = new QLabel(this);
        row.condition = new QLineEdit(this);
        row.order = new QCheckBox(this);
        row.kind = new QComboBox(this);
        row.kind->addItems({Q("昇順"), Q("降順")});
        row.sequence = new QComboBox(this);
        connect(row.output, &QCheckBox::toggled, this, [this, r] { OnOutputRow(r); });
        connect(row.condition, &QLineEdit::textChanged, this, [this, r] { OnConditionRow(r); });
        connect(row.order, &QCheckBox::toggled, this, [this, r] { OnOrderRow(r); });
        // currentIndexChanged also fires when ShowRows sets the index, so OnKindRow depends on the
        // m_updating test. The position list below uses activated, which only a user's choice
        // sends; clearing and refilling it therefore moves no column.
        connect(row.kind, &QComboBox::currentIndexChanged, this, [this, r] { OnKindRow(r); });
        connect(row.sequence, &QComboBox::activated, this, [this, r] { OnSequenceRow(r); });
    }
}

void CSearchConditionDlg::showEvent(QShowEvent* event)
{
    // A later show of the same dialog keeps the design, the scroll position and the size as they
    // are.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
    m_rows[0].condition->setFocus();
}

void CSearchConditionDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Before OnInitDialog the name width and the height are not yet worked out, so there is
    // nothing to lay out by.
    if (m_initialised)
        RecalcLayout();
}

SearchColumn* CSearchConditionDlg::Record(int row)
{
    // With m_top 5, row 2 is record 7. The result is null for a row past the last column, and it
    // points into the design's vector, so it must not be kept across a SetColumns call.
    const int index = m_top + row;
    if (row < 0 || index >= m_design.ColumnCount())
        return nullptr;
    return &m_design.Columns()[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- opening

void CSearchConditionDlg::LoadColumns()
{
    std::vector<std::string> names;
    // Columns beyond kMaxColumns are left out of the dialog and so out of the statement.
    const int count = m_driver ? std::min(m_driver->GetColumnCount(), CSearchCondition::kMaxColumns) : 0;
    for (int i = 0; i < count; ++i) {
        std::string name;
        m_driver->GetColumnName(i, name);
        names.push_back(name);
    }
    // The fresh records must exist before LoadDesign, which looks up stored values by their names.
    m_design.SetColumns(names);
    m_design.LoadDesign(m_profile ? *m_profile : platform::CProfileStore::Instance(), m_db_kind);
}

void CSearchConditionDlg::OnInitDialog()
{
    m_initialised = true;
    // Held until the mode checks are set below; otherwise each setChecked would run OnModeChanged
    // and resize the dialog halfway through the setup.
    m_updating = true;
    setWindowTitle(platform::ToQt("検索条件 - " + m_design.Table()));
    // Needed before LoadColumns, since the kind decides whether LIMIT and OFFSET are read.
    m_db_kind = m_driver ? m_driver->GetDbKind() : 0;
    LoadColumns();
    m_design.m_output_mode = m_setting.print;
    m_design.m_order_mode = m_setting.order;
    m_design.m_detail_mode = m_setting.detail;

    if (CSearchCondition::HasLimit(m_db_kind)) {
        m_limit_label->setEnabled(true);
        m_limit->setEnabled(true);
        const std::string offset = m_design.m_offset;
        m_limit->setText(platform::ToQt(m_design.m_limit));
        m_offset->setText(platform::ToQt(offset));
    }
    // Called directly because setText sends no signal when the text stays empty; this way the
    // OFFSET controls get their right state in that case too.
    OnLimitChange();
    m_detail_mode->setEnabled(m_design.m_order_mode);

    const int columns = m_design.ColumnCount();
    // Each unused row takes one row pitch off the height, but at most 150 in all, which keeps room
    // for the controls at the side.
    const int shrink = std::min(150, std::max(0, (kRows - columns) * kRowPitch));
    m_height = kFullHeight - shrink;
    m_rows_shown = std::min(columns, kRows);
    for (int r = m_rows_shown; r < kRows; ++r) {
        const Row& row = m_rows[static_cast<size_t>(r)];
        for (QWidget* w : std::initializer_list<QWidget*>{row.output, row.name, row.condition, row.order, row.kind,
                                                        row.sequence})
            w->hide();
    }
    m_scroll->setVisible(columns > kRows);
    // The highest value puts the last column in the last row: with kRows + 3 columns, m_top runs
    // from 0 to 3. With no more columns than rows the range is just 0.
    m_scroll->setRange(0, std::max(0, columns - kRows));
    m_scroll->setPageStep(kRows);
    m_scroll->setSingleStep(1);
    m_scroll->setValue(0);

    QFontMetrics metrics(font());
    m_name_width = kMinNameWidth;
    // The widest column name sets the width for all rows, and through RequiredWidth the narrowest
    // dialog.
    for (const SearchColumn& c : m_design.Columns())
        m_name_width = std::max(m_name_width, metrics.horizontalAdvance(platform::ToQt(c.name)) + 8);

    m_output_mode->setChecked(m_design.m_output_mode);
    m_order_mode->setChecked(m_design.m_order_mode);
    m_detail_mode->setChecked(m_design.m_detail_mode);
    m_updating = false;

    // The position lists need their entries before ShowRows can select one of them.
    FillSequenceCombos();
    ShowRows();
    UpdateOrderDetailControls();
    // Equal minimum and maximum fix the height, so the user can change only the width.
    setMinimumHeight(m_height);
    setMaximumHeight(m_height);
    resize(std::max(m_setting.width, RequiredWidth()), m_height);
    RecalcLayout();
}

// ---------------------------------------------------------------- rows

void CSearchConditionDlg::ShowRows()
{
    // The former value is put back at the end rather than false, so a call made while an outer
    // update is running does not end that update's protection.
    const bool was = m_updating;
    m_updating = true;
    for (int r = 0; r < m_rows_shown; ++r) {
        const SearchColumn* c = Record(r);
        if (!c)
            continue;
        Row& row = m_rows[static_cast<size_t>(r)];
        row.output->setChecked(c->output);
        row.name->setText(platform::ToQt(c->name));
        const QString condition = platform::ToQt(c->condition);
        // Setting a text moves the cursor to the end and clears the undo history, so an edit that
        // already shows the right text is left alone.
        if (row.condition->text() != condition)
            row.condition->setText(condition);
        row.order->setChecked(c->order);
        row.kind->setCurrentIndex(c->descending ? 1 : 0);
        // List entry n + 1 stands for position n: position 1 shows "2". Index -1 leaves the list
        // blank for a column that is not ordered.
        row.sequence->setCurrentIndex(c->order ? c->sequence : -1);
    }
    m_updating = was;
    UpdateOrderDetailControls();
}

void CSearchConditionDlg::FillSequenceCombos()
{
    const bool was = m_updating;
    m_updating = true;
    const int ordered = m_design.OrderedCount();
    for (Row& row : m_rows) {
        // Clearing loses the selection, so ShowRows has to follow each refill. The lists offer 1
        // to the number of ordered columns and must be refilled whenever that number changes.
        row.sequence->clear();
        for (int n = 1; n <= ordered; ++n)
            row.sequence->addItem(QString::number(n));
    }
    m_updating = was;
}

void CSearchConditionDlg::UpdateOrderDetailControls()
{
    const bool detail = m_design.m_order_mode && m_design.m_detail_mode;
    for (int r = 0; r < m_rows_shown; ++r) {
        const SearchColumn* c = Record(r);
        Row& row = m_rows[static_cast<size_t>(r)];
        row.output->setVisible(m_design.m_output_mode);
        row.order->setVisible(m_design.m_order_mode);
        // Direction and position appear only in rows whose column is ordered, so this has to run
        // again after scrolling as well as after a change of order or mode.
        row.kind->setVisible(detail && c && c->order);
        row.sequence->setVisible(detail && c && c->order);
    }
    m_output_button->setVisible(m_design.m_output_mode);
    m_order_button->setVisible(m_design.m_order_mode);
    m_kind_heading->setVisible(detail);
    m_sequence_heading->setVisible(detail);
}

void CSearchConditionDlg::OnOutputRow(int row)
{
    if (m_updating)
        return;
    if (SearchColumn* c = Record(row))
        c->output = m_rows[static_cast<size_t>(row)].output->isChecked();
}

void CSearchConditionDlg::OnConditionRow(int row)
{
    if (m_updating)
        return;
    if (SearchColumn* c = Record(row))
        c->condition = platform::FromQt(m_rows[static_cast<size_t>(row)].condition->text());
}

void CSearchConditionDlg::OnKindRow(int row)
{
    if (m_updating)
        return;
    if (SearchColumn* c = Record(row))
        c->descending = m_rows[static_cast<size_t>(row)].kind->currentIndex() == 1 ? 1 : 0;
}

void CSearchConditionDlg::OnOrderRow(int row)
{
    if (m_updating || !Record(row))
        return;
    // The design changes first, then the lists are refilled to the new count, then the rows are
    // shown. All rows need it, since one column joining or leaving can shift the positions of
    // others.
    m_design.SetOrder(m_top + row, m_rows[static_cast<size_t>(row)].order->isChecked());
    FillSequenceCombos();
    ShowRows();
}

void CSearchConditionDlg::OnSequenceRow(int row)
{
    if (m_updating || !Record(row))
        return;
    const int position = m_rows[static_cast<size_t>(row)].sequence->currentIndex();
    if (position >= 0)
        m_design.MoveSequence(m_top + row, position);
    // The columns in between have moved too, so every visible row is refreshed and not just this
    // one.
    ShowRows();
}

// ---------------------------------------------------------------- modes and layout

void CSearchConditionDlg::OnModeChanged(QCheckBox* which)
{
    if (m_updating)
        return;
    const bool on = which->isChecked();
    int delta = 0;
    if (which == m_output_mode) {
        m_design.m_output_mode = on;
        delta = kOutputWidth;
    } else if (which == m_order_mode) {
        m_design.m_order_mode = on;
        // The order column brings the kind and position lists with it when detail is already on:
        // 57 + 120 = 177. Detail alone takes no room while order mode is off.
        delta = m_design.m_detail_mode ? kOrderWidth + kDetailWidth : kOrderWidth;
        m_detail_mode->setEnabled(on);
    } else {
        m_design.m_detail_mode = on;
        delta = m_design.m_order_mode ? kDetailWidth : 0;
    }
    // The dialog grows or shrinks by the width of the controls that come or go, so the condition
    // edits keep about their width.
    SetModeWidth(on ? delta : -delta);
}

void CSearchConditionDlg::SetModeWidth(int delta)
{
    // Painting is held back so that the changes of visibility, size and position appear in one
    // step.
    setUpdatesEnabled(false);
    UpdateOrderDetailControls();
    resize(std::max(width() + delta, RequiredWidth()), m_height);
    RecalcLayout();
    setUpdatesEnabled(true);
    update();
}

int CSearchConditionDlg::RequiredWidth() const
{
    // The sum must match the gaps in RecalcLayout. With every mode on and the minimum name width
    // it is 206 for output, name and condition, 177 for the order part and 142 for the scroll bar
    // and side column, 525 in all; with the modes off it is 298.
    int w = kMargin + (m_design.m_output_mode ? kOutputWidth : 0) + m_name_width + 4 + kMinConditionWidth + 4;
    if (m_design.m_order_mode)
        w += kOrderWidth + (m_design.m_detail_mode ? kDetailWidth : 0);
    return w + kScrollWidth + kMargin + kSideWidth + kMargin;
}

void CSearchConditionDlg::RecalcLayout()
{
    // This resize can lead back here through resizeEvent, but the width then meets the
    // requirement, so the nested call does not resize again.
    if (width() < RequiredWidth())
        resize(RequiredWidth(), m_height);
    const bool detail = m_design.m_order_mode && m_design.m_detail_mode;
    // Side column, scroll bar and order controls are placed from the right edge, output and name
    // from the left; the condition edit takes what remains between them.
    const int sideX = width() - kMargin - kSideWidth;
    const int scrollX = sideX - kMargin - kScrollWidth;
    int right = scrollX - 4; // the controls of a row end here
    int x = kMargin;

    const int outputX = x;
    if (m_design.m_output_mode)
        x += kOutputWidth;
    const int nameX = x;
    x += m_name_width + 4;
    const int sequenceX = detail ? right - kSequenceWidth : right;
    const int kindX = detail ? sequenceX - 6 - kKindWidth : right;
    const int orderX = (detail ? kindX - 4 : right) - (m_design.m_order_mode ? kOrderWidth : 0);
    const int conditionX = x;
    // At width 625 with every mode on and a name width of 70, orderX is 302 and conditionX 132,
    // which leaves 302 - 4 - 132 = 166. At the required 525 the remainder is 66 and the minimum of
    // 70 applies.
    const int conditionWidth = std::max(kMinConditionWidth, orderX - 4 - conditionX);

    m_output_button->setGeometry(outputX, 4, kOutputWidth - 4, kButtonHeight);
    m_name_heading->setGeometry(nameX, 4, m_name_width, kButtonHeight);
    m_condition_button->setGeometry(conditionX, 4, std::min(conditionWidth, 90), kButtonHeight);
    m_order_button->setGeometry(orderX, 4, kOrderWidth - 4, kButtonHeight);
    m_kind_heading->setGeometry(kindX, 4, kKindWidth, kButtonHeight);
    m_sequence_heading->setGeometry(sequenceX, 4, kSequenceWidth, kButtonHeight);
    for (int r = 0; r < kRows; ++r) {
        const Row& row = m_rows[static_cast<size_t>(r)];
        const int y = kTopRow + r * kRowPitch;
        row.output->setGeometry(outputX + 16, y, kOutputWidth - 16, kRowHeight);
        row.name->setGeometry(nameX, y, m_name_width, kRowHeight);
        row.condition->setGeometry(conditionX, y, conditionWidth, kRowHeight);
        row.order->setGeometry(orderX + 20, y, kOrderWidth - 20, kRowHeight);
        row.kind->setGeometry(kindX, y, kKindWidth, kRowHeight);
        row.sequence->setGeometry(sequenceX, y, kSequenceWidth, kRowHeight);
    }
    m_scroll->setGeometry(scrollX, kTopRow, kScrollWidth, std::min(kScrollHeight, m_height - kTopRow - kMargin));

    m_output_mode->setGeometry(sideX, 4, kSideWidth, kButtonHeight);
    m_order_mode->setGeometry(sideX, 26, kSideWidth, kButtonHeight);
    m_detail_mode->setGeometry(sideX, 48, kSideWidth, kButtonHeight);
    // The side column is stacked up from the bottom: four buttons of 24 each, and above them two
    // blocks of 40 for LIMIT and OFFSET. A smaller height thus moves them closer to the mode
    // checks.
    const int buttonsY = m_height - kMargin - 4 * (kButtonHeight + 4);
    int y = buttonsY - 2 * (16 + kButtonHeight + 4) - 4;
    for (auto [label, edit] : {std::pair{m_limit_label, m_limit}, std::pair{m_offset_label, m_offset}}) {
        label->setGeometry(sideX, y, kButtonWidth, 16);
        edit->setGeometry(sideX, y + 16, kButtonWidth, kButtonHeight);
        y += 16 + kButtonHeight + 4;
    }
    y = buttonsY;
    for (QPushButton* button : {m_ok, m_clear, m_help, m_cancel}) {
        button->setGeometry(sideX, y, kButtonWidth, kButtonHeight);
        y += kButtonHeight + 4;
    }
}

void CSearchConditionDlg::OnLimitChange()
{
    // OFFSET only means something after a LIMIT.
    m_design.m_limit = platform::FromQt(m_limit->text());
    // Emptying LIMIT disables OFFSET but keeps its text, so typing a new limit brings the old
    // offset back. OnOK drops the text if the edit is still disabled.
    const bool limit = m_limit->isEnabled() && !m_limit->text().isEmpty();
    m_offset_label->setEnabled(limit);
    m_offset->setEnabled(limit);
}

// ---------------------------------------------------------------- commands

void CSearchConditionDlg::OnMenuCommand(int id)
{
    switch (id) {
    case CMenuResources::ID_DESIGN_OUTPUT_ALL: m_design.SetAllOutput(true); break;
    case CMenuResources::ID_DESIGN_OUTPUT_NONE: m_design.SetAllOutput(false); break;
    case CMenuResources::ID_DESIGN_CLEAR_CONDITIONS: m_design.ClearConditions(); break;
    case CMenuResources::ID_DESIGN_ORDER_ALL: m_design.OrderAll(); break;
    case CMenuResources::ID_DESIGN_ORDER_NONE: m_design.OrderNone(); break;
    default: return;
    }
    // The order commands change the number of ordered columns, so the lists are refilled before
    // the rows are shown. The commands act on all columns, including those scrolled out of view.
    FillSequenceCombos();
    ShowRows();
    if (id == CMenuResources::ID_DESIGN_CLEAR_CONDITIONS)
        m_rows[0].condition->setFocus();
}

void CSearchConditionDlg::OnClearAll()
{
    m_design.ClearAll();
    // The edits are separate from the design and have to be cleared as well; their signals also
    // disable OFFSET again. The mode checks stay as they are.
    m_limit->clear();
    m_offset->clear();
    FillSequenceCombos();
    ShowRows();
}

void CSearchConditionDlg::OnOK()
{
    // Tested before anything is built or stored, so the dialog stays open with the user's input
    // intact.
    if (!m_design.HasOutput()) {
        platform::ShowMessageBox(platform::BoxKind::Information,
                                 "出力する列が選択されていません。1つ以上のフィールドを選択して下さい。");
        return;
    }
    m_design.m_limit = m_limit->isEnabled() ? platform::FromQt(m_limit->text()) : std::string();
    // A disabled edit counts as empty, so an offset left over from a removed limit gets neither
    // into the statement nor into the profile.
    m_design.m_offset = m_offset->isEnabled() ? platform::FromQt(m_offset->text()) : std::string();
    auto quote = [this](const std::string& name) {
        std::string out;
        m_driver->QuoteName(name.c_str(), out);
        return out;
    };
    auto literal = [this](int col, const std::string& value) {
        std::string out;
        m_driver->FormatLiteral(col, value.c_str(), out);
        return out;
    };
    m_sql = m_design.BuildSql(m_db_kind, quote, literal, &m_all_columns);

    platform::CProfileStore& profile = m_profile ? *m_profile : platform::CProfileStore::Instance();
    m_design.SaveDesign(profile, m_db_kind);
    // A failed save is only reported: the statement is already built, so the dialog still closes
    // as accepted and the search can go on.
    if (!profile.Save())
        platform::ShowMessageBox(platform::BoxKind::Error, "検索条件を設定ファイルに保存できませんでした。\n" +
                                                               profile.Path() + "\n" + std::strerror(errno));
    CExplorerHost::DesignSetting setting;
    setting.print = m_design.m_output_mode;
    setting.order = m_design.m_order_mode;
    setting.detail = m_design.m_detail_mode;
    // The width is stored together with the modes, because the next opening uses both;
    // RequiredWidth still sets the lower bound there.
    setting.width = width();
    CExplorerHost::Get().SetDesignSetting(setting);
    accept();
}

void CSearchConditionDlg::OnHelp()
{
    std::string error;
    if (!platform::OpenHelpPage("qel.hlp", "検索条件入力画面", &error))
        platform::ShowMessageBox(platform::BoxKind::Warning, "ﾍﾙﾌﾟﾌｧｲﾙを開けません。\r\n" + error);
}

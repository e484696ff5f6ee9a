/*
 * Shows one database object in a dock: a caption and a tab bar over a set of controls that share
 * the same area. SetTabs picks the tabs from the kind's layout, and OnTabSelChange shows the
 * controls of the current page and hides the others. A caller clears the old content with
 * BeginObject and then hands over properties, field rows, source, indexes and sub-lists through
 * the setters. Index records and sub-list cells are kept in members, and are copied into controls
 * when an index or a sub-list tab is chosen. Double-clicks in the grids send text to the active
 * view.
 */
#include "explorers/propertybar.h"

#include "controls/copyalllistbox.h"
#include "controls/copytextcombobox.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "drivers/dbpropertylist.h"
#include "explorers/explorerhost.h"
#include "platform/sjistext.h"
#include "util/objkinds.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabBar>

namespace {

enum : unsigned {
    ID_FIELD_GRID = 9999,
    ID_PROPERTY_GRID = 9998,
    ID_TAB = 9997,
    ID_SOURCE_EDIT = 9996,
    ID_INDEX_COMBO = 9995,
    ID_MEMBER_LIST = 9994,
    ID_STATISTICS_GRID = 9993,
};

constexpr unsigned kGridStyle = GRID_STYLE_CHILD | GRID_STYLE_VISIBLE | GRID_STYLE_BORDER | GRID_STYLE_TABSTOP;
constexpr int kLabelColumnWidth = 100;
constexpr int kValueColumnWidth = 150;
constexpr int kEmptyRows = 5;

// The sub-list captions of the Oracle user, role and resource plan layouts.
const std::vector<const char*>& SubListTabs(int layout)
{
    // The position of a caption is also the sub-list's number in SetSubListColumnCount,
    // AddSubListCell and ShowSubList, so reordering captions moves them away from their data. The
    // longest list has five entries, and SUBLIST_COUNT must cover it, because ShowSubList ignores
    // higher numbers.
    static const std::vector<const char*> user = {"ﾛｰﾙ", "ｼｽﾃﾑ権限", "ｵﾌﾞｼﾞｪｸﾄ権限", "ﾘｿｰｽ消費ｸﾞﾙｰﾌﾟ", "割当権限"};
    static const std::vector<const char*> role = {"ﾛｰﾙ", "ｼｽﾃﾑ権限", "ｵﾌﾞｼﾞｪｸﾄ権限", "ﾘｿｰｽ消費ｸﾞﾙｰﾌﾟ"};
    static const std::vector<const char*> plan = {"配分", "並列処理"};
    static const std::vector<const char*> none;
    switch (layout) {
    case DEFLAYOUT_ORACLE_USER: return user;
    case DEFLAYOUT_ROLE: return role;
    case DEFLAYOUT_RESOURCE_PLAN: return plan;
    default: return none;
    }
}

bool KindHasStatistics(int kind)
{
    return kind == OBJKIND_TABLE || kind == OBJKIND_INDEX || kind == OBJKIND_SEQUENCE || kind == OBJKIND_DATABASE;
}

QLabel* NewLabel(QWidget* parent, const char* text)
{
    auto* label = new QLabel(platform::ToQt(text), parent);
    // Labels start hidden; OnTabSelChange shows those that belong to the current page.
    label->hide();
    return label;
}

} // namespace

CPropertyBar::CPropertyBar(QWidget* parent)
    : QDockWidget(platform::ToQt("ﾌﾟﾛﾊﾟﾃｨ"), parent)
{
    // QMainWindow::saveState and restoreState recognise a dock by its object name, so a stored
    // window layout depends on this string.
    setObjectName(QStringLiteral("PropertyBar"));
    m_client = new QWidget(this);
    setWidget(m_client);
    // The controls must exist before SetTabs, which lays them out and shows or hides them.
    CreateControls();
    SetTabs(-1);
}

CPropertyBar::~CPropertyBar() = default;

void CPropertyBar::InsertTextIntoActiveView(const std::string& text)
{
    CExplorerHost::Get().InsertTextIntoActiveView(text);
}

// ---------------------------------------------------------------- creation

CGridCtrl* CPropertyBar::CreateLabelValueGrid(unsigned id)
{
    auto* grid = new CGridCtrl(kEmptyRows, 2, 0, 0);
    grid->Create(QRect(0, 0, 100, 100), m_client, id, kGridStyle);
    grid->SetEditable(false);
    grid->SetGridBkColor(GridRgb(255, 255, 255));
    grid->SetAutoSizeMaxWidth(1000);
    // No horizontal bar is needed because FitLabelValueColumns keeps both columns within the
    // width.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ResetLabelValueGrid(grid);
    return grid;
}

void CPropertyBar::CreateControls()
{
    m_icon = new QLabel(m_client);
    m_caption = new QLabel(platform::ToQt("---"), m_client);
    m_tab = new QTabBar(m_client);
    m_tab->setObjectName(QStringLiteral("PropertyTabs"));
    m_tab->setExpanding(false);
    // The handler touches controls created further down. That works because a tab bar emits no
    // change while it has no tabs, and the first tab is added by SetTabs after this method has
    // finished.
    connect(m_tab, &QTabBar::currentChanged, this, [this] { OnTabSelChange(); });

    m_field_grid = new CGridCtrl(5, 4, 1, 0);
    m_field_grid->Create(QRect(0, 0, 100, 100), m_client, ID_FIELD_GRID, kGridStyle);
    m_field_grid->SetEditable(false);
    const char* headings[] = {"ﾌｨｰﾙﾄﾞ名", "型", "長さ", "NOT NULL"};
    for (int c = 0; c < 4; ++c)
        m_field_grid->SetCellText(0, c, headings[c]);
    m_property_grid = CreateLabelValueGrid(ID_PROPERTY_GRID);
    m_statistics_grid = CreateLabelValueGrid(ID_STATISTICS_GRID);
    for (CGridCtrl* grid : {m_field_grid, m_property_grid, m_statistics_grid})
        grid->SetNotifyHandler([this](const GRIDNOTIFY& n) { return OnNotify(n); });

    m_source_edit = new QPlainTextEdit(m_client);
    m_source_edit->setReadOnly(true);
    m_source_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_index_combo = new CCopyTextComboBox(m_client);
    connect(m_index_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnIndexSelChange(i); });
    m_member_list = new CCopyAllListBox(m_client);

    m_index_label = NewLabel(m_client, "ｲﾝﾃﾞｯｸｽ名");
    m_primary_label = NewLabel(m_client, "ﾌﾟﾗｲﾏﾘｷｰ：");
    m_unique_label = NewLabel(m_client, "ﾕﾆｰｸｷｰ：");
    m_primary_value = NewLabel(m_client, "true");
    m_unique_value = NewLabel(m_client, "true");
    m_fields_label = NewLabel(m_client, "対象ﾌｨｰﾙﾄﾞ");
    m_source_label = NewLabel(m_client, "ｿｰｽｺｰﾄﾞ");

    // The event filter lets eventFilter see the keys meant for these controls. Everything is
    // hidden until a page is chosen; the tab bar is in the list for its filter and is shown again
    // afterwards.
    for (QWidget* w : std::initializer_list<QWidget*>{m_field_grid, m_property_grid, m_statistics_grid, m_source_edit,
                                                      m_index_combo, m_member_list, m_tab}) {
        w->installEventFilter(this);
        w->hide();
    }
    m_tab->show();
}

// ---------------------------------------------------------------- tabs and pages

void CPropertyBar::Reset()
{
    ResetLabelValueGrid(m_property_grid);
    ResetLabelValueGrid(m_statistics_grid);
    m_icon->clear();
    m_caption->setText(QStringLiteral("--"));
    SetTabs(-1);
    SelectTab(0);
}

void CPropertyBar::ResetLabelValueGrid(CGridCtrl* grid)
{
    // Going through zero rows drops the old cells, so the kEmptyRows rows that follow come back
    // blank.
    grid->SetRowCount(0);
    grid->SetColumnCount(2);
    grid->SetRowCount(kEmptyRows);
    grid->SetColumnWidth(0, kLabelColumnWidth);
    grid->SetColumnWidth(1, kValueColumnWidth);
    grid->ResetScrollBars();
    grid->viewport()->update();
}

void CPropertyBar::SetFieldGridColumns()
{
    // Without a driver only the three basic headings appear. The optional ones shift those after
    // them: a driver with length and comment but no default or key gives five columns, name, type,
    // length, NOT NULL and comment. Rows passed to SetFieldRows must hold their cells in this same
    // order.
    CDbDriver* driver = CExplorerHost::Get().CompanionDriver();
    std::vector<const char*> headings = {"ﾌｨｰﾙﾄﾞ名", "型"};
    if (driver && driver->HasColumnLength())
        headings.push_back("長さ");
    headings.push_back("NOT NULL");
    if (driver && driver->HasColumnDefault())
        headings.push_back("ﾃﾞﾌｫﾙﾄ値");
    if (driver && driver->HasColumnKey())
        headings.push_back("ｷｰ");
    if (driver && driver->HasColumnComment())
        headings.push_back("ｺﾒﾝﾄ");
    m_field_grid->SetRowCount(1);
    m_field_grid->SetFixedRowCount(1);
    m_field_grid->SetColumnCount(static_cast<int>(headings.size()));
    for (size_t c = 0; c < headings.size(); ++c)
        m_field_grid->SetCellText(0, static_cast<int>(c), headings[c]);
    m_field_grid->AutoSizeColumns();
    m_field_grid->viewport()->update();
}

void CPropertyBar::AddTab(const std::string& text, int page)
{
    const int index = m_tab->addTab(platform::ToQt(text));
    // The page is stored with the tab because a tab's position depends on the layout: the
    // statistics tab is number 3 after field and index tabs, but number 1 when only the property
    // tab precedes it.
    m_tab->setTabData(index, page);
}

void CPropertyBar::SetTabs(int kind)
{
    // m_kind and m_layout are set first, since RecalcLayout and OnTabSelChange at the end of this
    // method work from m_layout.
    m_kind = kind;
    m_layout = m_util.GetDefinitionKind(kind);
    // Removing and adding tabs changes the current index several times. Blocking the signals keeps
    // OnTabSelChange from running on a half-built tab bar; it is called once by hand when the tabs
    // are complete.
    const QSignalBlocker block(m_tab);
    while (m_tab->count() > 0)
        m_tab->removeTab(0);
    AddTab("ﾌﾟﾛﾊﾟﾃｨ", PAGE_PROPERTY);
    switch (m_layout) {
    case DEFLAYOUT_FIELDS_INDEXES: AddTab("ﾌｨｰﾙﾄﾞ", PAGE_FIELD); AddTab("ｲﾝﾃﾞｯｸｽ", PAGE_INDEX); break;
    case DEFLAYOUT_FIELDS_SOURCE: AddTab("ﾌｨｰﾙﾄﾞ", PAGE_FIELD); AddTab("ｿｰｽ", PAGE_SOURCE); break;
    case DEFLAYOUT_FIELDS: AddTab("ﾌｨｰﾙﾄﾞ", PAGE_FIELD); break;
    case DEFLAYOUT_SOURCE: case DEFLAYOUT_MEMBERS_SOURCE: AddTab("ｿｰｽ", PAGE_SOURCE); break;
    case DEFLAYOUT_MEMBERS: {
        std::string caption;
        m_util.GetMemberListCaption(kind, caption);
        AddTab(caption, PAGE_MEMBER);
        break;
    }
    default: {
        const auto& subs = SubListTabs(m_layout);
        // Sub-list j gets page PAGE_SUBLIST + j, and OnTabSelChange recognises sub-lists by page
        // >= PAGE_SUBLIST. The other page values must therefore stay below PAGE_SUBLIST.
        for (size_t j = 0; j < subs.size(); ++j)
            AddTab(subs[j], PAGE_SUBLIST + static_cast<int>(j));
        break;
    }
    }
    CDbDriver* driver = CExplorerHost::Get().CompanionDriver();
    // The statistics tab needs a PostgreSQL connection whose driver offers statistics, besides a
    // suitable kind.
    if (driver && driver->GetDbKind() == DBKIND_POSTGRESQL && driver->HasStatistics() && KindHasStatistics(kind))
        AddTab("統計情報", PAGE_STATISTICS);
    m_tab->setCurrentIndex(0);
    m_tab->update();
    RecalcLayout();
    OnTabSelChange();
}

int CPropertyBar::SubListCount() const { return static_cast<int>(SubListTabs(m_layout).size()); }

std::vector<std::string> CPropertyBar::TabTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < m_tab->count(); ++i)
        texts.push_back(platform::FromQt(m_tab->tabText(i)));
    return texts;
}

int CPropertyBar::CurrentTab() const { return m_tab->currentIndex(); }

void CPropertyBar::SelectTab(int index)
{
    if (index >= 0 && index < m_tab->count())
        m_tab->setCurrentIndex(index); // emits the change when it is one
    // Choosing the tab that is already current emits no signal, so the page is refreshed
    // explicitly. This matters for a sub-list whose cells were added after its tab was last shown.
    OnTabSelChange();
}

int CPropertyBar::TabPage(int index) const
{
    return (index >= 0 && index < m_tab->count()) ? m_tab->tabData(index).toInt() : -1;
}

void CPropertyBar::ShowCurrentPage() { OnTabSelChange(); }

void CPropertyBar::OnTabSelChange()
{
    const int page = TabPage(m_tab->currentIndex());
    const bool index = page == PAGE_INDEX;
    const bool source = page == PAGE_SOURCE;
    // The member list serves three cases: the fields of an index, the members of a member layout,
    // and the upper half of the source page when the layout has both members and source.
    const bool members = index || page == PAGE_MEMBER || (source && m_layout == DEFLAYOUT_MEMBERS_SOURCE);
    m_property_grid->setVisible(page == PAGE_PROPERTY);
    // Fields and sub-lists share one grid, which ShowSubList refills completely. SetTabs never
    // gives an object both a field tab and sub-list tabs, so the two do not overwrite each other
    // within one object.
    m_field_grid->setVisible(page == PAGE_FIELD || page >= PAGE_SUBLIST);
    m_statistics_grid->setVisible(page == PAGE_STATISTICS);
    m_source_edit->setVisible(source);
    m_member_list->setVisible(members);
    m_fields_label->setVisible(index || (source && m_layout == DEFLAYOUT_MEMBERS_SOURCE));
    m_source_label->setVisible(source && m_layout == DEFLAYOUT_MEMBERS_SOURCE);
    for (QWidget* w : std::initializer_list<QWidget*>{m_index_combo, m_index_label, m_primary_label, m_unique_label,
                                                      m_primary_value, m_unique_value})
        w->setVisible(index);
    if (page >= PAGE_SUBLIST)
        ShowSubList(page - PAGE_SUBLIST);
    RecalcLayout();
}

// ---------------------------------------------------------------- layout

void CPropertyBar::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    RecalcLayout();
}

void CPropertyBar::RecalcLayout()
{
    const int t = 0; // the dock's title bar is outside the client widget
    const int w = m_client->width();
    const int b = m_client->height() - 10;
    m_icon->setGeometry(2, t + 4, 16, 16);
    m_caption->setGeometry(22, t + 4, std::max(0, w - 28), 16);
    m_tab->setGeometry(2, t + 21, std::max(0, w - 8), 24);
    // The common page area below the tabs. With a client of 300 by 400, b is 390 and the area
    // starts at (7, 46) and measures 282 by 344. The max calls keep sizes from going negative in a
    // very small pane.
    const QRect area(7, t + 46, std::max(0, w - 18), std::max(0, b - (t + 46)));
    for (QWidget* grid : std::initializer_list<QWidget*>{m_field_grid, m_property_grid, m_statistics_grid})
        grid->setGeometry(area);
    m_index_label->setGeometry(10, t + 51, 64, 20);
    m_index_combo->setGeometry(75, t + 51, std::max(0, w - 90), 22);
    m_primary_label->setGeometry(10, t + 76, 64, 16);
    m_primary_value->setGeometry(75, t + 76, 34, 16);
    m_unique_label->setGeometry(110, t + 76, 60, 16);
    m_unique_value->setGeometry(170, t + 76, 40, 16);
    if (m_layout == DEFLAYOUT_MEMBERS) {
        m_member_list->setGeometry(area);
        m_source_edit->setGeometry(area);
    } else if (m_layout == DEFLAYOUT_MEMBERS_SOURCE) {
        // For an area 344 high at top 46, half is 172: the list runs from 64 to 216, the source
        // label starts at 218 and the source text runs from 236 to 390, the bottom of the area.
        const int half = area.height() / 2;
        m_fields_label->setGeometry(10, area.top(), area.width(), 16);
        m_member_list->setGeometry(10, area.top() + 18, area.width() - 3, std::max(0, half - 20));
        m_source_label->setGeometry(10, area.top() + half, area.width(), 16);
        m_source_edit->setGeometry(10, area.top() + half + 18, area.width() - 3, std::max(0, half - 18));
    } else {
        // In the other layouts the member list belongs to the index page, so it starts below the
        // combo and the two key lines.
        m_fields_label->setGeometry(10, t + 98, 100, 16);
        m_member_list->setGeometry(10, t + 116, std::max(0, w - 24), std::max(0, b - (t + 116)));
        m_source_edit->setGeometry(area);
    }
    // Labels may take up to half the width in the property grid and up to three quarters in the
    // statistics grid.
    FitLabelValueColumns(m_property_grid, 1, 2);
    FitLabelValueColumns(m_statistics_grid, 3, 4);
}

// Column 0 as wide as its texts up to the cap, column 1 the rest, so the pair
// always fits the width and no horizontal scroll bar is needed.
void CPropertyBar::FitLabelValueColumns(CGridCtrl* grid, int capNum, int capDen)
{
    // From the grid's own size: a hidden grid's viewport is not laid out yet.
    int usable = grid->contentsRect().width() - 4;
    // A vertical scroll bar takes its width from the columns, so it is subtracted as soon as the
    // rows are taller than the grid.
    if (grid->GetVirtualHeight() > grid->contentsRect().height())
        usable -= grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    if (usable <= 0 || grid->GetRowCount() == 0)
        return;
    grid->AutoSizeColumn(0);
    // With 300 usable pixels and a cap of 1/2, a label column of 80 leaves 219 for the values,
    // while one of 200 is cut to 150 and leaves 150. Multiplying before dividing keeps the integer
    // result from becoming zero.
    const int cap = usable * capNum / capDen;
    int label = grid->GetColumnWidth(0);
    int value = usable - label - 1;
    if (label > cap) {
        label = cap;
        value = usable - cap;
    }
    grid->SetColumnWidth(0, label);
    // In a tiny pane the remainder can be 0, and the value column still keeps one pixel.
    grid->SetColumnWidth(1, std::max(1, value));
    grid->ResetScrollBars();
}

// ---------------------------------------------------------------- filling

void CPropertyBar::BeginObject(const std::string& caption, const QIcon& icon)
{
    // Only content is cleared here. The tabs and the field grid's headings stay as they are;
    // SetTabs and SetFieldGridColumns change those.
    m_icon->setPixmap(icon.pixmap(16, 16));
    m_caption->setText(platform::ToQt(caption));
    ResetLabelValueGrid(m_property_grid);
    ResetLabelValueGrid(m_statistics_grid);
    // One row is kept because row 0 holds the headings.
    m_field_grid->SetRowCount(1);
    m_field_grid->viewport()->update();
    m_source_edit->clear();
    ClearMemberList();
    {
        const QSignalBlocker block(m_index_combo);
        m_index_combo->clear();
    }
    DestroyIndexArray();
    ClearSubLists();
    m_primary_value->clear();
    m_unique_value->clear();
}

void CPropertyBar::FillLabelValueGrid(CGridCtrl* grid, const CDbPropertyList& list)
{
    // The clamp keeps the row index within the list's MAX_ROWS entries, and turns a negative count
    // into an empty grid.
    const int rows = std::clamp(list.m_count, 0, CDbPropertyList::MAX_ROWS);
    grid->SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        grid->SetCellText(r, 0, list.m_label[r]);
        grid->SetCellText(r, 1, list.m_value[r]);
    }
    // The column widths depend on the label texts and on whether the rows need a scroll bar, so
    // the layout is worked out again after filling.
    RecalcLayout();
    grid->ResetScrollBars();
    grid->viewport()->update();
}

void CPropertyBar::SetProperties(const CDbPropertyList& list) { FillLabelValueGrid(m_property_grid, list); }

void CPropertyBar::SetStatistics(const CDbPropertyList& list) { FillLabelValueGrid(m_statistics_grid, list); }

void CPropertyBar::SetFolderKind(const std::string& kindName)
{
    m_property_grid->SetRowCount(1);
    m_property_grid->SetCellText(0, 0, "ｵﾌﾞｼﾞｪｸﾄﾀｲﾌﾟ");
    m_property_grid->SetCellText(0, 1, kindName);
    SetTabs(-1);
    RecalcLayout();
    m_property_grid->ResetScrollBars();
    // Unlike update, repaint draws at once instead of waiting for the event loop.
    m_property_grid->viewport()->repaint();
}

void CPropertyBar::SetSourceText(const std::string& text) { m_source_edit->setPlainText(platform::ToQt(text)); }

void CPropertyBar::SetFieldRows(const std::vector<std::vector<std::string>>& rows)
{
    m_field_grid->SetRedraw(false);
    // Data row r goes to grid row r + 1 beneath the headings, so three fields make four rows.
    // Drawing is off until the cells and widths are complete.
    m_field_grid->SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            m_field_grid->SetCellText(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c]);
    m_field_grid->AutoSizeColumns();
    m_field_grid->SetRedraw(true, true);
}

void CPropertyBar::ClearSubLists()
{
    for (auto& list : m_sublist_cells)
        for (auto& column : list)
            column.clear();
    // With zero columns a sub-list shows nothing, so SetSubListColumnCount has to be called again
    // for each list that is refilled.
    m_sublist_columns.fill(0);
}

void CPropertyBar::SetSubListColumnCount(int list, int count)
{
    if (list >= 0 && list < SUBLIST_COUNT)
        m_sublist_columns[list] = std::clamp(count, 0, SUBLIST_COLUMNS);
}

void CPropertyBar::AddSubListCell(int list, int column, const std::string& text)
{
    // The cell goes to the end of its column, so call order decides the row. The grid is not
    // touched; ShowCurrentPage or a tab change brings the new cells into view.
    if (list >= 0 && list < SUBLIST_COUNT && column >= 0 && column < SUBLIST_COLUMNS)
        m_sublist_cells[list][column].push_back(text);
}

void CPropertyBar::ShowSubList(int list)
{
    if (list < 0 || list >= SUBLIST_COUNT)
        return;
    const auto& cells = m_sublist_cells[list];
    // Column 0 decides the number of rows. If it has four cells and column 1 has three, the grid
    // has four rows and the last cell of column 1 stays blank; cells beyond column 0's length are
    // not shown.
    const int rows = static_cast<int>(cells[0].size());
    const int cols = m_sublist_columns[list];
    m_field_grid->SetRedraw(false);
    m_field_grid->SetRowCount(0);
    m_field_grid->SetColumnCount(cols);
    m_field_grid->SetRowCount(rows);
    // The first cell of each column acts as its heading, hence the fixed row, unless the list is
    // empty.
    m_field_grid->SetFixedRowCount(rows > 0 ? 1 : 0);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows && r < static_cast<int>(cells[c].size()); ++r)
            m_field_grid->SetCellText(r, c, cells[c][r]);
    m_field_grid->AutoSizeColumns();
    m_field_grid->SetRedraw(true, true);
}

// Only the records go. The combo must be emptied along with them, as BeginObject does, because
// OnIndexSelChange uses the combo position as the index into m_indexes.
void CPropertyBar::DestroyIndexArray() { m_indexes.clear(); }

void CPropertyBar::CreateIndexArray() { m_indexes.clear(); }

void CPropertyBar::AddIndex(const std::string& name, const std::string& columns, const std::string& primary,
                            const std::string& unique)
{
    m_indexes.push_back({name, columns, primary, unique});
    {
        // The first item added to an empty combo makes itself current and would emit a change.
        // With signals blocked, the call below fills the controls once per added index, and the
        // first index stays the one shown.
        const QSignalBlocker block(m_index_combo);
        m_index_combo->addItem(platform::ToQt(name));
        m_index_combo->setCurrentIndex(0);
    }
    OnIndexSelChange(0);
}

void CPropertyBar::OnIndexSelChange(int index)
{
    // A combo that loses its items reports -1, which is ignored here.
    if (index < 0 || index >= static_cast<int>(m_indexes.size()))
        return;
    const IndexRecord& record = m_indexes[static_cast<size_t>(index)];
    FillMemberList(record.columns);
    m_primary_value->setText(platform::ToQt(record.primary));
    m_unique_value->setText(platform::ToQt(record.unique));
}

void CPropertyBar::ClearMemberList() { m_member_list->clear(); }

void CPropertyBar::FillMemberList(const std::string& text)
{
    m_member_list->clear();
    size_t start = 0;
    // Splits at line feeds and skips empty pieces: "a\n\nb\n" gives a and b. The last pass, with
    // start equal to the size, finds an empty piece and ends the loop; an empty text adds nothing.
    // In Shift_JIS a line feed is never the second byte of a character, so no character is cut.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            m_member_list->addItem(platform::ToQt(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
}

std::string CPropertyBar::CaptionText() const { return platform::FromQt(m_caption->text()); }
std::string CPropertyBar::PrimaryText() const { return platform::FromQt(m_primary_value->text()); }
std::string CPropertyBar::UniqueText() const { return platform::FromQt(m_unique_value->text()); }

// ---------------------------------------------------------------- input

std::intptr_t CPropertyBar::OnNotify(const GRIDNOTIFY& notify)
{
    auto* grid = static_cast<CGridCtrl*>(notify.hdr.hwndFrom);
    if (notify.hdr.code == GRIDN_CELLDBLCLK) {
        std::string text = grid->GetCellText(notify.row, notify.col);
        // A field name is inserted with a comma, so that several double-clicks in a row build a
        // column list; cells of the other grids go in unchanged.
        if (grid == m_field_grid)
            text += ",";
        InsertTextIntoActiveView(text);
    } else if (notify.hdr.code == GRIDN_HEADERDBLCLK && grid == m_field_grid && notify.col >= 0) {
        // (Right of the last column the grid reports column -1: nothing to insert.)
        std::string text;
        // Row 0 is the heading and is skipped. A column holding ID and NAME gives "ID,NAME,", with
        // the comma kept after the last one too.
        for (int r = 1; r < grid->GetRowCount(); ++r) {
            text += grid->GetCellText(r, notify.col);
            text += ",";
        }
        InsertTextIntoActiveView(text);
    }
    return 0;
}

// Keys typed in the pane's controls reach them before the frame's shortcuts,
// except Ctrl combinations other than select all, copy, paste and cut.
bool CPropertyBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const int k = key->key();
        // Accepting a ShortcutOverride makes Qt deliver the key to the control as an ordinary key
        // press. Ctrl+C thus copies from the control, while Ctrl+F is not claimed here and can
        // still trigger a shortcut of the frame.
        if (!ctrl || k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_X)
            event->accept();
    }
    return QDockWidget::eventFilter(watched, event);
}

// The property pane: tabs per definition layout, what the property fetch shows for
// the connection, a folder, a table, its indexes and a user's sub-lists, that a
// new selection never shows the previous object's rows, and the texts that double
// clicks insert into the active SQL view.
#include "explorerfixture.h"

#include "controls/copyalllistbox.h"
#include "controls/copytextcombobox.h"
#include "controls/gridctrl.h"
#include "util/objkinds.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

// All columns get the same length and NOT NULL text, so name and type are the parts that tell one
// from another. TableShowsPropertiesFieldsAndIndexes reads the fixed "NOT NULL" back from the
// field grid.
CDbColumnDef Column(const char* name, const char* type)
{
    CDbColumnDef c;
    c.m_name = name;
    c.m_type = type;
    c.m_length = "10";
    c.m_not_null = "NOT NULL";
    return c;
}

// The columns argument is one string with a newline between names. "b\nc\n" means two members, and
// its trailing newline leaves an empty last piece that the member list has to drop. The primary
// and unique flags are texts, since the pane shows them as given.
CDbIndexDef Index(const char* name, const char* columns, const char* primary, const char* unique)
{
    CDbIndexDef i;
    i.m_name = name;
    i.m_columns = columns;
    i.m_primary = primary;
    i.m_unique = unique;
    return i;
}

// Scripts one user and four tables: "emp" has properties, columns and indexes, "empty" has a
// single property, "slow" answers late and "broken" fails. A test that needs other driver data
// changes m_driver before it calls Build().
class PropertyBarTest : public ExplorerFixture {
protected:
    // Build() is left to the tests, so each can still alter kinds, names and objects before the
    // tree reads them.
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        m_driver.m_kinds = {OBJKIND_TABLE, OBJKIND_VIEW, OBJKIND_ORACLE_USER};
        m_driver.m_names[OBJKIND_TABLE] = {"emp", "empty", "slow", "broken"};
        m_driver.m_names[OBJKIND_ORACLE_USER] = {"SCOTT"};
        CFakeObject& emp = m_driver.m_objects["emp"];
        emp.properties = {{"ｵｰﾅｰ", "scott"}, {"行数", "14"}};
        emp.columns = {Column("a", "int"), Column("b", "text"), Column("c", "date")};
        // The two indexes differ in members and in both flags, so moving from one to the other
        // must change every text of the index tab that the tests read.
        emp.indexes = {Index("emp_pk", "a", "true", "true"), Index("emp_bc", "b\nc\n", "false", "false")};
        // With no columns or indexes of its own, any field row or index name seen while "empty" is
        // selected must come from an earlier object.
        m_driver.m_objects["empty"].properties = {{"ｵｰﾅｰ", "other"}};
        CFakeObject& slow = m_driver.m_objects["slow"];
        slow.properties = {{"ｵｰﾅｰ", "slow"}};
        // The delay leaves time for a second selection to arrive while this fetch is still
        // running.
        slow.properties_delay_ms = 200;
        CFakeObject& broken = m_driver.m_objects["broken"];
        broken.fail_properties = true;
    }
};

// Calls SetTabs directly, without Build() or a selection, so the tabs depend on nothing but the
// kind and the driver's settings. The rows also pin the order of the tabs, since whole lists are
// compared.
TEST_F(PropertyBarTest, TabsFollowTheDefinitionLayout)
{
    const std::string P = "ﾌﾟﾛﾊﾟﾃｨ", F = "ﾌｨｰﾙﾄﾞ", I = "ｲﾝﾃﾞｯｸｽ", S = "ｿｰｽ", ST = "統計情報";
    struct Case {
        const char* what;
        int kind;
        int db;
        // The statistics tab needs both this flag and PostgreSQL: the last case sets the flag on
        // MySQL and still expects the three plain table tabs.
        bool statistics;
        bool source; // view and index source flags of the driver
        std::vector<std::string> tabs;
    };
    // The number opening a label is the layout it exercises. One kind can lead to two layouts
    // depending on the source flag: a view gives 2 with source and 3 without, an index gives 6
    // with source and 5 without. Kind -1 means that no object kind applies, which is also what
    // GetKind() returns for the connection.
    const Case cases[] = {
        {"none", -1, DBKIND_ORACLE, false, false, {P}},
        {"0 sequence", OBJKIND_SEQUENCE, DBKIND_ORACLE, false, false, {P}},
        {"1 table", OBJKIND_TABLE, DBKIND_ORACLE, false, false, {P, F, I}},
        {"2 view with source", OBJKIND_VIEW, DBKIND_ORACLE, false, true, {P, F, S}},
        {"3 view", OBJKIND_VIEW, DBKIND_ORACLE, false, false, {P, F}},
        {"4 package", OBJKIND_PACKAGE, DBKIND_ORACLE, false, false, {P, S}},
        {"5 index", OBJKIND_INDEX, DBKIND_ORACLE, false, false, {P, "対象ﾌｨｰﾙﾄﾞ"}},
        {"5 tablespace", OBJKIND_TABLESPACE, DBKIND_ORACLE, false, false, {P, "ﾃﾞｰﾀﾌｧｲﾙ"}},
        {"6 index with source", OBJKIND_INDEX, DBKIND_ORACLE, false, true, {P, S}},
        {"7 user", OBJKIND_ORACLE_USER, DBKIND_ORACLE, false, false,
         {P, "ﾛｰﾙ", "ｼｽﾃﾑ権限", "ｵﾌﾞｼﾞｪｸﾄ権限", "ﾘｿｰｽ消費ｸﾞﾙｰﾌﾟ", "割当権限"}},
        {"8 role", OBJKIND_ROLE, DBKIND_ORACLE, false, false, {P, "ﾛｰﾙ", "ｼｽﾃﾑ権限", "ｵﾌﾞｼﾞｪｸﾄ権限", "ﾘｿｰｽ消費ｸﾞﾙｰﾌﾟ"}},
        {"9 resource plan", OBJKIND_RESOURCE_PLAN, DBKIND_ORACLE, false, false, {P, "配分", "並列処理"}},
        {"pg table", OBJKIND_TABLE, DBKIND_POSTGRESQL, true, false, {P, F, I, ST}},
        {"pg sequence", OBJKIND_SEQUENCE, DBKIND_POSTGRESQL, true, false, {P, ST}},
        {"pg index", OBJKIND_INDEX, DBKIND_POSTGRESQL, true, true, {P, S, ST}},
        {"pg database", OBJKIND_DATABASE, DBKIND_POSTGRESQL, true, false, {P, ST}},
        {"pg view", OBJKIND_VIEW, DBKIND_POSTGRESQL, true, true, {P, F, S}},
        {"pg without statistics", OBJKIND_TABLE, DBKIND_POSTGRESQL, false, false, {P, F, I}},
        {"statistics only on pg", OBJKIND_TABLE, DBKIND_MYSQL, true, false, {P, F, I}},
    };
    // The same pane runs through all the cases, so SetTabs has to replace the previous tabs; tabs
    // that were merely added would fail from the second case on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_driver.m_db_kind = c.db;
        m_driver.m_statistics = c.statistics;
        // One value can drive both flags because a case has a single kind, and the flag for the
        // other kind does not matter to it.
        m_driver.m_view_source = m_driver.m_index_source = c.source;
        m_bar->SetTabs(c.kind);
        EXPECT_EQ(m_bar->TabTexts(), c.tabs);
        // Rebuilding the tabs also goes back to the first one, with the property grid in view.
        EXPECT_EQ(m_bar->CurrentTab(), 0);
        EXPECT_TRUE(m_bar->PropertyGrid()->isVisible());
    }
}

// Build() leaves the connection selected, so the first checks need no selection of their own.
TEST_F(PropertyBarTest, RootAndFolderSelections)
{
    Build();
    EXPECT_EQ(m_bar->CaptionText(), "testdb (ﾕｰｻﾞ:scott) [接続先]");
    EXPECT_EQ(m_bar->GetKind(), -1);
    m_tree->setCurrentItem(Folder(OBJKIND_TABLE));
    Settle();
    EXPECT_EQ(m_bar->CaptionText(), "kind0 [オブジェクトフォルダ]");
    EXPECT_EQ(m_bar->TabTexts(), std::vector<std::string>{"ﾌﾟﾛﾊﾟﾃｨ"});
    CGridCtrl* grid = m_bar->PropertyGrid();
    // A folder still gets one row: a type label with the kind's name beside it.
    ASSERT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->GetCellText(0, 0), "ｵﾌﾞｼﾞｪｸﾄﾀｲﾌﾟ");
    EXPECT_EQ(grid->GetCellText(0, 1), "kind0");
}

// Loads a table that has everything, then one that has almost nothing, so both filling and
// clearing of the field and index controls are covered.
TEST_F(PropertyBarTest, TableShowsPropertiesFieldsAndIndexes)
{
    Build();
    SelectObject(OBJKIND_TABLE, "emp");
    EXPECT_EQ(m_bar->CaptionText(), "emp [kind0]");
    EXPECT_EQ(m_tree->GetItemText(Child(OBJKIND_TABLE, "emp")), "emp"); // the fetching suffix is gone
    // The property grid has no heading row, so its first property is row 0. The field grid keeps
    // its headings in row 0 and starts its data at row 1.
    EXPECT_EQ(GridColumn(m_bar->PropertyGrid(), 0), (std::vector<std::string>{"ｵｰﾅｰ", "行数"}));
    EXPECT_EQ(GridColumn(m_bar->PropertyGrid(), 1), (std::vector<std::string>{"scott", "14"}));
    CGridCtrl* fields = m_bar->FieldGrid();
    EXPECT_EQ(GridColumn(fields, 0), (std::vector<std::string>{"ﾌｨｰﾙﾄﾞ名", "a", "b", "c"}));
    EXPECT_EQ(fields->GetCellText(0, 2), "長さ");
    EXPECT_EQ(fields->GetCellText(1, 3), "NOT NULL");

    // Indexes: the first one is shown; choosing the second shows its columns.
    ASSERT_EQ(m_bar->IndexCombo()->count(), 2);
    EXPECT_EQ(m_bar->IndexCombo()->currentIndex(), 0);
    // AllText ends each line with CR LF, the last one included, so a single member "a" reads
    // "a\r\n".
    EXPECT_EQ(m_bar->MemberList()->AllText(), "a\r\n");
    EXPECT_EQ(m_bar->PrimaryText(), "true");
    // Changing the combo box index is enough to refresh members and flags; the tree selection
    // stays on emp.
    m_bar->IndexCombo()->setCurrentIndex(1);
    EXPECT_EQ(m_bar->MemberList()->AllText(), "b\r\nc\r\n"); // empty pieces skipped
    EXPECT_EQ(m_bar->PrimaryText(), "false");
    EXPECT_EQ(m_bar->UniqueText(), "false");

    // A table without indexes or columns leaves nothing of emp behind.
    SelectObject(OBJKIND_TABLE, "empty");
    EXPECT_EQ(m_bar->IndexCombo()->count(), 0);
    EXPECT_EQ(m_bar->MemberList()->count(), 0);
    // The one row left is the heading row.
    EXPECT_EQ(fields->GetRowCount(), 1);
    EXPECT_EQ(m_bar->PrimaryText(), "");
}

// A table followed by a table leaves the chosen tab 1 alone, while the user brings a layout of six
// tabs and starts at tab 0, even though it has a tab 1 as well.
TEST_F(PropertyBarTest, SameKindKeepsTheTabAndAnotherKindRebuildsThem)
{
    Build();
    SelectObject(OBJKIND_TABLE, "emp");
    m_bar->SelectTab(1);
    SelectObject(OBJKIND_TABLE, "empty");
    EXPECT_EQ(m_bar->CurrentTab(), 1);
    EXPECT_TRUE(m_bar->FieldGrid()->isVisible());
    SelectObject(OBJKIND_ORACLE_USER, "SCOTT");
    EXPECT_EQ(m_bar->CurrentTab(), 0);
    EXPECT_EQ(m_bar->TabTexts().size(), 6u);
}

// Whatever order the replies come in, the pane ends with the last selection's
// data alone: no rows of an earlier object under the new caption.
TEST_F(PropertyBarTest, SwitchingObjectsNeverShowsStaleRows)
{
    struct Case {
        const char* first;
        const char* last;
        std::vector<std::string> labels;
        // Number of message boxes the case must raise in total, which is why m_boxes is cleared at
        // the start of each round.
        size_t boxes;
    };
    // The labels are the expected first column of the property grid. After a failure the grid is
    // not without rows: it holds five blank ones.
    const Case cases[] = {
        {"emp", "empty", {"ｵｰﾅｰ"}, 0},
        {"slow", "empty", {"ｵｰﾅｰ"}, 0},   // the slow fetch is cancelled by the newer one
        {"emp", "broken", {"", "", "", "", ""}, 1}, // a failed fetch shows an empty pane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        m_boxes.clear();
        Build();
        // Loading emp fully first gives the pane three field rows and two indexes, which must be
        // gone at the end: only the field heading and an empty combo box may remain.
        SelectObject(OBJKIND_TABLE, "emp");
        // The first selection's fetch is left running when the second comes.
        m_tree->setCurrentItem(Child(OBJKIND_TABLE, c.first));
        m_tree->setCurrentItem(Child(OBJKIND_TABLE, c.last));
        Settle();
        EXPECT_EQ(m_bar->CaptionText(), std::string(c.last) + " [kind0]");
        EXPECT_EQ(GridColumn(m_bar->PropertyGrid(), 0), c.labels);
        EXPECT_EQ(m_bar->FieldGrid()->GetRowCount(), 1);
        EXPECT_EQ(m_bar->IndexCombo()->count(), 0);
        EXPECT_EQ(m_boxes.size(), c.boxes);
        if (c.boxes) {
            // Qt widgets may be used only on the UI thread, so a failed fetch has to bring its
            // message there.
            EXPECT_TRUE(m_boxes[0].on_ui_thread);
        }
        EXPECT_FALSE(m_driver.m_overlap);
        // The item that was left must get its plain name back too, not just the one that ends up
        // selected.
        EXPECT_EQ(m_tree->GetItemText(Child(OBJKIND_TABLE, c.first)), c.first);
        // The next round calls Build() again, so the tree is emptied and the driver's list of
        // kinds is rewound to be read from its start.
        m_tree->ClearTree();
        m_driver.RewindObjectKinds();
    }
}

// Tab 0 holds the properties, so tab j + 1 must show sub-list j. The number in each text exposes a
// mix-up: tab 3 has to show "caption2" and "row2", not "caption3".
TEST_F(PropertyBarTest, EachSubListTabShowsItsOwnList)
{
    CFakeObject& scott = m_driver.m_objects["SCOTT"];
    for (int j = 0; j < 5; ++j) {
        const std::string n = std::to_string(j);
        scott.sublists.push_back({{"caption" + n, "c2"}, {"row" + n, "v"}, {"more" + n, "w"}});
    }
    // The column count goes from two to three and back to two along the tabs, so the grid has to
    // resize in both directions.
    scott.sublists[3] = {{"object", "priv", "grantor"}, {"emp", "SELECT", "sys"}}; // three columns
    Build();
    SelectObject(OBJKIND_ORACLE_USER, "SCOTT");
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        m_bar->SelectTab(j + 1);
        CGridCtrl* grid = m_bar->FieldGrid();
        EXPECT_TRUE(grid->isVisible());
        const auto& rows = scott.sublists[static_cast<size_t>(j)];
        ASSERT_EQ(grid->GetRowCount(), static_cast<int>(rows.size()));
        ASSERT_EQ(grid->GetColumnCount(), static_cast<int>(rows[0].size()));
        // The first row of a sub-list is its heading and becomes the fixed row. The loop below
        // compares it along with the data rows.
        EXPECT_EQ(grid->GetFixedRowCount(), 1);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t col = 0; col < rows[r].size(); ++col)
                EXPECT_EQ(grid->GetCellText(static_cast<int>(r), static_cast<int>(col)), rows[r][col]);
    }
}

// A heading double click inserts the whole column and a cell double click inserts one text. Field
// grid texts end in a comma so that names can be strung together, while a property value such as
// "14" goes in bare.
TEST_F(PropertyBarTest, DoubleClicksInsertTextIntoTheActiveView)
{
    Build();
    SelectObject(OBJKIND_TABLE, "emp");
    struct Case {
        CGridCtrl* grid;
        // SendNotify takes row, column and code, a different order from these fields.
        int code, row, col;
        std::string inserted;
    };
    const Case cases[] = {
        {m_bar->FieldGrid(), GRIDN_HEADERDBLCLK, 0, 0, "a,b,c,"},
        {m_bar->FieldGrid(), GRIDN_HEADERDBLCLK, 0, 1, "int,text,date,"},
        {m_bar->FieldGrid(), GRIDN_HEADERDBLCLK, 0, -1, ""}, // right of the last column
        {m_bar->FieldGrid(), GRIDN_CELLDBLCLK, 2, 0, "b,"},
        {m_bar->PropertyGrid(), GRIDN_CELLDBLCLK, 1, 1, "14"},
        {m_bar->PropertyGrid(), GRIDN_HEADERDBLCLK, 0, 0, ""}, // only the field grid has headings
    };
    for (const Case& c : cases) {
        m_host.inserted.clear();
        c.grid->SendNotify(c.row, c.col, c.code);
        // An empty text stands for no insertion at all, so the cases that expect nothing need no
        // separate check.
        const std::string text = m_host.inserted.empty() ? "" : m_host.inserted.back();
        EXPECT_EQ(text, c.inserted);
        // A whole column must arrive as one text: "a,b,c," is a single insertion, not three.
        EXPECT_LE(m_host.inserted.size(), 1u);
    }
}

// The property grid caps the label column at half the usable width, the statistics grid at three
// quarters. With 301 usable pixels that is 150 and 225, as integer division rounds down.
TEST_F(PropertyBarTest, LabelColumnIsCappedSoBothColumnsFit)
{
    CDbPropertyList list;
    list.Add(std::string(200, 'L'), "value");
    m_bar->SetProperties(list);
    CGridCtrl* grid = m_bar->PropertyGrid();
    const int usable = grid->viewport()->width() - 4;
    // A viewport of 4 pixels or less would make the width comparisons below meaningless.
    ASSERT_GT(usable, 0);
    EXPECT_EQ(grid->GetColumnWidth(0), usable / 2);
    EXPECT_LE(grid->GetColumnWidth(0) + grid->GetColumnWidth(1), usable);
    m_bar->SetStatistics(list);
    EXPECT_EQ(m_bar->StatisticsGrid()->GetColumnWidth(0), usable * 3 / 4);

    CDbPropertyList shortList;
    shortList.Add("a", "b");
    m_bar->SetProperties(shortList);
    // A short label takes less than half, and the value column grows until both together end one
    // pixel short of the usable width.
    EXPECT_LT(grid->GetColumnWidth(0), usable / 2);
    EXPECT_EQ(grid->GetColumnWidth(0) + grid->GetColumnWidth(1), usable - 1);
}

// An index whose driver offers source has two tabs, and the second one shows the source text and
// the member list together.
TEST_F(PropertyBarTest, SourceAndMemberListOfLayoutSix)
{
    m_driver.m_index_source = true;
    // Replaces the kinds from SetUp, so the tree offers indexes alone; this has to happen before
    // Build().
    m_driver.m_kinds = {OBJKIND_INDEX};
    m_driver.m_names[OBJKIND_INDEX] = {"emp_pk"};
    CFakeObject& pk = m_driver.m_objects["emp_pk"];
    pk.source = "CREATE INDEX emp_pk ON emp (a)";
    // The empty line in the middle must not become a list entry: "a\n\nb" gives the two lines a
    // and b.
    pk.detail = "a\n\nb";
    Build();
    SelectObject(OBJKIND_INDEX, "emp_pk");
    EXPECT_EQ(m_bar->TabTexts(), (std::vector<std::string>{"ﾌﾟﾛﾊﾟﾃｨ", "ｿｰｽ"}));
    m_bar->SelectTab(1);
    EXPECT_TRUE(m_bar->SourceEdit()->isVisible());
    EXPECT_TRUE(m_bar->MemberList()->isVisible());
    EXPECT_EQ(m_bar->SourceEdit()->toPlainText().toStdString(), pk.source);
    EXPECT_EQ(m_bar->MemberList()->AllText(), "a\r\nb\r\n");
}

// The key events are sent straight to each widget, so the test does not depend on focus. No list
// line is selected first, yet all the lines have to be copied.
TEST_F(PropertyBarTest, CtrlCCopiesTheIndexNameAndEveryMemberLine)
{
    Build();
    SelectObject(OBJKIND_TABLE, "emp");
    m_bar->IndexCombo()->setCurrentIndex(1);
    struct Case {
        QWidget* widget;
        QString copied;
    };
    const Case cases[] = {
        {m_bar->IndexCombo(), QStringLiteral("emp_bc")},
        {m_bar->MemberList(), QStringLiteral("b\r\nc\r\n")},
    };
    for (const Case& c : cases) {
        // Clearing first means that a widget which ignored the key would leave an empty text, not
        // the copy made by the case before.
        QApplication::clipboard()->clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QApplication::sendEvent(c.widget, &press);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
    }
}

// Keys typed in the pane reach its controls before the frame's shortcuts, except
// Ctrl combinations other than A, C, V and X.
TEST_F(PropertyBarTest, KeysGoToTheControlsBeforeTheFrameShortcuts)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool toControl;
    };
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, true},    {Qt::Key_Delete, Qt::NoModifier, true},
        {Qt::Key_A, Qt::ControlModifier, true}, {Qt::Key_X, Qt::ControlModifier, true},
        {Qt::Key_E, Qt::ControlModifier, false}, {Qt::Key_O, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Qt sends ShortcutOverride before it looks for a matching shortcut. A widget that accepts
        // it gets the key as an ordinary key press, and the shortcut does not fire.
        QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
        // Starting from ignored means that an accepted state afterwards can come only from the
        // handling of the event.
        override.ignore();
        QApplication::sendEvent(m_bar->SourceEdit(), &override);
        EXPECT_EQ(override.isAccepted(), c.toControl);
    }
}

} // namespace

// The search-condition dialog on a scripted result: its height by column count and
// the scroll bar, OK refused without an output column, the design restored when
// the dialog opens again, digits only in LIMIT, and the explorer's open-with-
// condition command around it.
#include "explorerfixture.h"

#include "explorers/menuresources.h"
#include "explorers/searchconditiondlg.h"
#include "util/objkinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

namespace {

using Log = std::vector<std::string>;

// The number in each name is the column's index, so a label shows directly which column a scrolled
// row belongs to.
std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("col" + std::to_string(i));
    return names;
}

class SearchConditionDlgTest : public ExplorerFixture {
protected:
    // The result columns have to be in the driver, and the table set, before OnInitDialog builds
    // the rows. The dialog is never run modally here; tests drive its controls and call OnOK
    // themselves. All dialogs of a test share m_profile, so a later one finds what an earlier one
    // saved.
    std::unique_ptr<CSearchConditionDlg> Open(const std::vector<std::string>& columns, const std::string& table = "\"t\"")
    {
        m_driver.m_result_columns = columns;
        auto dialog = std::make_unique<CSearchConditionDlg>(&m_driver, nullptr, &m_profile);
        dialog->SetTable(table);
        dialog->OnInitDialog();
        return dialog;
    }
    // The text stays empty until OK has been accepted, which the tests use to tell a refused OK
    // from a successful one.
    std::string Sql(CSearchConditionDlg& dialog)
    {
        std::string sql;
        dialog.GetSQL(sql);
        return sql;
    }
};

TEST_F(SearchConditionDlgTest, HeightFollowsTheColumnCountAndManyColumnsScroll)
{
    struct Case {
        int columns;
        int height;
        int rows;
        bool scroll;
    };
    // From 14 to 15 columns the height grows by 25, and then it stops at 15 rows, with a scroll
    // bar beyond that. 3 columns give 280, well above the 130 that the same step of 25 per row
    // would lead to.
    for (const Case& c : {Case{14, 405, 14, false}, Case{3, 280, 3, false}, Case{15, 430, 15, false},
                          Case{20, 430, 15, true}}) {
        SCOPED_TRACE(c.columns);
        auto dialog = Open(Names(c.columns));
        EXPECT_EQ(dialog->DialogHeight(), c.height);
        EXPECT_EQ(dialog->RowsShown(), c.rows);
        // isVisibleTo tells whether the bar would show within its dialog, so the dialog itself
        // need not be on screen.
        EXPECT_EQ(dialog->ScrollBar()->isVisibleTo(dialog.get()), c.scroll);
        if (c.scroll) {
            dialog->ScrollBar()->setValue(dialog->ScrollBar()->maximum());
            // 20 columns less 15 visible rows make 5 the last top row, so row 0 shows col5 and row
            // 14 shows col19.
            EXPECT_EQ(dialog->TopRow(), 5);
            EXPECT_EQ(dialog->NameLabel(0)->text(), QStringLiteral("col5"));
            EXPECT_EQ(dialog->NameLabel(14)->text(), QStringLiteral("col19"));
            // A condition typed on a scrolled row belongs to its own column.
            dialog->ConditionEdit(14)->setText(QStringLiteral("9"));
            // Row 14 plus top row 5 is column 19.
            EXPECT_EQ(dialog->Design().Columns()[19].condition, "9");
        }
    }
}

TEST_F(SearchConditionDlgTest, OutputModeWithNothingCheckedStaysOpen)
{
    auto dialog = Open({"a", "b"});
    dialog->OutputModeCheck()->setChecked(true);
    // Clears all the output checks through the menu command, the state in which OK must refuse.
    dialog->OnMenuCommand(CMenuResources::ID_DESIGN_OUTPUT_NONE);
    EXPECT_FALSE(dialog->OutputCheck(0)->isChecked());
    dialog->OnOK();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "出力する列が選択されていません。1つ以上のフィールドを選択して下さい。");
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // The refused OK must leave no SQL behind for a caller to run.
    EXPECT_TRUE(Sql(*dialog).empty());

    // One checked column is enough, and the same dialog can then be accepted without being opened
    // again.
    dialog->OutputCheck(1)->setChecked(true);
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Sql(*dialog), "SELECT \"b\" FROM \"t\"");
    EXPECT_FALSE(dialog->IsAllColumnsOutput());
}

TEST_F(SearchConditionDlgTest, ReopeningRestoresTheDesignOfTheTable)
{
    // LIMIT and OFFSET are part of what is restored, so the test needs a database kind that has
    // them.
    m_driver.m_db_kind = DBKIND_POSTGRESQL;
    {
        auto dialog = Open({"id", "Name"});
        dialog->ConditionEdit(1)->setText(QStringLiteral("%ab"));
        dialog->OrderModeCheck()->setChecked(true);
        dialog->DetailModeCheck()->setChecked(true);
        dialog->OrderCheck(0)->setChecked(true);
        // Entry 1 of the list is the descending order, as the DESC in the SQL below shows.
        dialog->KindList(0)->setCurrentIndex(1);
        EXPECT_TRUE(dialog->KindList(0)->isVisibleTo(dialog.get()));
        EXPECT_FALSE(dialog->KindList(1)->isVisibleTo(dialog.get())); // not ordered
        dialog->LimitEdit()->setText(QStringLiteral("10"));
        EXPECT_TRUE(dialog->OffsetEdit()->isEnabled());
        dialog->OffsetEdit()->setText(QStringLiteral("5"));
        dialog->OnOK();
        // The "@1" after the literal comes from the scripted driver and matches the index of the
        // Name column, so it shows which column the value was quoted for.
        EXPECT_EQ(Sql(*dialog), "SELECT \"id\",\"Name\" FROM \"t\" WHERE \"Name\" LIKE '%ab'@1 ORDER BY \"id\" DESC "
                                "LIMIT 10 OFFSET 5");
        EXPECT_TRUE(dialog->IsAllColumnsOutput());
    }
    // The first dialog is gone by the end of its block, so everything restored here has come
    // through the profile.
    auto dialog = Open({"id", "Name"});
    EXPECT_EQ(dialog->ConditionEdit(1)->text(), QStringLiteral("%ab"));
    EXPECT_TRUE(dialog->OrderCheck(0)->isChecked());
    EXPECT_EQ(dialog->KindList(0)->currentIndex(), 1);
    EXPECT_EQ(dialog->LimitEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog->OffsetEdit()->text(), QStringLiteral("5"));

    // Typed or pasted, LIMIT takes digits only.
    dialog->LimitEdit()->clear();
    // The insertion is refused as a whole; not even the leading 1 is kept.
    dialog->LimitEdit()->insert(QStringLiteral("1;DROP"));
    EXPECT_EQ(dialog->LimitEdit()->text(), QString());
    // An offset means nothing without a limit, so its field is enabled only while LIMIT has a
    // text.
    EXPECT_FALSE(dialog->OffsetEdit()->isEnabled());
}

class ConditionCommandTest : public SearchConditionDlgTest {
protected:
    // Runs `id` on table "t" and answers the dialog with `answer` once it is open.
    void RunWithDialog(int id, const std::function<void(CSearchConditionDlg&)>& answer)
    {
        // Tests call this several times, so each run starts from an empty tree.
        m_tree->ClearTree();
        m_driver.m_kinds = {OBJKIND_TABLE};
        m_driver.m_names[OBJKIND_TABLE] = {"t"};
        Build();
        Expand(OBJKIND_TABLE);
        Settle();
        m_tree->PrepareMenu(Child(OBJKIND_TABLE, "t"));
        Settle();
        // Cleared after the menu has been prepared, so the log holds only what the command itself
        // sends.
        m_host.log.clear();
        m_dialog_seen = false;
        // Has to be queued before RunCommand, which does not return while the modal dialog is
        // open; the timer fires inside the dialog's own event loop. When no dialog opens, it finds
        // no matching modal widget and m_dialog_seen stays false.
        QTimer::singleShot(0, [&] {
            // The cast gives null when nothing is modal or when another kind of window is, so the
            // answer reaches only the dialog under test.
            if (auto* dialog = qobject_cast<CSearchConditionDlg*>(QApplication::activeModalWidget())) {
                m_dialog_seen = true;
                answer(*dialog);
            }
        });
        m_tree->RunCommand(id);
        Settle();
    }
    bool m_dialog_seen = false;
};

TEST_F(ConditionCommandTest, OpenWithConditionRunsTheDialogsSelect)
{
    m_driver.m_result_columns = {"a", "Name"};
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION, [](CSearchConditionDlg& d) {
        d.ConditionEdit(0)->setText(QStringLiteral("5"));
        d.OnOK();
    });
    EXPECT_TRUE(m_dialog_seen);
    // The first SELECT can match no row and serves to learn the columns. The dialog's own SELECT
    // follows, and then "new-row" for the editable command or "read-only" for the other one.
    EXPECT_EQ(m_host.log, (Log{"sql SELECT * FROM \"t\" WHERE 1=2", "fetch-def",
                              "sql SELECT \"a\",\"Name\" FROM \"t\" WHERE \"a\"='5'@0", "new-row", "run 5"}));

    // Nothing is typed this time, yet the condition on a is in the SQL: the first run's OK saved
    // it and this dialog restored it.
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION_READ_ONLY, [](CSearchConditionDlg& d) { d.OnOK(); });
    EXPECT_EQ(m_host.log, (Log{"sql SELECT * FROM \"t\" WHERE 1=2", "fetch-def", "sql SELECT \"a\",\"Name\" FROM \"t\" WHERE \"a\"='5'@0",
                              "read-only", "run 5"}));

    // Cancel sends nothing more.
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION, [](CSearchConditionDlg& d) { d.reject(); });
    EXPECT_EQ(m_host.log, (Log{"sql SELECT * FROM \"t\" WHERE 1=2", "fetch-def"}));
}

TEST_F(ConditionCommandTest, TooManyColumnsOrAFailedFetchStopBeforeTheDialog)
{
    // 1025 columns are one too many and give a warning in place of the dialog, while 1024 still
    // open it.
    m_driver.m_column_count = 1025;
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION, [](CSearchConditionDlg& d) { d.reject(); });
    EXPECT_FALSE(m_dialog_seen);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].kind, platform::BoxKind::Warning);

    m_driver.m_column_count = 1024;
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION, [](CSearchConditionDlg& d) { d.reject(); });
    EXPECT_TRUE(m_dialog_seen);

    m_boxes.clear();
    // With the error already reported, the command ends quietly after "fetch-def": no dialog and
    // no second message.
    m_host.fetch_def_answer = 0; // the view reported the error in the console
    RunWithDialog(CDbExplorerMenu::ID_OPEN_WITH_CONDITION, [](CSearchConditionDlg& d) { d.reject(); });
    EXPECT_FALSE(m_dialog_seen);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_host.log, (Log{"sql SELECT * FROM \"t\" WHERE 1=2", "fetch-def"}));
}

} // namespace

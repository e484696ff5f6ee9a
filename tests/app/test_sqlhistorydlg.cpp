// The SQL history dialog: always 30 rows, one row per statement, the preview
// following clicks and the arrow keys with the whole statement, and OK taking
// the stored statement or refusing without a row.
#include "app/appsettings.h"
#include "app/sqlhistorydlg.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

class SqlHistoryDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
    }
    void TearDown() override { platform::SetMessageBoxHook({}); }
    // The preview's text (the editor holds line ends as "\n").
    std::string Preview(const CSqlHistoryDlg& dlg) const { return platform::FromQt(dlg.m_preview->toPlainText()); }

    CAppSettings m_settings;
    std::vector<std::string> m_boxes;
};

TEST_F(SqlHistoryDlgTest, ThirtyRowsEvenWhenEmpty)
{
    CSqlHistoryDlg dlg(m_settings);
    ASSERT_EQ(dlg.m_list->topLevelItemCount(), 30);
    EXPECT_TRUE(dlg.m_list->topLevelItem(29)->text(0).isEmpty());
    EXPECT_EQ(dlg.m_list->headerItem()->text(1), u"実行時刻");
}

TEST_F(SqlHistoryDlgTest, PreviewFollowsClicksAndArrowKeysWithTheWholeStatement)
{
    m_settings.m_sql[0] = "select 1";
    m_settings.m_sql[1] = "select ソ\r\nfrom 表";
    m_settings.m_sql_date[1] = "12:3:4";
    CSqlHistoryDlg dlg(m_settings);
    QTreeWidgetItem* second = dlg.m_list->topLevelItem(1);
    EXPECT_EQ(platform::FromQt(second->text(0)), "select ソ from 表"); // one row
    EXPECT_EQ(second->text(1), u"12:3:4");

    dlg.m_list->setCurrentItem(second);
    EXPECT_EQ(Preview(dlg), "select ソ\nfrom 表");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.m_list, &up);
    EXPECT_EQ(Preview(dlg), "select 1");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.m_list, &down);
    EXPECT_EQ(Preview(dlg), "select ソ\nfrom 表");
}

TEST_F(SqlHistoryDlgTest, OkTakesTheStoredStatementOrAsksForARow)
{
    m_settings.m_sql[2] = "select a,\r\n       b\r\nfrom t";
    CSqlHistoryDlg dlg(m_settings);
    dlg.show();
    dlg.accept();
    EXPECT_EQ(m_boxes, std::vector<std::string>{"実行するSQL文を選択して下さい。"});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.m_selected_sql.empty());

    dlg.m_list->setCurrentItem(dlg.m_list->topLevelItem(2));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_selected_sql, "select a,\r\n       b\r\nfrom t");
}

} // namespace

// A row holding Japanese text is drawn with the taller Japanese font: it gets the
// height that text needs, also when the row above it is plain ASCII.
TEST_F(SqlHistoryDlgTest, RowsAreTallEnoughForJapaneseText)
{
    m_settings.m_sql[0] = "select now()";
    m_settings.m_sql[1] = "select 'ソ' from generate_series(1, 3)";
    CSqlHistoryDlg dlg(m_settings);
    dlg.show();
    QTreeWidgetItem* second = dlg.m_list->topLevelItem(1);
    const QModelIndex index = dlg.m_list->indexFromItem(second);
    QStyleOptionViewItem option;
    option.initFrom(dlg.m_list);
    const int needed = dlg.m_list->itemDelegate()->sizeHint(option, index).height();
    EXPECT_GE(dlg.m_list->visualItemRect(second).height(), needed);
}

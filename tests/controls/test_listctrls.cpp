// The keyword colour list (F2, F5, clicks on the box, the read-only legend, the
// label check) and the fixed-column list's header.
#include "controls/fixedcolumnlistctrl.h"
#include "controls/keywordcolorlistctrl.h"
#include "platform/sjistext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

namespace {

// Google Test builds a new fixture object for each test, so every test starts with its own empty
// list. The list is shown before the body runs because simulated keys, clicks and row rectangles
// need a laid-out window.
class KeywordListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(240, 160);
        list.show();
        // A fatal failure in SetUp makes Google Test skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // F2 and F5 are sent to the list itself and act on its current item, so a row has to be made
    // current first. The row must already exist.
    QTreeWidgetItem* Select(int row)
    {
        QTreeWidgetItem* item = list.topLevelItem(row);
        list.setCurrentItem(item);
        return item;
    }
    CKeywordColorListCtrl list;
};

} // namespace

TEST_F(KeywordListTest, F5CyclesTheColourIndex)
{
    // The index steps up by one and wraps from 5 to 1, so cycling does not come back to 0. An
    // index outside the table, such as 9, also goes to 1.
    const struct { int from, to; } cases[] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 1}, {9, 1}};
    for (const auto& c : cases) {
        list.clear();
        // The list is reused for all cases; zeroing the count makes the 1 expected below the work
        // of this key press alone.
        list.m_modified = 0;
        list.AddRow("SELECT", c.from);
        Select(0);
        QTest::keyClick(&list, Qt::Key_F5);
        EXPECT_EQ(CKeywordColorListCtrl::ColorIndex(list.topLevelItem(0)), c.to) << c.from;
        EXPECT_EQ(list.m_modified, 1);
    }
    // An index outside the table reads as black, never as stray memory.
    EXPECT_EQ(list.GetColorEntry(0), 0u);
    EXPECT_EQ(list.GetColorEntry(6), 0u);
}

TEST_F(KeywordListTest, ClickOnTheBoxChangesTheColourWithoutOpeningTheEditor)
{
    list.AddRow("FROM", 2);
    QTreeWidgetItem* item = Select(0);
    const QRect r = list.visualItemRect(item);
    // Five pixels in from the row's left edge falls on the colour box.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
    // Queued work runs here, so an editor opened late would still be found below.
    QApplication::processEvents();
    EXPECT_EQ(CKeywordColorListCtrl::ColorIndex(item), 3);
    EXPECT_EQ(list.findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(list.m_modified, 1);
}

TEST_F(KeywordListTest, F2EditIsTakenOnlyWhenTheCheckAccepts)
{
    list.SetSorted(true);
    list.AddRow("WHERE", 1);
    list.AddRow("AND", 1);
    EXPECT_EQ(CKeywordColorListCtrl::RowText(list.topLevelItem(0)), "AND");
    std::vector<std::string> asked;
    list.SetLabelCheck([&](const std::string& text) {
        asked.push_back(text);
        return text != "A B";
    });
    // Both rounds edit row 0. "A B" is refused and leaves "AND" there; "ZZZ" then replaces "AND"
    // and sorts behind "WHERE".
    for (const char* typed : {"A B", "ZZZ"}) {
        Select(0);
        QTest::keyClick(&list, Qt::Key_F2);
        auto* editor = list.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(platform::ToQt(typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the commit is queued
        // processEvents does not carry out deleteLater here. Without this line the first round's
        // closed editor could still be a child, and findChild could return it in the second round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"A B", "ZZZ"}));
    // The refused text left "AND"; the accepted one went to its sorted place.
    EXPECT_EQ(CKeywordColorListCtrl::RowText(list.topLevelItem(0)), "WHERE");
    EXPECT_EQ(CKeywordColorListCtrl::RowText(list.topLevelItem(1)), "ZZZ");
}

TEST_F(KeywordListTest, ReadOnlyLegendIgnoresF2F5AndClicks)
{
    list.SetReadOnly(true);
    for (int i = 1; i <= 5; ++i)
        list.AddRow("強調色 " + std::to_string(i), i);
    // Row 4 carries index 5, which a working F5 or click would change.
    QTreeWidgetItem* item = Select(4);
    QTest::keyClick(&list, Qt::Key_F5);
    QTest::keyClick(&list, Qt::Key_F2);
    const QRect r = list.visualItemRect(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
    QApplication::processEvents();
    EXPECT_EQ(CKeywordColorListCtrl::ColorIndex(item), 5);
    EXPECT_EQ(list.findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(list.m_modified, 0);
}

TEST(FixedColumnList, DividersCannotBeDraggedAndHiddenColumnsStayHidden)
{
    CFixedColumnListCtrl list;
    list.SetColumn(0, "DBMS", 0);
    list.SetColumn(1, "ｻｰﾊﾞｰ名", 120);
    list.SetColumn(2, "ﾕｰｻﾞｰ名", 120);
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.header();
    // The last pixel inside column 1 is where a header grips the divider. With column 0 hidden and
    // no scrolling that is 0 + 120 - 1 = 119.
    const int divider = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QTest::mouseMove(header->viewport(), QPoint(divider + 60, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + 60, y));
    // Double-clicking a divider normally fits the column to its contents, so the width check below
    // covers this as well as the drag.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    EXPECT_EQ(list.columnWidth(1), 120);
    EXPECT_TRUE(list.isColumnHidden(0));
    EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Fixed);
}

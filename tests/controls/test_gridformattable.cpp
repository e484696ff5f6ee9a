// CGridFormatTable on its own: shared formats by value, the default at index 0,
// lookups past the table, fonts, and what a font reset or a clear keeps.
#include "controls/gridformattable.h"

#include <gtest/gtest.h>

#include <QFont>
#include <iterator>

using Format = CGridFormatTable::Format;

namespace {

bool Same(const Format& a, const Format& b)
{
    return a.format == b.format && a.image == b.image && a.bk == b.bk && a.fg == b.fg && a.font == b.font;
}

} // namespace

TEST(GridFormatTable, EqualFormatsShareAnIndexAndEachFieldTells)
{
    CGridFormatTable table;
    EXPECT_EQ(table.Intern(Format{}), 0u);  // the default is there from the start
    const Format base{0x25, 3, 0x112233, 0x445566, 0};
    const std::uint32_t index = table.Intern(base);
    EXPECT_NE(index, 0u);
    EXPECT_EQ(table.Intern(base), index);
    EXPECT_TRUE(Same(table.Get(index), base));

    struct Case { const char* field; Format format; } cases[] = {
        {"format bits", {0x24, 3, 0x112233, 0x445566, 0}},
        {"image", {0x25, -1, 0x112233, 0x445566, 0}},
        {"background", {0x25, 3, 0x112234, 0x445566, 0}},
        {"text colour", {0x25, 3, 0x112233, GRID_DEFAULT_COLOR, 0}},
        {"font", {0x25, 3, 0x112233, 0x445566, 1}},
    };
    for (const Case& c : cases) {
        const std::uint32_t other = table.Intern(c.format);
        EXPECT_NE(other, index) << c.field;
        EXPECT_NE(other, 0u) << c.field;
        EXPECT_TRUE(Same(table.Get(other), c.format)) << c.field;
        EXPECT_TRUE(Same(table.Get(index), base)) << c.field << ": the earlier format is unchanged";
    }
    EXPECT_EQ(table.Size(), 2u + std::size(cases));

    // An index the table never gave reads as the default, never past the table.
    EXPECT_TRUE(Same(table.Get(static_cast<std::uint32_t>(table.Size())), Format{}));
    EXPECT_TRUE(Same(table.Get(0xFFFFFFFFu), Format{}));
    EXPECT_EQ(table.FontOf(0xFFFFFFFFu), nullptr);
}

TEST(GridFormatTable, FontsAreSharedAndAResetKeepsEveryIndexUsable)
{
    CGridFormatTable table;
    QFont bold("Sans", 10);
    bold.setBold(true);
    const QFont large("Sans", 20);
    const int b = table.InternFont(bold);
    const int l = table.InternFont(large);
    EXPECT_GT(b, 0);  // 0 stands for the grid's own font
    EXPECT_NE(l, b);
    EXPECT_EQ(table.InternFont(bold), b);

    const std::uint32_t plain = table.Intern(Format{0x1, -1, 0xFF, 0xFF, 0});
    const std::uint32_t in_bold = table.Intern(Format{0x1, -1, 0xFF, 0xFF, b});
    const std::uint32_t in_large = table.Intern(Format{0x1, -1, 0xFF, 0xFF, l});
    EXPECT_EQ(table.FontOf(plain), nullptr);
    ASSERT_NE(table.FontOf(in_bold), nullptr);
    EXPECT_EQ(*table.FontOf(in_bold), bold);
    ASSERT_NE(table.FontOf(in_large), nullptr);
    EXPECT_EQ(*table.FontOf(in_large), large);

    // The grid's font changed: every format takes it, the cells keep their
    // indexes, and formats that differed only by font are one again.
    table.ResetFonts();
    for (std::uint32_t i : {plain, in_bold, in_large}) {
        EXPECT_EQ(table.FontOf(i), nullptr) << i;
        EXPECT_EQ(table.Get(i).font, 0) << i;
        EXPECT_EQ(table.Get(i).format, 0x1u) << i;
    }
    EXPECT_EQ(table.Intern(Format{0x1, -1, 0xFF, 0xFF, 0}), plain);
    EXPECT_EQ(table.InternFont(large), 1);  // the font list starts again

    table.Clear();
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_TRUE(Same(table.Get(in_bold), Format{}));
    EXPECT_EQ(table.Intern(Format{0x1, -1, 0xFF, 0xFF, 0}), 1u);
}

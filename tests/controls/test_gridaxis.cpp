// CGridAxis on its own: its running sums and position searches against plain
// sums from the first entry, hidden (zero-size) entries, positions at and past
// the end, and sums beyond 32 bits.
#include "controls/gridaxis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The answers of CGridAxis summed from the first entry on every call.
struct PlainAxis {
    std::int64_t Start(int i) const
    {
        std::int64_t sum = 0;
        for (int k = 0; k < i; ++k)
            sum += sizes[k];
        return sum;
    }
    int FirstStartingAtOrAfter(std::int64_t pos, int from) const
    {
        for (int i = from; i <= Count(); ++i)
            if (Start(i) >= pos)
                return i;
        return Count() + 1;
    }
    int FirstEndingAfter(std::int64_t pos, int from) const
    {
        for (int i = from; i < Count(); ++i)
            if (Start(i + 1) > pos)
                return i;
        return Count();
    }
    int Count() const { return static_cast<int>(sizes.size()); }

    std::vector<int> sizes;
};

// Every answer of the axis for every entry, every start and from, and the
// positions just before, at and after every start.
void ExpectSameAnswers(const CGridAxis& axis, const PlainAxis& plain, const std::string& what)
{
    ASSERT_EQ(axis.Count(), plain.Count()) << what;
    for (int i = 0; i < plain.Count(); ++i)
        ASSERT_EQ(axis.Size(i), plain.sizes[i]) << what << " size " << i;
    for (int i = 0; i <= plain.Count(); ++i)
        ASSERT_EQ(axis.Start(i), plain.Start(i)) << what << " start " << i;
    ASSERT_EQ(axis.Total(), plain.Start(plain.Count())) << what;
    for (int from = 0; from <= plain.Count(); ++from) {
        for (int i = 0; i <= plain.Count(); ++i) {
            for (std::int64_t pos = plain.Start(i) - 1; pos <= plain.Start(i) + 1; ++pos) {
                ASSERT_EQ(axis.FirstStartingAtOrAfter(pos, from), plain.FirstStartingAtOrAfter(pos, from))
                    << what << " starting at " << pos << " from " << from;
                ASSERT_EQ(axis.FirstEndingAfter(pos, from), plain.FirstEndingAfter(pos, from))
                    << what << " ending after " << pos << " from " << from;
            }
        }
    }
}

} // namespace

TEST(GridAxis, HiddenEntriesAndPositionsAtAndPastTheEnd)
{
    CGridAxis axis;
    // Entries 1, 2 and 4 are hidden rows: they take no pixels.
    for (int size : {10, 0, 0, 5, 0})
        axis.Insert(axis.Count(), size);
    struct Case { const char* name; int actual, expected; } cases[] = {
        {"the first of the hidden entries starts at their position", axis.FirstStartingAtOrAfter(10, 0), 1},
        {"from skips what lies before it", axis.FirstStartingAtOrAfter(10, 2), 2},
        {"a hidden entry is never the one at a position", axis.FirstEndingAfter(10, 0), 3},
        {"the last pixel of the first entry", axis.FirstEndingAfter(9, 0), 0},
        {"before the first entry", axis.FirstEndingAfter(-1, 0), 0},
        {"at the total: past the end, the hidden last entry skipped", axis.FirstEndingAfter(15, 0), 5},
        {"from at the count", axis.FirstEndingAfter(0, 5), 5},
        {"from past the count", axis.FirstEndingAfter(0, 6), 5},
        {"the end itself starts at the total", axis.FirstStartingAtOrAfter(15, 4), 4},
        {"past the total: count plus one", axis.FirstStartingAtOrAfter(16, 0), 6},
        {"from at the count, at the total", axis.FirstStartingAtOrAfter(15, 5), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_EQ(axis.Total(), 15);
    EXPECT_EQ(axis.Sum(1, 3), 0);
    EXPECT_EQ(axis.Sum(0, 5), 15);

    CGridAxis empty;
    EXPECT_EQ(empty.Total(), 0);
    EXPECT_EQ(empty.FirstStartingAtOrAfter(0, 0), 0);
    EXPECT_EQ(empty.FirstStartingAtOrAfter(1, 0), 1);
    EXPECT_EQ(empty.FirstEndingAfter(0, 0), 0);
}

// The sums are brought up to date lazily from the first changed entry: every
// kind of change, after queries that brought them up to date, must be seen.
TEST(GridAxis, AgreesWithPlainSumsThroughRandomChanges)
{
    std::uint32_t seed = 314159;
    auto next = [&seed](int n) { return static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    // Sizes 0 to 3, so that hidden entries and equal starts are frequent.
    auto size = [&] { return next(4); };
    for (int round = 0; round < 30; ++round) {
        CGridAxis axis;
        PlainAxis plain;
        for (int step = 0; step < 25; ++step) {
            const int op = next(14);
            const int n = plain.Count();
            std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
            if (op < 4 && n > 0) {
                const int i = next(n), s = size();
                axis.SetSize(i, s);
                plain.sizes[i] = s;
                what += " set";
            } else if (op < 7) {
                const int i = next(n + 1), s = size();
                axis.Insert(i, s);
                plain.sizes.insert(plain.sizes.begin() + i, s);
                what += " insert";
            } else if (op < 9 && n > 0) {
                const int i = next(n);
                axis.Erase(i);
                plain.sizes.erase(plain.sizes.begin() + i);
                what += " erase";
            } else if (op < 12) {
                const int count = next(12), s = size();
                axis.Resize(count, s);
                plain.sizes.resize(static_cast<size_t>(count), s);
                what += " resize";
            } else if (op == 12) {
                const int s = size();
                axis.SetAll(s);
                plain.sizes.assign(plain.sizes.size(), s);
                what += " set all";
            } else {
                axis.Clear();
                plain.sizes.clear();
                what += " clear";
            }
            // A full check, or one start that brings the sums up to date only
            // part of the way, before the next change.
            if (next(3) == 0) {
                ExpectSameAnswers(axis, plain, what);
            } else {
                const int i = next(plain.Count() + 1);
                ASSERT_EQ(axis.Start(i), plain.Start(i)) << what << " start " << i;
            }
        }
        ExpectSameAnswers(axis, plain, "round " + std::to_string(round) + " end");
    }
}

TEST(GridAxis, SumsBeyondThirtyTwoBits)
{
    constexpr int count = 3'000'000;
    CGridAxis axis;
    axis.Resize(count, 1000);
    const std::int64_t total = std::int64_t(count) * 1000;
    EXPECT_EQ(axis.Total(), total);
    EXPECT_EQ(axis.FirstEndingAfter(total - 1, 0), count - 1);
    EXPECT_EQ(axis.FirstStartingAtOrAfter(std::int64_t(2'500'000) * 1000, 0), 2'500'000);
    axis.SetSize(0, 0);
    EXPECT_EQ(axis.Total(), total - 1000);
    EXPECT_EQ(axis.FirstEndingAfter(0, 0), 1);

    CGridAxis wide;
    wide.Resize(3, INT_MAX);
    EXPECT_EQ(wide.Total(), std::int64_t(INT_MAX) * 3);
    EXPECT_EQ(wide.FirstEndingAfter(std::int64_t(INT_MAX) * 2, 0), 2);
}

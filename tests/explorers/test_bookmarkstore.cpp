// The favourites store: entries matched whole, the stored bytes after each change,
// the file written at once, one list per connection key, and what it refuses.
#include "explorers/bookmarkstore.h"
#include "platform/profilestore.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<CBookMarkStore::Entry>;

// Each test gets its own temporary folder with a profile.ini in it. The store under test writes
// through m_profile, and Stored reads the raw text back from the same profile object, so tests
// compare the exact bytes and not the store's own reading of them.
class BookMarkStoreTest : public ::testing::Test {
protected:
    std::string Path() const { return m_dir.filePath(QStringLiteral("profile.ini")).toStdString(); }
    std::string Stored(const std::string& key = "PostgreSQL-h-db")
    {
        // The fallback "(none)" tells a key that was not written apart from an emptied list, which
        // is stored as "<>".
        return m_profile.GetString(CBookMarkStore::kSection, key, "(none)");
    }

    // The order of these members matters: m_profile's initialiser calls Path(), which needs m_dir,
    // and m_store takes the address of m_profile.
    QTemporaryDir m_dir;
    platform::CProfileStore m_profile{Path()};
    CBookMarkStore m_store{&m_profile};
    std::string m_error;
};

TEST_F(BookMarkStoreTest, ChangesLeaveTheExpectedBytes)
{
    // Each step applied in order; the stored text (with its brackets) after it.
    struct Step {
        char op; // '+' add, '-' remove, 'c' clear
        int kind;
        const char* name;
        const char* stored;
        bool duplicate;
    };
    const Step steps[] = {
        {'+', OBJKIND_SEQUENCE, "x", "<10\rx\n>", false},
        {'+', OBJKIND_TABLE, "x", "<10\rx\n0\rx\n>", false},      // "0\rx\n" is no entry of "10\rx\n"
        {'+', OBJKIND_TABLE, "x", "<10\rx\n0\rx\n>", true},       // already stored
        {'+', OBJKIND_VIEW, "dept view", "<10\rx\n0\rx\n2\rdept view\n>", false},
        {'-', OBJKIND_TABLE, "x", "<10\rx\n2\rdept view\n>", false}, // the sequence stays whole
        {'-', OBJKIND_TABLE, "x", "<10\rx\n2\rdept view\n>", false}, // not stored: nothing
        {'-', OBJKIND_SEQUENCE, "x", "<2\rdept view\n>", false},
        {'c', 0, "", "<>", false},
    };
    m_store.SetKey("PostgreSQL-h-db");
    for (const Step& s : steps) {
        // Labels a failure with the step, for example "+10x" for adding the sequence x.
        SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.kind) + s.name);
        bool ok = s.op == '+' ? m_store.Add(s.kind, s.name, m_error)
                  : s.op == '-' ? m_store.Remove(s.kind, s.name, m_error)
                                : m_store.RemoveAll(m_error);
        // Adding an entry twice and removing an absent one both count as success; the first shows
        // in IsDuplicate, and both leave the stored bytes unchanged.
        ASSERT_TRUE(ok) << m_error;
        EXPECT_EQ(Stored(), s.stored);
        if (s.op == '+') {
            EXPECT_EQ(m_store.IsDuplicate(), s.duplicate);
        }
    }
}

TEST_F(BookMarkStoreTest, IterationAndSnapshotReadTheSameEntries)
{
    struct Case {
        const char* stored;
        Entries entries;
    };
    // An entry is the kind, a carriage return, the name and a line feed. In " 3\rp\n" the leading
    // blank is tolerated and gives kind 3, while a line without a carriage return is skipped and
    // reading goes on after it.
    const Case cases[] = {
        {"<>", {}},
        {"<0\remp\n>", {{0, "emp"}}},
        {"<0\remp\n2\rdept_view\n>", {{0, "emp"}, {2, "dept_view"}}},
        {"<0\remp\n2\rtail>", {{0, "emp"}}},                 // a remainder without its line feed
        {"<64\rfar\n-1\rneg\n 3\rp\n>", {{3, "p"}}},          // kinds outside 0..63 skipped
        {"<noreturn\n0\rb\n>", {{0, "b"}}},
    };
    m_store.SetKey("k");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written past the store, under a key set once before the loop, so Entries must pick up
        // the new text by itself.
        m_profile.WriteString(CBookMarkStore::kSection, "k", c.stored);
        EXPECT_EQ(m_store.Entries(), c.entries);
        Entries walked;
        // The previous case left the walk at its end, so it has to be restarted here.
        m_store.Load();
        // IsEnd must already look past entries that will be skipped. After emp in the case
        // "<0\remp\n2\rtail>" it has to be true, or the loop would add an entry that Entries does
        // not have.
        while (!m_store.IsEnd()) {
            CBookMarkStore::Entry e;
            m_store.GetNext(e.first, e.second);
            walked.push_back(e);
        }
        EXPECT_EQ(walked, c.entries);
    }
}

TEST_F(BookMarkStoreTest, JapaneseNamesSurviveAReloadAndKeysStayApart)
{
    m_store.SetKey("PostgreSQL-one-db");
    ASSERT_TRUE(m_store.Add(OBJKIND_TABLE, "社員 表", m_error));
    m_store.SetKey("PostgreSQL-two-db");
    ASSERT_TRUE(m_store.Add(OBJKIND_VIEW, "ソ表", m_error));

    // Nothing saves explicitly between Add and this second reader, so the names can be found here
    // because Add wrote the file itself.
    platform::CProfileStore reread(Path());
    ASSERT_TRUE(reread.Load());
    CBookMarkStore again(&reread);
    again.SetKey("PostgreSQL-one-db");
    EXPECT_EQ(again.Entries(), (Entries{{OBJKIND_TABLE, "社員 表"}}));
    again.SetKey("PostgreSQL-two-db");
    EXPECT_EQ(again.Entries(), (Entries{{OBJKIND_VIEW, "ソ表"}}));
    again.SetKey("PostgreSQL-three-db");
    EXPECT_TRUE(again.Entries().empty());
}

TEST_F(BookMarkStoreTest, RefusesLineBreaksAndReportsAFailedSave)
{
    m_store.SetKey("k");
    // Both line break characters are separators of the stored format: "two\nlines" would be stored
    // as "0\rtwo\n" followed by a stray "lines\n".
    EXPECT_FALSE(m_store.Add(OBJKIND_TABLE, "two\nlines", m_error));
    EXPECT_NE(m_error.find("改行"), std::string::npos);
    EXPECT_FALSE(m_store.Add(OBJKIND_TABLE, "cr\rname", m_error));
    EXPECT_EQ(Stored("k"), "(none)");

    // The profile's folder is a plain file: the save cannot succeed.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::CProfileStore broken(m_dir.filePath(QStringLiteral("blocker/profile.ini")).toStdString());
    CBookMarkStore store(&broken);
    store.SetKey("k");
    // Still holds the text of the refusals above, which would hide a failed save that sets no
    // message.
    m_error.clear();
    EXPECT_FALSE(store.Add(OBJKIND_TABLE, "emp", m_error));
    EXPECT_NE(m_error.find("保存できませんでした"), std::string::npos);
    EXPECT_FALSE(store.RemoveAll(m_error));
}

} // namespace

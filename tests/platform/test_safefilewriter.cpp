// Replacing a file: links followed, read-only files refused, modes, temporaries.
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

std::string Folder(const char* name)
{
    // XDG_CONFIG_HOME must be set before the tests run, since a null from getenv cannot become a
    // string.
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/safe-" + name;
    MakeFolders(dir, 0700);
    return dir;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadFileUtf8Path(path, bytes)) << path;
    return bytes;
}

unsigned Mode(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so a
    // plain file compares as 0640 rather than 0100640.
    return st.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened gives an empty list. Names starting with a dot are kept, so a
    // hidden leftover would show up too.
    while (const dirent* e = d ? ::readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d) ::closedir(d);
    // readdir promises no order, and callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// The pid of a process that has ended.
pid_t DeadPid()
{
    // The parent waits for the child, which frees its process entry. Without that the child would
    // stay a zombie, whose pid still looks alive to a signal 0 check.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

TEST(SafeFileWriter, SavingThroughLinksReplacesTheTargetAndKeepsTheLinks)
{
    const std::string dir = Folder("links");
    ASSERT_TRUE(MakeFolders(dir + "/real", 0700));
    ASSERT_TRUE(WriteFileAtomicUtf8Path(dir + "/real/表.sql", "old"));
    // A relative link to a link to the file.
    ASSERT_EQ(::symlink("real/表.sql", (dir + "/first").c_str()), 0);
    // The chain is second, first, real/表.sql. The last step is relative, so it must be resolved
    // against the folder holding first, not the working directory.
    ASSERT_EQ(::symlink(("" + dir + "/first").c_str(), (dir + "/second").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomicUtf8Path(dir + "/second", "new"));
    EXPECT_EQ(Read(dir + "/real/表.sql"), "new");
    struct stat st {};
    // lstat reports on the link itself; stat would follow it and see a regular file either way.
    ASSERT_EQ(::lstat((dir + "/second").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir + "/first").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A dangling link makes its target.
    ASSERT_EQ(::symlink("real/new.sql", (dir + "/dangling").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomicUtf8Path(dir + "/dangling", "made"));
    EXPECT_EQ(Read(dir + "/real/new.sql"), "made");
    // A loop is an error, and nothing is written.
    ASSERT_EQ(::symlink("loopb", (dir + "/loopa").c_str()), 0);
    ASSERT_EQ(::symlink("loopa", (dir + "/loopb").c_str()), 0);
    EXPECT_FALSE(WriteFileAtomicUtf8Path(dir + "/loopa", "x"));
    EXPECT_EQ(LastSystemError(), ELOOP);
}

TEST(SafeFileWriter, ReadOnlyFilesAreRefusedUnlessAllowed)
{
    const std::string dir = Folder("readonly");
    const std::string path = dir + "/locked.sql";
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "kept", 0444));
    EXPECT_TRUE(CSafeFileWriter::IsReadOnly(path));
    CSafeFileWriter w;
    EXPECT_FALSE(w.Open(path));
    EXPECT_TRUE(w.RefusedReadOnly());
    EXPECT_EQ(LastSystemError(), EACCES);
    EXPECT_EQ(Read(path), "kept");
    // With the user's word it is replaced, and stays read-only.
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "changed", 0644, FileModePolicy::Keep, true));
    EXPECT_EQ(Read(path), "changed");
    // 0644 was asked for, but Keep carries over the old file's 0444.
    EXPECT_EQ(Mode(path), 0444u);
    // A missing file does not count as read-only, or new files would be refused.
    EXPECT_FALSE(CSafeFileWriter::IsReadOnly(dir + "/missing.sql"));
}

TEST(SafeFileWriter, ModesAreKeptOrForced)
{
    const std::string dir = Folder("modes");
    const std::string path = dir + "/f";
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "a", 0640));
    EXPECT_EQ(Mode(path), 0640u);
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "b", 0600));
    EXPECT_EQ(Mode(path), 0640u); // a replaced file keeps its mode
    // Force applies the passed mode to a file that is already there; under the default policy the
    // same 0600 was ignored just above.
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "c", 0600, FileModePolicy::Force));
    EXPECT_EQ(Mode(path), 0600u);
}

TEST(SafeFileWriter, OnlyCommitReplacesAndNothingIsLeftBehind)
{
    const std::string dir = Folder("commit");
    const std::string path = dir + "/data.csv";
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "old"));
    {
        CSafeFileWriter w;
        ASSERT_TRUE(w.Open(path));
        // This is 1,048,576 bytes in one call, so data has to leave memory before any commit, yet
        // the path must still read as the old file.
        ASSERT_TRUE(w.Write(std::string(1 << 20, 'x'))); // past the buffer
        EXPECT_EQ(Read(path), "old");
    } // dropped without a commit
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"data.csv"});

    CSafeFileWriter w;
    ASSERT_TRUE(w.Open(path));
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const std::string line = std::to_string(i) + ",値\r\n";
        ASSERT_TRUE(w.Write(line));
        expected += line;
    }
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"data.csv"});
    // Commit ends the save, so a later write is refused.
    EXPECT_FALSE(w.Write("late"));
}

TEST(SafeFileWriter, StaleTemporariesOfDeadSavesGoAtTheNextSave)
{
    const std::string dir = Folder("stale");
    const std::string path = dir + "/p.ini";
    // A temporary is named by the prefix for its target, the writer's pid, a dash and a suffix,
    // and lies in the target's folder. The pid is what tells an abandoned one from one in use.
    const std::string prefix = dir + "/" + CSafeFileWriter::TempPrefix("p.ini");
    const std::string dead = prefix + std::to_string(DeadPid()) + "-abcdef";
    // The parent process started this test and is normally still running, which gives a live pid
    // other than our own.
    const std::string live = prefix + std::to_string(::getppid()) + "-ghijkl";
    const std::string other = dir + "/" + CSafeFileWriter::TempPrefix("q.ini") + std::to_string(DeadPid()) + "-mnopqr";
    for (const std::string& p : {dead, live, other}) ASSERT_TRUE(WriteFileAtomicUtf8Path(p, "half"));
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "whole"));
    struct stat st {};
    EXPECT_NE(::stat(dead.c_str(), &st), 0);  // a dead process's temporary of this file
    EXPECT_EQ(::stat(live.c_str(), &st), 0);  // a save that may still be running
    EXPECT_EQ(::stat(other.c_str(), &st), 0); // another file's
}

TEST(SafeFileWriter, FoldersAndMissingFoldersAreErrors)
{
    const std::string dir = Folder("errors");
    CSafeFileWriter w;
    EXPECT_FALSE(w.Open(dir));
    EXPECT_EQ(LastSystemError(), EISDIR);
    // The writer does not make missing folders. The same object can be tried again after a failed
    // Open.
    EXPECT_FALSE(w.Open(dir + "/no/such/file"));
    EXPECT_EQ(LastSystemError(), ENOENT);
}

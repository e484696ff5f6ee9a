// The profile file: typed values, order, damaged files and atomic saves.
#include "platform/profilestore.h"
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// A child that sets this stops inside its next save at the sync of the file
// written, and says so by a byte on this descriptor first.
int g_stop_in_fsync = -1;

} // namespace

// The test program's fsync: the real one, unless a child asked to stop in it.
extern "C" int fsync(int fd)
{
    if (g_stop_in_fsync >= 0) {
        const char byte = 1;
        if (::write(g_stop_in_fsync, &byte, 1) == 1)
            for (;;)
                ::pause();
        ::_exit(1);
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

std::string TempPath(const char* name)
{
    std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/profile-" + name + "-" + std::to_string(::getpid());
    MakeFolders(dir, 0700);
    return dir + "/profile.ini";
}

} // namespace

TEST(ProfileStore, RoundTripOfTypedValuesInOrder)
{
    const std::string path = TempPath("roundtrip");
    {
        CProfileStore p(path);
        p.WriteString("EditorFont", "m_font_face", "ＭＳ ゴシック");
        p.WriteInt("EditorFont", "m_font_size", -12);
        p.WriteBinary("ControlBar", "State", {0, 1, 0xFF, '\n'});
        p.WriteString("EditorFont", "quoted", "a\"b\\c\r\nd=e;[x]");
        p.WriteString("Odd", "key=with;chars[]", std::string("\x81", 1)); // not valid CP932
        p.WriteString("EditorFont", "m_font_face", "表示"); // rewrite keeps the position
        ASSERT_TRUE(p.Save());
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("EditorFont", "m_font_face"), "表示");
    EXPECT_EQ(q.GetInt("EditorFont", "m_font_size", 0), -12);
    EXPECT_EQ(q.GetBinary("ControlBar", "State"), (std::vector<uint8_t>{0, 1, 0xFF, '\n'}));
    EXPECT_EQ(q.GetString("EditorFont", "quoted"), "a\"b\\c\r\nd=e;[x]");
    EXPECT_EQ(q.GetString("Odd", "key=with;chars[]"), std::string("\x81", 1));
    EXPECT_EQ(q.Keys("EditorFont"), (std::vector<std::string>{"m_font_face", "m_font_size", "quoted"}));
    // A value of another type, or a missing one, gives the default.
    EXPECT_EQ(q.GetInt("EditorFont", "m_font_face", 7), 7);
    EXPECT_EQ(q.GetString("Nope", "x", "def"), "def");
    q.DeleteKey("EditorFont", "quoted");
    EXPECT_FALSE(q.HasKey("EditorFont", "quoted"));
}

TEST(ProfileStore, MissingOrDamagedFileLoadsEmptyAndIsKept)
{
    const std::string path = TempPath("damaged");
    CProfileStore missing(path);
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.Keys("x").empty());

    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "[A]\nkey=\"unterminated\n\x01garbage", 0600));
    CProfileStore p(path);
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(p.GetString("A", "key", "def"), "def");
    std::string kept;
    EXPECT_TRUE(ReadFileUtf8Path(path + ".bad", kept)); // the user's data is not thrown away
    EXPECT_NE(kept.find("garbage"), std::string::npos);
}

TEST(ProfileStore, KillDuringSaveLeavesTheOldFileReadable)
{
    const std::string path = TempPath("kill");
    const std::string folder = path.substr(0, path.rfind('/'));
    {
        CProfileStore p(path);
        p.WriteString("S", "k", "old");
        ASSERT_TRUE(p.Save());
    }
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        CProfileStore p(path);
        p.WriteString("S", "k", "new");
        p.WriteString("S", "big", std::string(1 << 20, 'x'));
        g_stop_in_fsync = pipe_fds[1];
        p.Save();
        ::_exit(0); // the save went by without syncing anything
    }
    ::close(pipe_fds[1]);
    // The child says it is inside the save: the new profile is written to its
    // temporary file, which has not replaced the old one yet.
    pollfd wait{pipe_fds[0], POLLIN, 0};
    char said = 0;
    const bool inside = ::poll(&wait, 1, 30000) == 1 && ::read(pipe_fds[0], &said, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(inside) << "the child's save never reached the sync of its temporary file";
    EXPECT_TRUE(WIFSIGNALED(status));

    // The killed save left its temporary behind, with all of the new profile in it.
    const std::string prefix = CSafeFileWriter::TempPrefix("profile.ini");
    std::vector<std::string> temporaries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            temporaries.push_back(entry.path().string());
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(temporaries[0]), std::uintmax_t(1) << 20);

    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("S", "k"), "old");
    EXPECT_FALSE(q.HasKey("S", "big"));
    // The next save goes through and takes the dead save's temporary away.
    q.WriteString("S", "k", "after");
    ASSERT_TRUE(q.Save());
    EXPECT_FALSE(std::filesystem::exists(temporaries[0]));
    CProfileStore r(path);
    ASSERT_TRUE(r.Load());
    EXPECT_EQ(r.GetString("S", "k"), "after");
}

TEST(ProfileStore, KeysThatLookLikeCommentsSurvive)
{
    const std::string path = TempPath("comment");
    {
        CProfileStore p(path);
        p.WriteString("#Section", "#key", "v1");
        p.WriteString("S", ";key", "v2");
        ASSERT_TRUE(p.Save());
    }
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("#Section", "#key"), "v1");
    EXPECT_EQ(q.GetString("S", ";key"), "v2");
}

TEST(ProfileStore, OutOfRangeNumbersAndRepeatedSectionsAndKeys)
{
    const std::string path = TempPath("repeated");
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path,
                                        "[A]\nbig=dword:4294967297\nneg=dword:-2147483648\nk=\"first\"\n"
                                        "[B]\nx=dword:1\n"
                                        "[A]\nlate=dword:2\nk=\"second\"\n",
                                        0600));
    CProfileStore p(path);
    ASSERT_TRUE(p.Load());
    EXPECT_EQ(p.GetInt("A", "big", 7), 7);
    EXPECT_EQ(p.GetInt("A", "neg", 7), INT_MIN);
    EXPECT_EQ(p.GetInt("A", "late", 0), 2);
    EXPECT_EQ(p.GetString("A", "k"), "second");
    EXPECT_EQ(p.Keys("A"), (std::vector<std::string>{"neg", "k", "late"}));
    ASSERT_TRUE(p.Save());
    std::string saved;
    ASSERT_TRUE(ReadFileUtf8Path(path, saved));
    EXPECT_EQ(saved.find("[A]"), saved.rfind("[A]")); // written back as one section
}

TEST(ProfileStore, SaveMakesTheFileAndFolderPrivateAgain)
{
    const std::string path = TempPath("modes");
    const std::string folder = path.substr(0, path.rfind('/'));
    {
        CProfileStore p(path);
        p.WriteString("S", "k", "v");
        ASSERT_TRUE(p.Save());
    }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    CProfileStore p(path);
    ASSERT_TRUE(p.Load());
    ASSERT_TRUE(p.Save());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Two instances of the program share one profile, as they would share a registry
// key: each save writes only what its own instance changed since its last look.
TEST(ProfileStore, SavesInTurnKeepTheOtherInstancesKeys)
{
    const std::string path = TempPath("shared");
    {
        CProfileStore seed(path);
        seed.WriteString("S", "first", "seed");
        seed.WriteString("S", "gone", "seed");
        seed.WriteString("S", "both", "seed");
        ASSERT_TRUE(seed.Save());
    }
    CProfileStore a(path), b(path);
    ASSERT_TRUE(a.Load());
    ASSERT_TRUE(b.Load());
    a.WriteString("S", "from-a", "a");
    a.DeleteKey("S", "gone");
    a.WriteString("S", "both", "a");
    b.WriteInt("Other", "from-b", 2);
    b.WriteString("S", "both", "b");
    b.WriteString("S", "first", "b"); // an existing key keeps its place
    ASSERT_TRUE(a.Save());
    ASSERT_TRUE(b.Save());

    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("S", "from-a"), "a");
    EXPECT_EQ(q.GetInt("Other", "from-b"), 2);
    EXPECT_FALSE(q.HasKey("S", "gone")) << "b never touched it: its stale copy must not bring it back";
    EXPECT_EQ(q.GetString("S", "both"), "b"); // the last saver's value
    EXPECT_EQ(q.GetString("S", "first"), "b");
    EXPECT_EQ(q.Keys("S"), (std::vector<std::string>{"first", "both", "from-a"}));
    // Each store now holds the merged contents as its own.
    EXPECT_EQ(b.GetString("S", "from-a"), "a");
    EXPECT_FALSE(b.HasKey("S", "gone"));

    // The changes journalled are saved once: a's next save leaves b's value alone.
    a.WriteString("S", "later", "a");
    ASSERT_TRUE(a.Save());
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("S", "both"), "b");
    EXPECT_EQ(q.GetString("S", "later"), "a");
}

// Settings are written back whole at exit: an instance that changed nothing
// leaves alone what another saved, while a real change still wins.
TEST(ProfileStore, WritingBackAnUnchangedValueKeepsAnotherInstancesSave)
{
    const std::string path = TempPath("unchanged");
    {
        CProfileStore seed(path);
        seed.WriteString("Settings", "font", "seed");
        seed.WriteInt("Settings", "size", 10);
        seed.WriteBinary("Settings", "layout", {1, 2});
        ASSERT_TRUE(seed.Save());
    }
    CProfileStore a(path), b(path);
    ASSERT_TRUE(a.Load());
    ASSERT_TRUE(b.Load());
    b.WriteString("Settings", "font", "b");
    b.WriteInt("Settings", "size", 12);
    b.WriteBinary("Settings", "layout", {3});
    ASSERT_TRUE(b.Save());
    // a writes back what it loaded, and changes one value to another type.
    a.WriteString("Settings", "font", "seed");
    a.WriteInt("Settings", "size", 10);
    a.WriteBinary("Settings", "layout", {1, 2});
    a.WriteString("Settings", "size", "10");
    ASSERT_TRUE(a.Save());

    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetString("Settings", "font"), "b");
    EXPECT_EQ(q.GetBinary("Settings", "layout"), std::vector<uint8_t>{3});
    EXPECT_EQ(q.GetString("Settings", "size"), "10") << "a change of type is a change";
}

// A list kept as a section (the recent files) is deleted and written again whole:
// the file then holds exactly that list, with none of another instance's entries.
TEST(ProfileStore, ASectionRewrittenByOneInstanceIsSavedWhole)
{
    const std::string path = TempPath("list");
    auto writeList = [](CProfileStore& p, std::vector<std::string> files) {
        p.DeleteSection("Recent");
        for (size_t i = 0; i < files.size(); ++i)
            p.WriteString("Recent", "File" + std::to_string(i + 1), files[i]);
    };
    {
        CProfileStore seed(path);
        writeList(seed, {"s1", "s2", "s3", "s4"});
        seed.WriteString("Z", "k", "seed");
        ASSERT_TRUE(seed.Save());
    }
    CProfileStore a(path), b(path);
    ASSERT_TRUE(a.Load());
    ASSERT_TRUE(b.Load());
    writeList(b, {"b1", "b2"});
    ASSERT_TRUE(b.Save());
    a.WriteString("Z", "k", "a"); // a never touched the list
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(a.Keys("Recent"), (std::vector<std::string>{"File1", "File2"}));
    EXPECT_EQ(a.GetString("Recent", "File2"), "b2");

    writeList(a, {"a1", "a2", "a3"});
    writeList(a, {"a1", "a2", "a3"}); // rewritten twice before one save
    ASSERT_TRUE(a.Save());
    ASSERT_TRUE(b.Save()); // nothing of b's own is left to save
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.Keys("Recent"), (std::vector<std::string>{"File1", "File2", "File3"}));
    EXPECT_EQ(q.GetString("Recent", "File3"), "a3");
    EXPECT_EQ(q.GetString("Z", "k"), "a");

    // A section deleted and not written again is gone for everyone.
    b.DeleteSection("Recent");
    ASSERT_TRUE(b.Save());
    ASSERT_TRUE(q.Load());
    EXPECT_TRUE(q.Keys("Recent").empty());
    EXPECT_EQ(q.GetString("Z", "k"), "a");
}

TEST(ProfileStore, AFileDamagedBeforeASaveIsKeptAsideAndTheChangesWrittenAlone)
{
    const std::string path = TempPath("damagedlater");
    CProfileStore p(path);
    p.WriteString("S", "old", "v");
    ASSERT_TRUE(p.Save());
    ASSERT_TRUE(WriteFileAtomicUtf8Path(path, "[S]\nold=\"v\"\n\x01garbage", 0600));
    p.WriteString("S", "new", "w");
    ASSERT_TRUE(p.Save());
    std::string kept;
    EXPECT_TRUE(ReadFileUtf8Path(path + ".bad", kept));
    EXPECT_NE(kept.find("garbage"), std::string::npos);
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.Keys("S"), (std::vector<std::string>{"new"}));
}

// Two processes that save over and over: the lock beside the file makes each
// read-merge-write one step, so no save drops what the other has just written.
TEST(ProfileStore, SavesOfTwoProcessesInterleavedLoseNothing)
{
    const std::string path = TempPath("processes");
    constexpr int kSaves = 150;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
            ::close(go[1]);
            char byte;
            if (::read(go[0], &byte, 1) != 0) ::_exit(2); // both start when the pipe closes
            CProfileStore p(path);
            p.Load();
            const std::string own = "P" + std::to_string(n);
            bool ok = true;
            for (int i = 0; i < kSaves; ++i) {
                p.WriteInt(own, "k" + std::to_string(i), i);
                p.WriteInt("Both", "last", n);
                ok = p.Save() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    for (int n = 0; n < 2; ++n) {
        const std::string own = "P" + std::to_string(n);
        ASSERT_EQ(q.Keys(own).size(), size_t(kSaves)) << own;
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(q.GetInt(own, "k" + std::to_string(i), -1), i) << own;
    }
    EXPECT_TRUE(q.HasKey("Both", "last"));
}

// Writes made on another thread while a save reads and writes the file are not
// lost: they stay for the next save.
TEST(ProfileStore, WritesDuringASaveReachTheNextOne)
{
    const std::string path = TempPath("threads");
    constexpr int kKeys = 2000;
    CProfileStore p(path);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kKeys; ++i)
            p.WriteInt("T", "k" + std::to_string(i), i);
        done = true;
    });
    while (!done)
        ASSERT_TRUE(p.Save());
    writer.join();
    ASSERT_TRUE(p.Save());
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    ASSERT_EQ(q.Keys("T").size(), size_t(kKeys));
    EXPECT_EQ(q.GetInt("T", "k1999", -1), 1999);
}

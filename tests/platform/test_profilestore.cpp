// The profile file: typed values, order, damaged files and atomic saves.
#include "platform/profilestore.h"
#include "platform/fileaccess.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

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
    {
        CProfileStore p(path);
        p.WriteString("S", "k", "old");
        ASSERT_TRUE(p.Save());
    }
    // A child writes huge profiles in a loop and is killed at some point of a save.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CProfileStore p(path);
        p.WriteString("S", "k", "new");
        p.WriteString("S", "big", std::string(8 << 20, 'x'));
        for (;;) p.Save();
    }
    ::usleep(300000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    CProfileStore q(path);
    ASSERT_TRUE(q.Load());
    const std::string k = q.GetString("S", "k");
    EXPECT_TRUE(k == "old" || k == "new") << k;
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

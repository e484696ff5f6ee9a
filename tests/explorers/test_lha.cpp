// The LHA archiver: archives of every method that lha and 7-Zip accept and that come
// back byte for byte, names of every header level read from their raw bytes,
// entries that must write nothing outside the target, damaged data, compression
// failures that keep the old archive, and the self-extracting archive.
#include "explorers/lhaarchiver.h"
#include "explorers/lhaarchivewriter.h"
#include "explorers/lhaextractor.h"
#include "grepfixture.h"
#include "lhatestarchive.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lhatest::Archive;
using lhatest::Entry;
using lhatest::FF;

// Paths built on t.Fs() are in the file-system form, so a Japanese name has to be converted before
// it is appended to one. t.Write() takes the same literal unconverted.
std::string Utf8(const char* sjis) { return platform::ToFsPath(sjis); }

std::string ReadAll(const std::string& fs) { return TempTree::ReadFs(fs); }
bool Exists(const std::string& fs) { return TempTree::ExistsFs(fs); }

// Gives the tool's exit code, or -1 if it did not start, ran longer than 60 seconds or crashed. A
// caller that compares with 0 therefore sees each of these as a failure.
int RunTool(const QString& program, const QStringList& args, const QString& cwd = {})
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Relative paths of everything below the folder. The folder itself is left out by -mindepth 1, and
// links are listed but not followed. The result is sorted because find reports entries in
// directory order.
std::vector<std::string> Listing(const std::string& fs_dir)
{
    std::vector<std::string> out;
    QProcess p;
    // The doubled backslash hands find its own \n escape, which makes it print one path per line.
    p.start(QStringLiteral("find"), {QString::fromStdString(fs_dir), QStringLiteral("-mindepth"), QStringLiteral("1"),
                                     QStringLiteral("-printf"), QStringLiteral("%P\\n")});
    p.waitForFinished();
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// The methods of the entries of a level-2 archive written by the archiver.
std::vector<std::string> Methods(const std::string& archive, size_t at = 0)
{
    const std::string a = ReadAll(archive);
    std::vector<std::string> methods;
    // Walks from header to header. A level-2 header starts with its total size in two bytes, low
    // byte first, has the method at offset 2 and the packed size at offset 7. The next header
    // follows the packed data: a 46-byte header with 10 packed bytes moves the position on by 56.
    while (at + 2 <= a.size()) {
        const size_t size = static_cast<uint8_t>(a[at]) | (static_cast<uint8_t>(a[at + 1]) << 8);
        // A zero byte where a header should start is the end mark. Testing the low byte alone also
        // stops at a size such as 0x0100, so the walk counts on headers whose size has a low byte
        // other than zero.
        if (size == 0 || a[at] == 0)
            break;
        methods.push_back(a.substr(at + 2, 5));
        uint32_t packed = 0;
        // The four bytes are stored low byte first, so they are read from the last to the first:
        // 0A 01 00 00 becomes 0x10A, which is 266.
        for (int i = 3; i >= 0; --i)
            packed = (packed << 8) | static_cast<uint8_t>(a[at + 7 + i]);
        at += size + packed;
    }
    return methods;
}

// Every test gets a fresh archiver and a message box hook that records the texts instead of
// showing them. Tests judge an outcome by the return value, by the recorded boxes and by what is
// on disk.
class LhaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Error boxes go to errors and boxes of all other kinds to infos. The answer is Ok each
        // time, so no test waits for a user.
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            (kind == platform::BoxKind::Error ? errors : infos).push_back(text);
            return platform::BoxAnswer::Ok;
        });
        // A fatal failure here keeps the test body from running with an archiver that could not be
        // loaded.
        ASSERT_TRUE(archiver.LoadDll());
    }
    // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed.
    void TearDown() override { platform::SetMessageBoxHook({}); }

    // The tree every round trip packs: an empty file, one byte, 64 KiB + 1 of noise,
    // 200 KB of one short pattern, text, Japanese names and an empty folder.
    void MakeTree(const TempTree& t)
    {
        // The fixed seed gives the same noise in every run. Noise does not shrink, which is what
        // makes the automatic method store noise.bin.
        std::mt19937 rng(1);
        std::string noise(65537, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "SELECT " + std::to_string(i % 97) + " FROM 表ソ;\r\n";
        t.Write("src/empty.txt", "");
        t.Write("src/one.bin", "x");
        t.Write("src/noise.bin", noise);
        std::string repeat;
        // Ten bytes are added per round, so the loop ends at exactly 200000 bytes after 20000
        // rounds.
        while (repeat.size() < 200000)
            repeat += "abcabcabcd";
        t.Write("src/repeat.bin", repeat);
        t.Write("src/日本語/表ソ.txt", text);
        // No file is written into this folder, so it has to be made explicitly. It checks that a
        // folder without files gets an entry of its own.
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "src/" + Utf8("空")));
    }

    // Settings such as the method or the folder option stay in force between calls within one
    // test, so tests set what they depend on before calling.
    CLhaArchiver archiver;
    // Filled by the hook in the order of the boxes. A test with several steps clears them in
    // between, so that a count covers one step only.
    std::vector<std::string> errors, infos;
};

// The methods lhasa's listing gives the entries, in the archive's order (it shows
// non-ASCII names as "?").
std::vector<std::string> ListedMethods(const std::string& archive)
{
    // simplified() reduces each run of blanks to one, so the split yields clean fields. A
    // five-character field of the form -lh?- is taken as the method, which includes -lhd- for
    // folders. If lhasa cannot run, the list is empty and the caller's comparison fails.
    QProcess p;
    p.start(QStringLiteral("lhasa"), {QStringLiteral("v"), QString::fromStdString(archive)});
    p.waitForFinished(60000);
    std::vector<std::string> methods;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        for (const QByteArray& field : line.simplified().split(' ')) {
            if (field.size() == 5 && field.startsWith("-lh") && field.endsWith('-'))
                methods.push_back(field.toStdString());
        }
    }
    return methods;
}

// Packs the same tree with each method setting and checks every archive by independent tools and
// by the archiver's own extraction, comparing file contents with the source.
TEST_F(LhaTest, EveryMethodRoundTripsThroughLhaSevenZipAndOurExtraction)
{
    TempTree t;
    MakeTree(t);
    const std::vector<std::string> files = {"empty.txt", "one.bin", "noise.bin", "repeat.bin",
                                            Utf8("日本語/表ソ.txt")};
    // The methods of noise.bin, one.bin, repeat.bin and 日本語/表ソ.txt.
    const std::vector<std::string> expected[] = {
        {"-lh0-", "-lh0-", "-lh0-", "-lh0-"},
        {"-lh1-", "-lh1-", "-lh1-", "-lh1-"},
        {"-lh5-", "-lh5-", "-lh5-", "-lh5-"},
        {"-lh6-", "-lh6-", "-lh6-", "-lh6-"},
        {"-lh7-", "-lh7-", "-lh7-", "-lh7-"},
        {"-lh0-", "-lh0-", "-lh7-", "-lh7-"}, // automatic: what does not shrink is stored
    };
    // The number is both the archiver's method setting and the index into the expected table: 1
    // stands for -lh1-, 2 for -lh5-, 3 for -lh6-, 4 for -lh7- and 5 for the automatic choice.
    for (int method = 0; method <= 5; ++method) {
        SCOPED_TRACE(method);
        archiver.SetCompressMethod(method);
        const std::string archive = t.Fs() + "m" + std::to_string(method) + ".lzh";
        // In these tests the last argument is true when the source is a folder and false when it
        // is a single file.
        ASSERT_TRUE(archiver.Compress(t.Fs() + "src", archive, nullptr, true));
        EXPECT_EQ(RunTool("lha", {"t", QString::fromStdString(archive)}), 0);
        // 7-Zip reads no -lh1- data at all ("Unsupported Method"); it lists the archive.
        EXPECT_EQ(RunTool("7zz", {method == 1 ? "l" : "t", QString::fromStdString(archive)}), 0);

        // In name order: empty.txt (always stored), noise.bin, one.bin, repeat.bin,
        // 日本語 (folder), its 表ソ.txt, 空 (folder).
        const std::vector<std::string>& e = expected[method];
        EXPECT_EQ(ListedMethods(archive), (std::vector<std::string>{"-lh0-", e[0], e[1], e[2], "-lhd-", e[3], "-lhd-"}));

        // lha writes the stored (CP932) names as they are.
        const std::string by_lha = t.Fs() + "lha" + std::to_string(method);
        ASSERT_TRUE(platform::MakeFolders(by_lha));
        // lha extracts into its working directory, so it is started inside by_lha.
        ASSERT_EQ(RunTool("lha", {"xq", QString::fromStdString(archive)}, QString::fromStdString(by_lha)), 0);
        const std::string ours = t.Fs() + "ours" + std::to_string(method) + "/";
        ASSERT_TRUE(platform::MakeFolders(ours));
        // With the option off the entries land directly in the given folder. With it on they would
        // go into a subfolder named after the archive, and the paths compared below would not
        // match.
        archiver.SetAutoCreateFolder(false);
        ASSERT_TRUE(archiver.Extract(archive, ours, nullptr));
        for (const std::string& f : files) {
            const std::string original = ReadAll(t.Fs() + "src/" + f);
            EXPECT_EQ(ReadAll(ours + f), original) << f;
            // lha leaves the names in CP932 bytes on disk, so the UTF-8 name is converted back to
            // find its file.
            EXPECT_EQ(ReadAll(by_lha + "/" + platform::FromFsPath(f)), original) << f;
        }
        EXPECT_TRUE(Exists(ours + Utf8("空")));
        // Qt cannot name lha's CP932 file names to remove them.
        RunTool("rm", {"-rf", QString::fromStdString(by_lha)});
    }
    // The list is not cleared between the rounds, so this covers all six methods.
    EXPECT_TRUE(errors.empty());
}


// Checks that names are handled as double-byte text. In CP932 ア is 83 41 and ヂ is 83 61:
// lower-casing byte by byte turns 41 into 61 and so changes the character. Splitting at each 5C
// byte would likewise cut 表 (95 5C) and ソ (83 5C) in half.
TEST_F(LhaTest, NamesOfEveryLevelComeFromTheirRawBytes)
{
    TempTree t;
    // 表 and ソ end in 0x5C; "ア.TXT" must not be lower-cased into "ヂ.txt".
    const std::string archive = Archive({
        {0, "-lh0-", "表\\ソ.txt", "", "zero"},
        {0, "-lh0-", "ア.TXT", "", "caps0"},
        {1, "-lh0-", "ア.TXT", "表" + FF, "caps1"},
        {2, "-lh0-", "ソ.txt", "表" + FF + "ソ" + FF, "two"},
    });
    t.Write("names.lzh", archive);
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + "out"));
    archiver.SetAutoCreateFolder(false);
    ASSERT_TRUE(archiver.Extract(t.Fs() + "names.lzh", t.Fs() + "out", nullptr)) << (errors.empty() ? "" : errors[0]);
    // The level-0 entry carries its folder inside the name, after a backslash. Only that single 5C
    // separates; the one inside 表 must not.
    EXPECT_EQ(ReadAll(t.Fs() + "out/" + Utf8("表/ソ.txt")), "zero");
    EXPECT_EQ(ReadAll(t.Fs() + "out/" + Utf8("ア.TXT")), "caps0");
    EXPECT_EQ(ReadAll(t.Fs() + "out/" + Utf8("表/ア.TXT")), "caps1");
    EXPECT_EQ(ReadAll(t.Fs() + "out/" + Utf8("表/ソ/ソ.txt")), "two");
    // Success is told once for the whole archive, not once per entry.
    ASSERT_EQ(infos.size(), 1u);
}

// One archive with a single entry that the extraction has to refuse, and how the refusal is
// recognised.
struct UnsafeCase {
    const char* what;
    Entry entry;
    // Part of the expected error text. It proves that the entry was refused for the intended
    // reason and not because of some other failure.
    const char* reason;
};

// Each entry is extracted on its own into a target that has a neighbouring folder and a link
// leading to it. The extraction must fail with one error box and leave both folders as they were.
TEST_F(LhaTest, UnsafeEntriesWriteNothingOutsideTheTarget)
{
    const UnsafeCase cases[] = {
        {"absolute folder", {2, "-lh0-", "evil.txt", FF + "tmp" + FF, "x"}, "絶対パス"},
        {"absolute name", {0, "-lh0-", "/evil.txt", "", "x"}, "絶対パス"},
        {"drive name", {0, "-lh0-", "C:evil.txt", "", "x"}, "絶対パス"},
        {"parent", {0, "-lh0-", "../evil.txt", "", "x"}, "「..」"},
        {"parent in folder", {2, "-lh0-", "evil.txt", "a" + FF + ".." + FF + ".." + FF, "x"}, "「..」"},
        {"backslash parent", {0, "-lh0-", "a\\..\\..\\evil.txt", "", "x"}, "「..」"},
        {"link entry", {2, "-lhd-", "", "evil|/tmp" + FF, ""}, "リンク"},
        {"link entry in a folder", {2, "-lhd-", "", "sub" + FF + "evil|../outside" + FF, ""}, "リンク"},
        {"through a link", {2, "-lh0-", "evil.txt", "via" + FF, "x"}, "リンクを経由"},
        {"unconvertible name", {2, "-lh0-", "\x85\x40.txt", "", "x"}, "変換できません"},
    };
    for (const UnsafeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree per case keeps the remains of one case from affecting the next.
        TempTree t;
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "outside"));
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "target"));
        // Gives the entry in folder "via" a link to pass through. It is present in every case,
        // which is why the listing of the target below expects it.
        t.Link(t.Fs() + "outside", "target/via");
        t.Write("a.lzh", Archive({c.entry}));
        errors.clear();
        archiver.SetAutoCreateFolder(false);
        EXPECT_FALSE(archiver.Extract(t.Fs() + "a.lzh", t.Fs() + "target", nullptr));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        EXPECT_TRUE(Listing(t.Fs() + "outside").empty());
        // The link alone remains, so folders named by a refused entry, such as "a" or "sub", were
        // not left behind either.
        EXPECT_EQ(Listing(t.Fs() + "target"), std::vector<std::string>{"via"});
        // The place named by the entry whose folder is the absolute path /tmp.
        EXPECT_FALSE(Exists("/tmp/evil.txt"));
        // Seen from target, both ../evil.txt and a/../../evil.txt lead to this path.
        EXPECT_FALSE(Exists(t.Fs() + "evil.txt"));
    }
}

TEST_F(LhaTest, FlippedDataByteFailsAndLeavesNoFile)
{
    TempTree t;
    t.Write("src/a.txt", std::string(20000, 'a') + "tail");
    archiver.SetCompressMethod(2);
    ASSERT_TRUE(archiver.Compress(t.Fs() + "src/a.txt", t.Fs() + "a.lzh", nullptr, false));
    std::string bytes = ReadAll(t.Fs() + "a.lzh");
    // Turns over one bit near the end, past the header of the only entry. The length stays the
    // same, so the damage shows only in the data.
    bytes[bytes.size() - 3] = static_cast<char>(bytes[bytes.size() - 3] ^ 0x10);
    t.Write("bad.lzh", bytes);
    // Drops whatever the compression reported, so that the check below speaks of the extraction
    // alone.
    infos.clear();
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + "out"));
    archiver.SetAutoCreateFolder(false);
    EXPECT_FALSE(archiver.Extract(t.Fs() + "bad.lzh", t.Fs() + "out", nullptr));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a.txt"), std::string::npos) << platform::ToUtf8(errors[0]);
    EXPECT_TRUE(infos.empty());
    // The failed entry must not leave a partly written or wrong file under its name.
    EXPECT_TRUE(Listing(t.Fs() + "out").empty());
}

TEST_F(LhaTest, AHeaderDamagedBeforeTheEndMarkFailsTheExtraction)
{
    // Entries of every header level, then a header whose level byte no reader
    // knows: the entries before it come out, and the extraction still fails.
    const std::string good = Archive({
        {0, "-lh0-", "a.txt", "", "zero"},
        {1, "-lh0-", "b.txt", "", "one"},
        {2, "-lh0-", "c.txt", "", "two"},
    });
    // Built as a valid archive first and then damaged in one byte, so the header differs from a
    // good one only in its level.
    std::string bad = Archive({{2, "-lh0-", "d.txt", "", "three"}});
    bad[20] = 7;  // the header level
    struct Case {
        const char* what;
        // good ends in a one-byte end mark. Cutting that byte off lets the next header follow
        // directly. Five bytes of bad are too few to reach even the level byte at offset 20.
        std::string bytes;
        // The expected result of Extract(). A missing end mark is accepted if the data stops
        // cleanly after an entry.
        bool ok;
    } cases[] = {
        {"end mark", good, true},
        {"no end mark", good.substr(0, good.size() - 1), true},
        {"damaged header behind", good.substr(0, good.size() - 1) + bad, false},
        {"a cut header behind", good.substr(0, good.size() - 1) + bad.substr(0, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.Write("a.lzh", c.bytes);
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "out"));
        errors.clear();
        infos.clear();
        archiver.SetAutoCreateFolder(false);
        EXPECT_EQ(archiver.Extract(t.Fs() + "a.lzh", t.Fs() + "out", nullptr), c.ok);
        // c.txt is the last good entry. It must come out in all four cases, including those where
        // the extraction fails afterwards.
        EXPECT_EQ(ReadAll(t.Fs() + "out/c.txt"), "two");
        EXPECT_EQ(errors.size(), c.ok ? 0u : 1u);
        // Exactly one kind of box is expected: an information on success, an error on failure.
        EXPECT_EQ(infos.empty(), !c.ok);
    }
}

TEST_F(LhaTest, FailedCompressionKeepsTheOldArchiveAndTheSource)
{
    TempTree t;
    t.Write("src/a.txt", "a");
    // "é" has no CP932 form: the file is made by its UTF-8 bytes.
    ASSERT_TRUE(platform::WriteFileAtomicUtf8Path(t.Fs() + "src/\xC3\xA9.txt", "e"));
    // The content need not be an archive; it is a marker that shows any change to the old file.
    t.Write("old.lzh", "OLD");
    EXPECT_FALSE(archiver.Compress(t.Fs() + "src", t.Fs() + "old.lzh", nullptr, true));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Shift-JIS"), std::string::npos);
    EXPECT_EQ(ReadAll(t.Fs() + "old.lzh"), "OLD");
    // Lists the whole tree, so a temporary file left by the failed run would show up too.
    EXPECT_EQ(Listing(t.Fs()), (std::vector<std::string>{"old.lzh", "src", "src/a.txt", "src/\xC3\xA9.txt"}));

    // The source chosen as its own archive is refused and stays as it was.
    errors.clear();
    EXPECT_FALSE(archiver.Compress(t.Fs() + "src/a.txt", t.Fs() + "src/a.txt", nullptr, false));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(ReadAll(t.Fs() + "src/a.txt"), "a");
}

TEST_F(LhaTest, FolderWalkSkipsLinksAndTheArchiveItself)
{
    TempTree t;
    t.Write("src/a.txt", "a");
    // This link leads to the parent of src, so a walk that followed it would come back into src
    // without end.
    t.Link("..", "src/loop");
    t.Link("a.txt", "src/alias.txt");
    // The archive to be written lies inside the folder being packed, so the walk meets the old
    // file under the name of its own output.
    t.Write("src/pack.lzh", "OLD");
    ASSERT_TRUE(archiver.Compress(t.Fs() + "src", t.Fs() + "src/pack.lzh", nullptr, true));
    EXPECT_EQ(Methods(t.Fs() + "src/pack.lzh").size(), 1u); // a.txt only
    archiver.SetAutoCreateFolder(true);
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + "out"));
    ASSERT_TRUE(archiver.Extract(t.Fs() + "src/pack.lzh", t.Fs() + "out", nullptr)) << platform::ToUtf8(errors.at(0));
    EXPECT_EQ(Listing(t.Fs() + "out"), (std::vector<std::string>{"pack", "pack/a.txt"}));
    // The compression may have reported as well, so the last text is the one of the extraction.
    // The path in it is CP932, hence the conversion of t.Fs().
    EXPECT_EQ(infos.back(), "ファイルは" + platform::FromFsPath(t.Fs()) + "out/pack/に解凍されました");
}

TEST_F(LhaTest, FolderNamedAfterTheArchiveThatCannotBeMadeIsReported)
{
    TempTree t;
    t.Write("src/a.txt", "a");
    ASSERT_TRUE(archiver.Compress(t.Fs() + "src/a.txt", t.Fs() + "pack.lzh", nullptr, false));
    archiver.SetAutoCreateFolder(true);
    // The parent folder "missing" does not exist. The subfolder pack/ cannot be made in it, and
    // the parent must not be created on the way.
    EXPECT_FALSE(archiver.Extract(t.Fs() + "pack.lzh", t.Fs() + "missing/", nullptr));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing/pack/」\r\n解凍先のフォルダを作成できませんでした。"), std::string::npos)
        << platform::ToUtf8(errors[0]);
    EXPECT_FALSE(Exists(t.Fs() + "missing"));
}

TEST_F(LhaTest, FilesOf4GiBOrMoreAreRefused)
{
    TempTree t;
    const std::string big = t.Fs() + "big.bin";
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The size is 4294967297 bytes, beyond what a 32-bit size field can hold. The shift is done in
    // off_t because 1 << 32 would not fit an int. A sparse file takes almost no disk space.
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) + 1), 0); // sparse
    ::close(fd);
    EXPECT_FALSE(archiver.Compress(big, t.Fs() + "big.lzh", nullptr, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("4GB"), std::string::npos);
    EXPECT_FALSE(Exists(t.Fs() + "big.lzh"));
}

TEST_F(LhaTest, SelfExtractingArchiveExtractsItsTreeBesideItself)
{
    TempTree t;
    MakeTree(t);
    archiver.SetSelfExtract(true);
    // The automatic method puts both kinds of data into the archive: noise.bin is stored, the text
    // is packed with -lh7-.
    archiver.SetCompressMethod(5);
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + "run"));
    ASSERT_TRUE(archiver.Compress(t.Fs() + "src", t.Fs() + "run/pack.exe", nullptr, true));
    // Started without a working directory of its own, so the files can only appear in run/ if the
    // program goes by its own location.
    ASSERT_EQ(RunTool(QString::fromStdString(t.Fs() + "run/pack.exe"), {}), 0);
    EXPECT_EQ(ReadAll(t.Fs() + "run/noise.bin"), ReadAll(t.Fs() + "src/noise.bin"));
    EXPECT_EQ(ReadAll(t.Fs() + "run/" + Utf8("日本語/表ソ.txt")), ReadAll(t.Fs() + "src/" + Utf8("日本語/表ソ.txt")));
    EXPECT_TRUE(Exists(t.Fs() + "run/" + Utf8("空")));
}

} // namespace

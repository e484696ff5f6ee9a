// Secrets, sent messages, library loading, system errors and the message box seam.
#include "platform/dynamiclibrary.h"
#include "platform/fileaccess.h"
#include "platform/secretprotector.h"
#include "platform/uicall.h"
#include "platform/workerthread.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

using namespace platform;

TEST(SecretProtector, ProtectsAndRefusesOtherKeys)
{
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/secrets";
    CSecretProtector mine(dir + "/a.key"), other(dir + "/b.key");
    const std::string sealed = mine.Protect("pa55word表");
    EXPECT_TRUE(CSecretProtector::IsProtectedForm(sealed));
    EXPECT_EQ(sealed.find("pa55word"), std::string::npos);
    EXPECT_EQ(mine.Unprotect(sealed), "pa55word表");
    // This makes sure the second protector has a working key, so the refusal on the next line
    // comes from the wrong key and not from a missing one.
    EXPECT_EQ(other.Protect("x").empty(), false);
    EXPECT_EQ(other.Unprotect(sealed), ""); // another user's key
    std::string broken = sealed;
    // The last character is sure to change: 0 becomes 1 and anything else becomes 0.
    broken.back() = broken.back() == '0' ? '1' : '0';
    EXPECT_EQ(mine.Unprotect(broken), "");
    EXPECT_EQ(mine.Unprotect("plain"), "");
    EXPECT_EQ(mine.Protect(""), "");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/a.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SecretProtector, AnUnusableKeyFileIsReportedAndNeverReplaced)
{
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/secrets-bad";
    ASSERT_TRUE(MakeFolders(dir, 0700));
    // A key cut short, and a key path that cannot be read as a file (root reads
    // any file, so a folder stands in for an unreadable one).
    const std::string shortKey = dir + "/short.key";
    ASSERT_TRUE(WriteFileAtomicUtf8Path(shortKey, std::string(31, 'k'), 0600));
    ASSERT_TRUE(MakeFolders(dir + "/folder.key", 0700));
    for (const std::string& path : {shortKey, dir + "/folder.key"}) {
        CSecretProtector p(path);
        // An empty result alone is ambiguous, since Protect of an empty text gives one too;
        // KeyError tells the failure apart.
        EXPECT_EQ(p.Protect("secret"), "") << path;
        EXPECT_NE(p.KeyError(), "") << path;
        EXPECT_EQ(p.Unprotect("sbx1:00"), "");
    }
    // Replacing a damaged key file would destroy what is left of the key, so its 31 bytes must be
    // unchanged.
    std::string bytes;
    ASSERT_TRUE(ReadFileUtf8Path(shortKey, bytes));
    EXPECT_EQ(bytes, std::string(31, 'k'));
    CSecretProtector fresh(dir + "/new.key");
    EXPECT_NE(fresh.Protect("secret"), "");
    EXPECT_EQ(fresh.KeyError(), "");
}

TEST(UiCall, WorkerSendsWhileUiWaits)
{
    ASSERT_TRUE(IsUiThread());
    std::atomic<bool> done{false};
    // The list is touched on the UI thread only, so it needs no lock.
    std::vector<int> order;
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        for (int i = 0; i < 50; ++i) {
            PostToUi([&order, i] { order.push_back(i); });
            // True for i = 9, 19, 29, 39 and 49, so five sends join the 50 posts and the list ends
            // with 55 entries.
            if (i % 10 == 9) SendToUi([&order] { order.push_back(-1); }); // waits for the queue before it
        }
        done = true;
    });
    EXPECT_TRUE(WaitWithEvents([&] { return done.load(); }, 10000));
    worker.join();
    WaitWithEvents([&] { return order.size() == 55; }, 1000);
    ASSERT_EQ(order.size(), 55u);
    // The -1 marks are passed over; the posted numbers must read 0 to 49 in the order they were
    // posted.
    int next = 0;
    for (int v : order) {
        if (v >= 0) {
            EXPECT_EQ(v, next++);
        }
    }
    EXPECT_FALSE(WaitWithEvents([] { return false; }, 30));
}

// A call for an object runs while the object lives and is dropped once it has gone.
TEST(UiCall, ACallForAnObjectThatHasGoneIsDropped)
{
    auto* kept = new QObject;
    auto* gone = new QObject;
    std::vector<std::string> ran;
    std::thread worker([&] {
        PostToUi(kept, [&ran] { ran.push_back("kept"); });
        PostToUi(gone, [&ran] { ran.push_back("gone"); });
    });
    // Joining runs no events, so both calls are still queued when the second object is deleted.
    worker.join();
    delete gone;
    WaitWithEvents([&] { return !ran.empty(); }, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
    delete kept;
}

TEST(DynamicLibrary, ResolvesAllOrFreesAndNamesTheMissingOne)
{
    void* cosine = nullptr;
    void* missing = nullptr;
    CDynamicLibrary lib;
    ASSERT_TRUE(lib.Load("libm.so.6", {{"cos", &cosine}}));
    EXPECT_NE(cosine, nullptr);
    // cos can be resolved, but one missing name fails the whole load: the library is released, and
    // the slot filled by the earlier load is cleared as well.
    EXPECT_FALSE(lib.Load("libm.so.6", {{"cos", &cosine}, {"no_such_entry", &missing}}));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(cosine, nullptr);
    EXPECT_EQ(lib.MissingEntry(), "no_such_entry");
    EXPECT_FALSE(lib.Load("libdoes-not-exist.so.9", {}));
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(CDynamicLibrary::ProgramFolder().back(), '/');
}

// A client library's per-process state (pthread_once, thread keys) lives in the
// library: freed, it must stay mapped, only the slots are cleared.
TEST(DynamicLibrary, AFreedLibraryStaysMapped)
{
    const char* name = "libodbc.so.2"; // not linked into this program
    // RTLD_NOLOAD gives a handle only when the library is already mapped, so null here shows that
    // the later find is due to the load below.
    ASSERT_EQ(::dlopen(name, RTLD_NOW | RTLD_NOLOAD), nullptr);
    void* entry = nullptr;
    {
        CDynamicLibrary lib;
        ASSERT_TRUE(lib.Load(name, {{"SQLAllocHandle", &entry}}));
    }
    EXPECT_EQ(entry, nullptr);
    void* still = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    // The handle from the second dlopen holds a reference of its own, so it is given back.
    if (still)
        ::dlclose(still);
}

TEST(FileAccess, ErrorsAndJapanesePaths)
{
    SetLastSystemError(0);
    std::string out;
    EXPECT_FALSE(ReadFileBytes("/nonexistent/表.sql", out));
    EXPECT_EQ(LastSystemError(), ENOENT);
    EXPECT_FALSE(SystemErrorText(ENOENT).empty());
    // In CP932 both Japanese characters end in byte 0x5C, the backslash, which must not be taken
    // for a separator or an escape.
    const std::string path = FromFsPath(std::getenv("XDG_CONFIG_HOME")) + "/表ソ.sql";
    ASSERT_TRUE(WriteFileAtomic(path, "SELECT 1;\r\n"));
    EXPECT_TRUE(FileExists(path));
    ASSERT_TRUE(ReadFileBytes(path, out));
    EXPECT_EQ(out, "SELECT 1;\r\n");
    EXPECT_TRUE(RemoveFile(path));
}

TEST(MessageBox, HookSeesTextAndAnswers)
{
    std::string seen;
    // The hook captures a local by reference, so the old one must be put back before the test
    // returns.
    auto old = SetMessageBoxHook([&](BoxKind k, const std::string& text, const std::string&) {
        seen = text;
        return k == BoxKind::QuestionOkCancel ? BoxAnswer::Cancel : BoxAnswer::Ok;
    });
    EXPECT_EQ(ShowMessageBox(BoxKind::QuestionOkCancel, "続行しますか？"), BoxAnswer::Cancel);
    EXPECT_EQ(seen, "続行しますか？");
    SetMessageBoxHook(old);
}

TEST(WorkerThread, OneJobAtATimeAndJoinedByWait)
{
    CWorkerThread worker;
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // SendToUi holds the job until the UI thread runs the call, and this thread does so only
    // inside Wait. So the job is still running at the second Start, and a Wait that merely joined
    // would hang.
    ASSERT_TRUE(worker.Start([&] {
        SendToUi([] {}); // the owner's wait must serve this
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs;
    }));
    EXPECT_FALSE(worker.Start([&] { ++runs; }));
    release = true;
    worker.Wait();
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    worker.Wait();
    // The first and third jobs ran; the refused one must not have been queued for later.
    EXPECT_EQ(runs.load(), 2);
}

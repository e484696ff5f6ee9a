// The frame's three LHA commands through their dialogs: the files and folders are
// chosen in the file dialogs and the folder browser as a user would, the question
// is answered, and the boxes say what came of it.
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/resource.h"
#include "explorers/grepfixture.h"
#include "explorers/lhatestarchive.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <deque>


namespace {

using platform::BoxAnswer;
using platform::BoxKind;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LhaCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file dialogs make their folder the current one: put it back afterwards.
        saved_cwd = QDir::currentPath();
        platform::CProfileStore::Instance().DeleteSection(CMainFrame::kLayoutSection);
        theApp.m_settings.SetDefaults();
        ASSERT_TRUE(theApp.m_settings.Save());
        platform::SetMessageBoxHook([this](BoxKind kind, const std::string& text, const std::string&) {
            boxes.emplace_back(kind, text);
            return kind == BoxKind::QuestionOkCancel && !cancel_question ? BoxAnswer::Ok : BoxAnswer::Cancel;
        });
        ASSERT_TRUE(theApp.InitInstance({}));
        frame = theApp.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        // Every modal file dialog that shows is answered with the next path (empty:
        // Cancel); its title is kept.
        answer_timer.setInterval(5);
        QObject::connect(&answer_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            titles.push_back(platform::FromQt(dialog->windowTitle()));
            const std::string path = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.pop_front();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            const QString chosen = QFile::decodeName(QByteArray::fromStdString(path));
            dialog->selectFile(chosen); // opens the folder that holds it
            // selectFile leaves the name box alone once it has the focus, which it gets
            // when the window system activates the dialog, before or after this tick:
            // the path is typed into it, as a user would, so that the choice never
            // falls back to the folder shown.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(chosen);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the OK button does
        });
        answer_timer.start();
    }

    void TearDown() override
    {
        answer_timer.stop();
        if (frame) {
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete theApp.GetMainFrame();
        platform::SetMessageBoxHook({});
        QDir::setCurrent(saved_cwd);
    }

    // Runs a command with the paths its dialogs are to be given, in order.
    void Run(unsigned id, std::deque<std::string> paths)
    {
        answers = std::move(paths);
        titles.clear();
        boxes.clear();
        frame->Action(id)->trigger();
        EXPECT_TRUE(answers.empty()) << answers.size() << " dialogs did not show";
    }

    std::vector<std::string> Kinds(BoxKind kind) const
    {
        std::vector<std::string> out;
        for (const auto& [k, text] : boxes) {
            if (k == kind)
                out.push_back(text);
        }
        return out;
    }

    CMainFrame* frame = nullptr;
    QTimer answer_timer;
    std::deque<std::string> answers;
    std::vector<std::string> titles;
    std::vector<std::pair<BoxKind, std::string>> boxes; // in the order they showed
    bool cancel_question = false;
    QString saved_cwd;
};

std::string Fs(const char* sjis) { return platform::ToFsPath(sjis); }

} // namespace

TEST_F(LhaCommandsTest, CompressAFileAndAFolderThenExtractThroughTheDialogs)
{
    TempTree t;
    t.Write("資料/表ソ.txt", std::string(3000, 'a') + "表ソ");
    t.Write("資料/下位/b.bin", "b");
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + Fs("資料/空")));
    const std::string src = t.Fs() + Fs("資料");
    theApp.m_settings.m_lha_compress_version = 1;
    theApp.m_settings.m_lha_auto_create_folder = 1;

    // One file: the open dialog, the save dialog, the question, the success box.
    Run(IDM_LHA_COMPRESS_FILE, {src + "/" + Fs("表ソ.txt"), t.Fs() + Fs("一つ.lzh")});
    EXPECT_EQ(titles, (std::vector<std::string>{"圧縮するファイルを選択して下さい", "圧縮ファイルの保存名を指定して下さい"}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, BoxKind::QuestionOkCancel);
    EXPECT_TRUE(Contains(boxes[0].second, "「" + platform::FromFsPath(src) + "/表ソ.txt」を"));
    EXPECT_TRUE(Contains(boxes[0].second, "一つ.lzh」に圧縮します。"));
    EXPECT_EQ(boxes[1].first, BoxKind::Information);
    EXPECT_TRUE(Contains(boxes[1].second, "一つ.lzh"));
    QProcess lhasa;
    lhasa.start(QStringLiteral("lhasa"), {QStringLiteral("v"), QString::fromStdString(t.Fs() + Fs("一つ.lzh"))});
    ASSERT_TRUE(lhasa.waitForFinished(30000));
    EXPECT_TRUE(lhasa.readAllStandardOutput().contains("-lh1-"));

    // The folder: chosen in the folder browser.
    theApp.m_settings.m_lha_compress_version = 5;
    Run(IDM_LHA_COMPRESS_FOLDER, {src, t.Fs() + "pack.lzh"});
    EXPECT_EQ(titles, (std::vector<std::string>{"圧縮するフォルダを選択して下さい。", "圧縮ファイルの保存名を指定して下さい"}));
    ASSERT_EQ(Kinds(BoxKind::Information).size(), 1u) << (boxes.empty() ? "" : platform::ToUtf8(boxes.back().second));
    EXPECT_TRUE(Contains(boxes[0].second, "「" + platform::FromFsPath(src) + "」を"));

    // Extracting it: the archive in the open dialog, the destination in the folder
    // browser; with auto-create, into a folder named after the archive.
    ASSERT_TRUE(platform::MakeFolders(t.Fs() + Fs("解凍先")));
    Run(IDM_LHA_EXTRACT, {t.Fs() + "pack.lzh", t.Fs() + Fs("解凍先")});
    EXPECT_EQ(titles, (std::vector<std::string>{"解凍するファイルを選択して下さい", "解凍先のフォルダを選択して下さい。"}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(Contains(boxes[0].second, "解凍先/」に解凍します。"));
    EXPECT_EQ(boxes[1].first, BoxKind::Information);
    EXPECT_EQ(boxes[1].second, "ファイルは" + platform::FromFsPath(t.Fs()) + "解凍先/pack/に解凍されました");
    const std::string out = t.Fs() + Fs("解凍先/pack/");
    EXPECT_EQ(TempTree::ReadFs(out + Fs("表ソ.txt")), TempTree::ReadFs(src + "/" + Fs("表ソ.txt")));
    EXPECT_EQ(TempTree::ReadFs(out + Fs("下位/b.bin")), "b");
    EXPECT_TRUE(TempTree::ExistsFs(out + Fs("空")));
}

TEST_F(LhaCommandsTest, CancelAtAnyStepWritesNothing)
{
    TempTree t;
    t.Write("src/a.txt", "a");
    Run(IDM_LHA_COMPRESS_FILE, {t.Fs() + "src/a.txt", ""}); // the save dialog
    Run(IDM_LHA_COMPRESS_FOLDER, {""});                     // the folder browser
    Run(IDM_LHA_EXTRACT, {""});                             // the open dialog
    EXPECT_TRUE(boxes.empty());
    cancel_question = true;
    Run(IDM_LHA_COMPRESS_FOLDER, {t.Fs() + "src", t.Fs() + "x.lzh"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, BoxKind::QuestionOkCancel);
    EXPECT_FALSE(TempTree::ExistsFs(t.Fs() + "x.lzh"));
}

struct Refusal {
    const char* what;
    std::string archive;
    const char* entry;
    const char* reason;
};

// Each refused entry: one error box naming the entry and the reason, no success
// box, nothing written outside the destination.
TEST_F(LhaCommandsTest, EveryRefusalNamesTheEntryAndTheReason)
{
    using lhatest::Archive;
    using lhatest::FF;
    std::string flipped = Archive({{2, "-lh0-", "crc.txt", "", "data"}});
    flipped[flipped.size() - 2] ^= 0x01; // the last data byte
    const Refusal cases[] = {
        {"absolute", Archive({{2, "-lh0-", "evil.txt", FF + "tmp" + FF, "x"}}), "evil.txt", "絶対パス"},
        {"parent", Archive({{2, "-lh0-", "evil.txt", "a" + FF + ".." + FF + ".." + FF, "x"}}), "「a/../../evil.txt",
         "「..」を含む"},
        {"link entry", Archive({{2, "-lhd-", "", "evil|/tmp" + FF, ""}}), "「evil|/tmp", "リンクの項目"},
        {"through a link", Archive({{2, "-lh0-", "evil.txt", "via" + FF, "x"}}), "via/evil.txt", "リンクを経由"},
        {"unconvertible name", Archive({{2, "-lh0-", "\x85\x40.txt", "", "x"}}), ".txt", "変換できません"},
        {"crc", flipped, "crc.txt", "CRCが一致しません"},
    };
    theApp.m_settings.m_lha_auto_create_folder = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "outside"));
        ASSERT_TRUE(platform::MakeFolders(t.Fs() + "target"));
        t.Link(t.Fs() + "outside", "target/via");
        t.Write("a.lzh", c.archive);
        Run(IDM_LHA_EXTRACT, {t.Fs() + "a.lzh", t.Fs() + "target"});
        EXPECT_TRUE(Kinds(BoxKind::Information).empty());
        const std::vector<std::string> errors = Kinds(BoxKind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(Contains(errors[0], std::string(c.entry) + "」を解凍できませんでした。")) << platform::ToUtf8(errors[0]);
        EXPECT_TRUE(Contains(errors[0], c.reason)) << platform::ToUtf8(errors[0]);
        EXPECT_FALSE(TempTree::ExistsFs(t.Fs() + "outside/evil.txt"));
        EXPECT_FALSE(TempTree::ExistsFs(t.Fs() + "target/crc.txt"));
        EXPECT_FALSE(TempTree::ExistsFs("/tmp/evil.txt"));
    }
}

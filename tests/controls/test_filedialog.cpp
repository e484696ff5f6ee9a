// File dialog filters and the document manager's prompts.
// The prompts are answered by a fake dialog; one real dialog runs offscreen and is
// closed by a timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "controls/docmanagerex.h"
#include "controls/filedialogex.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

namespace {

// The fields are separated by line feeds and the first one is empty. The prompt tests below see
// the fourth field become the filter's description and the fifth, ".sql", its pattern and default
// extension.
const char* const kSqlTemplate =
    "\n新規SQLｽｸﾘﾌﾟﾄ\nSQLｽｸﾘﾌﾟﾄ\nSQLｽｸﾘﾌﾟﾄ (*.sql)\n.sql\nQel.Document\nQel Document";

// The narrow literals hold the program's own byte encoding, so expected Qt strings go through the
// same conversion as the text under test.
QString Q(const std::string& text) { return platform::ToQt(text); }

// Makes a scratch folder the current directory for one test.
class FileDialogModal : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // scratch folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The current directory belongs to the whole process, so the old one is saved before the
        // change for TearDown to put back.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    // This runs before the members are destroyed, so the scratch folder is no longer current when
    // QTemporaryDir deletes it.
    void TearDown() override { QDir::setCurrent(m_previous); }
    QString Path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    QString m_previous;
};

// A dialog that records what the prompt gave it and answers as told.
class FakeDialog : public CFileDialogEx {
public:
    FakeDialog(bool open, int answer, std::string path)
        : CFileDialogEx(open), m_answer(answer), m_answer_path(std::move(path)) {}
    // Shows nothing and returns at once: it copies what the manager set up, then gives the
    // scripted answer.
    int DoModal() override
    {
        seen_filter = GetFilter();
        seen_title = GetTitle();
        seen_flags = GetFlags();
        seen_ext = GetDefaultExt();
        // A result is stored only for OK, so a cancelled fake leaves the path empty as a cancelled
        // real dialog does.
        if (m_answer == IDOK)
            SetResult({m_answer_path}, 1);
        return m_answer;
    }
    // The record is static because a test holds the manager and not the dialog it creates. The
    // values stay until the next DoModal overwrites them.
    static inline std::string seen_filter, seen_title, seen_ext;
    static inline unsigned seen_flags = 0;

private:
    int m_answer;
    std::string m_answer_path;
};

class FakeManager : public CDocManagerEx {
public:
    int answer = CFileDialogEx::IDCANCEL;
    std::string path;
    // Replaces the manager's factory, so its real prompt code runs against the fake. The answer
    // and path are read here, which means a test must set them before it prompts.
    std::unique_ptr<CFileDialogEx> CreateFileDialog(bool open) override
    {
        return std::make_unique<FakeDialog>(open, answer, path);
    }
};

} // namespace

TEST(FileDialogFilter, SplitsPairsAndBuildsQtFilters)
{
    struct Case { std::string filter; QStringList expected; };
    // Descriptions and patterns alternate between the bars. Each pair becomes one Qt filter with
    // the pattern appended in brackets, even where the description already shows it: ";" turns
    // into a blank and "*.*" into "*".
    const Case cases[] = {
        {"sqlﾌｧｲﾙ(*.sql)|*.sql|全てのﾌｧｲﾙ(*.*)|*.*||",
         {Q("sqlﾌｧｲﾙ(*.sql)") + QStringLiteral(" (*.sql)"), Q("全てのﾌｧｲﾙ(*.*)") + QStringLiteral(" (*)")}},
        {"csv|*.csv;*.txt||", {u"csv (*.csv *.txt)"_qs}},
        {"インポート|*.csv||", {Q("インポート") + QStringLiteral(" (*.csv)")}},  // ポ = 83 7C: its "|" is a trail byte
        {"a|*.a|b|*.b", {u"a (*.a)"_qs, u"b (*.b)"_qs}},           // without the closing "||"
        {"", {}},
        {"||", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx::BuildNameFilters(c.filter), c.expected) << c.filter;
}

// The index counts from 1 so that 0 can mean "no such filter", as the last check shows.
TEST(FileDialogFilter, IndexIsOneBased)
{
    const QStringList filters = CFileDialogEx::BuildNameFilters("a|*.a|b|*.b|c|*.c||");
    EXPECT_EQ(CFileDialogEx::FilterIndexOf(filters, filters[0]), 1);
    EXPECT_EQ(CFileDialogEx::FilterIndexOf(filters, filters[2]), 3);
    EXPECT_EQ(CFileDialogEx::FilterIndexOf(filters, u"b"_qs), 2);  // the description alone
    EXPECT_EQ(CFileDialogEx::FilterIndexOf(filters, u"other (*)"_qs), 0);
}

TEST_F(FileDialogModal, DialogOpensInCurrentDirectoryAndReportsChoice)
{
    // The dialog is created with FlagFileMustExist, so the file it is to return has to be on disk
    // first.
    QFile file(Path(u"a.sql"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    CFileDialogEx dialog(true, ".sql", nullptr, CFileDialogEx::FlagFileMustExist,
                         "sqlﾌｧｲﾙ(*.sql)|*.sql|全てのﾌｧｲﾙ(*.*)|*.*||");
    dialog.setDirectory(QDir::rootPath());  // a caller's directory does not count
    // The second filter is preselected and the timer later switches to the first, so the index of
    // 1 checked at the end can only come from the user's choice.
    dialog.SetFilterIndex(2);
    QStringList shown;
    QString directory;
    QStringList patterns;
    // DoModal blocks, so the steps of the user are queued first and run once its event loop turns.
    // The locals they fill outlive that call.
    QTimer::singleShot(0, &dialog, [&] {
        directory = dialog.directory().absolutePath();
        // The patterns the dialog's file list applies for the preselected all-files filter.
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            patterns = model->nameFilters();
        if (auto* combo = dialog.findChild<QComboBox*>(u"fileTypeCombo"_qs)) {
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
        }
        // The patterns were read before this switch, so they still belong to the all-files filter.
        dialog.selectNameFilter(dialog.nameFilters().value(0));  // the user switches to the first
        dialog.selectFile(u"a.sql"_qs);
        // selectFile leaves a name box that already has the focus alone (the window
        // system may activate the dialog first): typed in, as a user would.
        if (auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs))
            name->setText(u"a.sql"_qs);
        // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so
        // the dialog's own override still runs.
        static_cast<QDialog&>(dialog).accept();  // as the OK button does
    });
    ASSERT_EQ(dialog.DoModal(), CFileDialogEx::IDOK);
    EXPECT_EQ(directory, QDir(m_dir.path()).absolutePath());
    // The combo box shows the descriptions alone, without the bracketed pattern that
    // BuildNameFilters appends.
    EXPECT_EQ(shown, (QStringList{Q("sqlﾌｧｲﾙ(*.sql)"), Q("全てのﾌｧｲﾙ(*.*)")}));
    EXPECT_EQ(dialog.GetFilterIndex(), 1);
    // With "*.*" kept as it is, Qt's wildcard match would demand a dot and hide README.
    EXPECT_EQ(patterns, QStringList{u"*"_qs});
    EXPECT_TRUE(QDir::match(patterns, u"README"_qs));  // also a name without a dot
    EXPECT_EQ(Q(dialog.GetPathName()), QDir::cleanPath(Path(u"a.sql"_qs)));
    EXPECT_EQ(dialog.GetFileName(), "a.sql");
    // The extension comes back without its dot, although the default was passed as ".sql".
    EXPECT_EQ(dialog.GetFileExt(), "sql");
}

TEST_F(FileDialogModal, DialogIsCentredOnItsOwnerAndCancelReportsNothing)
{
    QWidget owner;
    // The owner is wide, high and away from the screen's corner, so a dialog left at a default
    // position would miss its centre.
    owner.setGeometry(40, 30, 1000, 700);
    owner.show();
    CFileDialogEx dialog(false, "csv", "out.csv", CFileDialogEx::FlagOverwritePrompt, nullptr, &owner);
    QPoint centre;
    QTimer::singleShot(0, &dialog, [&] {
        // The frame is measured while the dialog is up, and only then is it rejected.
        centre = dialog.frameGeometry().center();
        dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), CFileDialogEx::IDCANCEL);
    // Two pixels are allowed for the halves lost when odd and even sizes are centred.
    EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
    // The proposed "out.csv" must not be reported as a choice after a cancel.
    EXPECT_EQ(dialog.GetPathName(), "");
}

// A path typed into the name box leads to another folder than the one the
// dialog shows: the next dialog starts in the folder of the file chosen.
TEST_F(FileDialogModal, NextDialogStartsInTheFolderOfATypedChoice)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"sub"_qs));
    const QString typed = Path(u"sub/b.sql"_qs);
    // This dialog opens in the scratch folder, so only the typed path can lead the next one to
    // "sub".
    CFileDialogEx save(false, "sql", nullptr, CFileDialogEx::FlagOverwritePrompt, "sql|*.sql||");
    QTimer::singleShot(0, &save, [&] {
        if (auto* name = save.findChild<QLineEdit*>(u"fileNameEdit"_qs))
            name->setText(typed);
        static_cast<QDialog&>(save).accept();  // as Enter in the name box does
    });
    ASSERT_EQ(save.DoModal(), CFileDialogEx::IDOK);
    // The typed name already matches "*.sql", so it comes back without a second extension.
    EXPECT_EQ(Q(save.GetPathName()), typed);

    // No directory is given here; the starting folder has to come from the choice made in the
    // first dialog.
    CFileDialogEx open(true, "sql", nullptr, CFileDialogEx::FlagFileMustExist, "sql|*.sql||");
    QString directory;
    QTimer::singleShot(0, &open, [&] {
        directory = open.directory().absolutePath();
        open.reject();
    });
    EXPECT_EQ(open.DoModal(), CFileDialogEx::IDCANCEL);
    EXPECT_EQ(directory.toStdString(), QDir(Path(u"sub"_qs)).absolutePath().toStdString());
}

TEST(FileDialogFilter, SaveNamesGetTheDefaultExtensionUnlessTheFilterMatches)
{
    // With "*.csv" a name that does not match gets ".csv", whatever dots it has: "v1.2" becomes
    // "v1.2.csv", while "OUT.CSV" matches regardless of case. With "*" only a name without a
    // suffix is extended, so "notes" becomes "notes.csv" and "notes.txt" stays.
    const QStringList csv{u"*.csv"_qs}, all{u"*"_qs};
    struct Case {
        QString path;
        QStringList patterns;
        QString expected;
    } cases[] = {
        {u"/d/public.shohin"_qs, csv, u"/d/public.shohin.csv"_qs}, // an owner-qualified table
        {u"/d/out.csv"_qs, csv, u"/d/out.csv"_qs},
        {u"/d/OUT.CSV"_qs, csv, u"/d/OUT.CSV"_qs},
        {u"/d/v1.2"_qs, csv, u"/d/v1.2.csv"_qs},
        {u"/d/notes.txt"_qs, all, u"/d/notes.txt"_qs}, // every file: the name as typed
        {u"/d/notes"_qs, all, u"/d/notes.csv"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx::WithDefaultExt(c.path, u"csv"_qs, c.patterns).toStdString(), c.expected.toStdString());
    // An empty default extension adds nothing, even though "a.b" does not match the pattern.
    EXPECT_EQ(CFileDialogEx::WithDefaultExt(u"/d/a.b"_qs, QString(), csv), u"/d/a.b"_qs);
}

TEST_F(FileDialogModal, ASavedNameWithADotGetsTheFiltersExtension)
{
    // To Qt ".shohin" looks like a suffix, so the name gets ".csv" only if the selected filter
    // decides.
    CFileDialogEx save(false, "csv", "public.shohin", CFileDialogEx::FlagOverwritePrompt,
                       "csvﾌｧｲﾙ(*.csv)|*.csv|全てのﾌｧｲﾙ(*.*)|*.*||");
    QTimer::singleShot(0, &save, [&] { static_cast<QDialog&>(save).accept(); }); // Enter on the proposal
    ASSERT_EQ(save.DoModal(), CFileDialogEx::IDOK);
    EXPECT_EQ(save.GetPathName(), QDir::cleanPath(Path(u"public.shohin.csv"_qs)).toStdString());

    // The same name typed with a path into another folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"sub"_qs));
    CFileDialogEx typed(false, "csv", "x", CFileDialogEx::FlagOverwritePrompt, "csv|*.csv||");
    bool typing = false;
    QTimer::singleShot(0, &typed, [&] {
        if (auto* name = typed.findChild<QLineEdit*>(u"fileNameEdit"_qs)) {
            // The window must be active before the box can take the focus, and the events must run
            // before hasFocus can be trusted to say so.
            typed.activateWindow();
            name->setFocus();
            QApplication::processEvents();
            typing = name->hasFocus(); // the dialog leaves a focused name box alone
            name->setText(Path(u"sub/public.shohin"_qs));
        }
        static_cast<QDialog&>(typed).accept();
    });
    ASSERT_EQ(typed.DoModal(), CFileDialogEx::IDOK);
    EXPECT_TRUE(typing);
    EXPECT_EQ(typed.GetPathName(), QDir::cleanPath(Path(u"sub/public.shohin.csv"_qs)).toStdString());
}

TEST(DocManager, PromptFilterHasTemplatesThenAllFiles)
{
    CDocManagerEx manager;
    // The old value must be cleared when there is no template to supply an extension.
    std::string ext = "stale";
    EXPECT_EQ(manager.BuildPromptFilter(nullptr, ext), "すべてのﾌｧｲﾙ (*.*)|*.*||");
    EXPECT_EQ(ext, "");

    manager.AddDocTemplate(kSqlTemplate);
    // This template has two extensions: both go into the pattern, but only the first, without its
    // dot, becomes the default extension.
    manager.AddDocTemplate("\nx\nx\nテキスト (*.txt;*.log)\n.txt;.log\nT\nT");
    EXPECT_EQ(manager.BuildPromptFilter(nullptr, ext),
              "SQLｽｸﾘﾌﾟﾄ (*.sql)|*.sql|テキスト (*.txt;*.log)|*.txt;*.log|すべてのﾌｧｲﾙ (*.*)|*.*||");
    EXPECT_EQ(ext, "sql");
    // A given template narrows the list to itself and the all-files entry, and the default
    // extension follows it.
    EXPECT_EQ(manager.BuildPromptFilter(&manager.GetTemplates()[1], ext),
              "テキスト (*.txt;*.log)|*.txt;*.log|すべてのﾌｧｲﾙ (*.*)|*.*||");
    EXPECT_EQ(ext, "txt");
}

TEST(DocManager, PromptKeepsNameOnCancelAndTakesChoiceOnOk)
{
    FakeManager manager;
    manager.AddDocTemplate(kSqlTemplate);
    std::string name = "無題.sql";
    // The fake still answers with a cancel, so the call returns false and must leave the name
    // alone.
    EXPECT_FALSE(manager.DoPromptFileName(name, 0, CFileDialogEx::FlagFileMustExist, true, nullptr));
    EXPECT_EQ(name, "無題.sql");
    EXPECT_EQ(FakeDialog::seen_filter, "SQLｽｸﾘﾌﾟﾄ (*.sql)|*.sql|すべてのﾌｧｲﾙ (*.*)|*.*||");
    EXPECT_EQ(FakeDialog::seen_ext, "sql");
    // The caller's flag is combined with the two the prompt adds by itself.
    EXPECT_EQ(FakeDialog::seen_flags, CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt
                                          | CFileDialogEx::FlagFileMustExist);

    manager.answer = CFileDialogEx::IDOK;
    // The second byte of ソ in Shift-JIS is 5C, the backslash, so a bytewise search for separators
    // would cut this path.
    manager.path = "/tmp/表ソ.sql";
    // The static prompt goes through the installed manager. It is a local object, so it is
    // uninstalled again before the test ends.
    CDocManagerEx::Install(&manager);
    std::string path;
    EXPECT_TRUE(CDocManagerEx::PromptSaveFileName(nullptr, "無題", path));
    EXPECT_EQ(path, "/tmp/表ソ.sql");
    EXPECT_EQ(FakeDialog::seen_title, "名前を付けて保存");
    CDocManagerEx::Install(nullptr);
}

// A name the program's Shift-JIS paths cannot hold would read or write another
// file ("caf?.sql"): the dialog refuses it with a warning and stays open.
TEST_F(FileDialogModal, ANameShiftJisCannotHoldIsRefusedAndTheDialogStays)
{
    std::vector<std::string> warnings;
    // The hook stands in for the message box, which would otherwise wait for an answer. It refers
    // to a local list, so the old hook is restored at the end.
    auto old = platform::SetMessageBoxHook([&](platform::BoxKind kind, const std::string& text, const std::string&) {
        if (kind == platform::BoxKind::Warning)
            warnings.push_back(text);
        return platform::BoxAnswer::Ok;
    });
    // The file exists, so the open dialog cannot be refusing it for being missing.
    QFile file(Path(u"caf\u00e9.sql"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "save");
        warnings.clear();
        CFileDialogEx dialog(open, "sql", nullptr, open ? unsigned(CFileDialogEx::FlagFileMustExist) : 0u, "SQL|*.sql||");
        bool stayed = false;
        QTimer::singleShot(0, &dialog, [&] {
            if (auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs))
                name->setText(Path(u"caf\u00e9.sql"_qs));
            static_cast<QDialog&>(dialog).accept();
            // Visibility is read straight after accept, which would have hidden the dialog had the
            // name passed. The reject that follows is what ends DoModal.
            stayed = dialog.isVisible();
            dialog.reject();
        });
        EXPECT_EQ(dialog.DoModal(), CFileDialogEx::IDCANCEL);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(warnings.size(), 1u);
        // The warning shows the name as Shift-JIS would keep it, with "?" for the letter it lacks.
        EXPECT_NE(warnings[0].find("caf?.sql"), std::string::npos);
    }
    platform::SetMessageBoxHook(old);
}

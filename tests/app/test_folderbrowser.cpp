// CFolderBrowser: which choices of the folder dialog it takes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/folderbrowser.h"
#include "platform/sjistext.h"

namespace {

// A real temporary folder and file are offered to the browser's acceptance check, which must
// refuse a cancel or a file without touching the stored path, and store a folder in cleaned form.
QString Q(const std::string& text) { return platform::ToQt(text); }

class TestFolderBrowser : public CFolderBrowser {
public:
    using CFolderBrowser::Accept;
};

} // namespace

TEST(FolderBrowser, AcceptsOnlyFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).filePath(Q("表ソ"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(QDir(dir.path()).filePath(u"f.txt"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TestFolderBrowser browser;
    browser.m_path = "kept";
    EXPECT_FALSE(browser.Accept(QString()));  // Cancel
    EXPECT_FALSE(browser.Accept(file.fileName()));
    EXPECT_EQ(browser.m_path, "kept");
    // The trailing slash is dropped from the stored path.
    EXPECT_TRUE(browser.Accept(folder + u'/'));
    EXPECT_EQ(Q(browser.m_path), QDir::cleanPath(folder));
    // The root is the exception, as its slash is the whole path.
    EXPECT_TRUE(browser.Accept(QDir::rootPath()));
    EXPECT_EQ(browser.m_path, "/");
}

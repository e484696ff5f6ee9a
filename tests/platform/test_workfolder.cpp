/*
 * Checks the life of the process's private work folder: made on request, handed out again while it
 * stays fit for use, and removed once empty. The folder is state shared by the whole process, so
 * the first test begins by removing any earlier one, and both end with a removal. Passing false
 * asks for the current path without making a folder.
 */
#include "platform/fileaccess.h"
#include "platform/workfolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

TEST(PrivateWorkFolder, OnePrivateFolderPerRunMadeOnFirstUse)
{
    platform::RemovePrivateWorkFolder();
    EXPECT_EQ(platform::PrivateWorkFolder(false), "") << "made before it was asked for";

    const std::string folder = platform::PrivateWorkFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(platform::PrivateWorkFolder(), folder);
    EXPECT_EQ(platform::PrivateWorkFolder(false), folder);
    struct stat info {};
    ASSERT_EQ(::lstat(platform::ToFsPath(folder).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // A folder that still holds a file stays; an empty one goes, and the next use
    // makes another.
    const std::string file = folder + "kept";
    std::ofstream(platform::ToFsPath(file)) << "x";
    platform::RemovePrivateWorkFolder();
    EXPECT_EQ(platform::PrivateWorkFolder(false), folder);
    ASSERT_TRUE(platform::RemoveFile(file));
    platform::RemovePrivateWorkFolder();
    EXPECT_FALSE(platform::FileExists(folder));
    EXPECT_EQ(platform::PrivateWorkFolder(false), "");
    const std::string next = platform::PrivateWorkFolder();
    EXPECT_FALSE(next.empty());
    platform::RemovePrivateWorkFolder();
}

TEST(PrivateWorkFolder, AFolderChangedBehindItsBackIsNotUsed)
{
    const std::string folder = platform::PrivateWorkFolder();
    ASSERT_FALSE(folder.empty());
    // Mode 0777 opens the folder to other users, so the next request must check it again and give
    // a different one instead of the remembered path.
    ASSERT_EQ(::chmod(platform::ToFsPath(folder).c_str(), 0777), 0);
    const std::string other = platform::PrivateWorkFolder();
    EXPECT_NE(other, folder);
    ::rmdir(platform::ToFsPath(folder).c_str());
    platform::RemovePrivateWorkFolder();
}

// A temporary folder the GREP and archive tests build their trees in, with byte-exact
// files (internal text names become the file system's UTF-8).
#pragma once

#include "platform/fileaccess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

class TempTree {
public:
    TempTree() { EXPECT_TRUE(m_dir.isValid()); }

    // The folder as the file system names it, ending in "/".
    std::string Fs() const { return QFile::encodeName(m_dir.path()).toStdString() + "/"; }

    // Writes bytes to a path relative to the folder (internal text), making folders.
    void Write(const std::string& rel, const std::string& bytes) const
    {
        const std::string fs = Fs() + platform::ToFsPath(rel);
        const std::string folder = fs.substr(0, fs.rfind('/'));
        ASSERT_TRUE(platform::MakeFolders(folder));
        ASSERT_TRUE(platform::WriteFileAtomicUtf8Path(fs, bytes));
    }
    void Link(const std::string& target, const std::string& rel) const
    {
        ASSERT_EQ(::symlink(target.c_str(), (Fs() + platform::ToFsPath(rel)).c_str()), 0);
    }

    // The bytes of a file named as the file system names it (a failure if unreadable).
    static std::string ReadFs(const std::string& fs)
    {
        std::string s;
        EXPECT_TRUE(platform::ReadFileUtf8Path(fs, s)) << fs;
        return s;
    }
    // Whether anything, a dangling link too, has that name.
    static bool ExistsFs(const std::string& fs)
    {
        struct stat st {};
        return ::lstat(fs.c_str(), &st) == 0;
    }

private:
    QTemporaryDir m_dir;
};

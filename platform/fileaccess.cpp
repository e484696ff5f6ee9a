/*
 * Reads, replaces, looks up and removes files through POSIX calls, converting internal paths with
 * ToFsPath on the way in. The UTF-8 path variants do the real work; ReadFileBytes and
 * WriteFileAtomic convert and forward to them. Failures that pass through Fail() leave errno in a
 * per-thread code, which a later success does not clear.
 */
#include "platform/fileaccess.h"

#include "platform/sjistext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

thread_local int t_lastError = 0;

// Must run before anything else can change errno; returns false so that callers can end with "||
// Fail()".
bool Fail()
{
    t_lastError = errno;
    return false;
}

} // namespace

std::string ToFsPath(const std::string& path) { return ToUtf8(path); }
std::string FromFsPath(const std::string& fsPath) { return FromUtf8(fsPath); }

bool ReadFileUtf8Path(const std::string& fsPath, std::string& out)
{
    // Cleared even when the open fails; a read error midway leaves the bytes read so far.
    out.clear();
    int fd = ::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail();
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            // close() may overwrite errno, and both Fail() and the profile store's ENOENT test
            // read it afterwards.
            int e = errno;
            ::close(fd);
            errno = e;
            return Fail();
        }
        if (r == 0) break;
        out.append(buf, size_t(r));
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomicUtf8Path(const std::string& fsPath, const std::string& bytes, int mode, FileModePolicy policy,
                             bool allowReadOnly)
{
    CSafeFileWriter writer;
    // The && chain stops at the first failure, so Commit is reached only after a complete Write.
    return writer.Open(fsPath, mode, policy, allowReadOnly) && writer.Write(bytes) && writer.Commit();
}

bool ReadFileBytes(const std::string& path, std::string& out) { return ReadFileUtf8Path(ToFsPath(path), out); }

bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode, FileModePolicy policy,
                     bool allowReadOnly)
{
    return WriteFileAtomicUtf8Path(ToFsPath(path), bytes, mode, policy, allowReadOnly);
}

bool IsReadOnlyFile(const std::string& path) { return CSafeFileWriter::IsReadOnly(ToFsPath(path)); }

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(ToFsPath(path).c_str(), &st) == 0 || Fail();
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(ToFsPath(a).c_str(), &sa) != 0 || ::stat(ToFsPath(b).c_str(), &sb) != 0)
        return a == b;
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(ToFsPath(path).c_str(), &st) != 0)
        return Fail();
    // An existing path that is no folder gives false without touching the last error.
    return S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& fsPath, int mode)
{
    if (fsPath.empty())
        return true;
    // Creates each prefix in turn, parents first: "/a/b" makes "/a" at i = 2, then "/a/b" at i =
    // 4. Starting at 1 skips the root slash.
    for (size_t i = 1; i <= fsPath.size(); ++i) {
        if (i < fsPath.size() && fsPath[i] != '/')
            continue;
        std::string part = fsPath.substr(0, i);
        if (::mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST)
            return Fail();
    }
    return true;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(ToFsPath(path).c_str()) == 0 || Fail();
}

int LastSystemError() { return t_lastError; }
void SetLastSystemError(int code) { t_lastError = code; }

std::string SystemErrorText(int code)
{
    char buf[512];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return FromUtf8(text);
}

} // namespace platform

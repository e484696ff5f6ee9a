/*
 * Builds the new contents under a temporary name in the target's folder and renames that file over
 * the target. Open() resolves links, checks the target and creates the temporary; Write() gathers
 * bytes in m_buffer; Commit() flushes, syncs and renames. The calls share m_fd: while it is below
 * 0 no write is in progress, and Write() and Commit() fail with EBADF. Their failures pass through
 * Fail(), which hands errno to SetLastSystemError(), so errno has to outlive any clean-up done
 * before it.
 */
#include "platform/safefilewriter.h"

#include "platform/fileaccess.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool InGroup(gid_t gid)
{
    // The effective group is tested first because getgroups() need not list it. The call with size
    // 0 only asks for the count; if the second call fails, got is -1 and the loop does not run.
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups;
    groups.resize(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid) return true;
    return false;
}

// The write right the mode bits give this process (root: any write bit).
bool ModeAllowsWrite(const struct stat& st)
{
    const uid_t me = ::geteuid();
    if (me == 0) return (st.st_mode & 0222) != 0;
    // Only the first class that matches counts, as in the kernel's own check: with mode 0466 the
    // owner is refused although group and others may write.
    if (st.st_uid == me) return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // write() may take only part of the bytes, so the loop goes on from what was accepted; a
        // signal before any byte was taken just repeats the call.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The rename is a change to the folder, so the folder needs its own fsync to make it last through
// a power cut. Errors are ignored, since the new file is already in place by then.
void SyncFolder(const std::string& folder)
{
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

CSafeFileWriter::~CSafeFileWriter() { Abort(); }

std::string CSafeFileWriter::TempPrefix(const std::string& fileName) { return "." + fileName + ".varnolt-"; }

bool CSafeFileWriter::ResolveLinks(const std::string& fsPath, std::string& out)
{
    std::string cur = fsPath;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = cur;
            return true; // a missing path is a new file at that name
        }
        // Some file systems, /proc among them, report size 0 for a link, hence the PATH_MAX
        // fallback. readlink() adds no terminator, so the string is cut to the count it returns.
        std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(cur.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(size_t(n));
        // A relative target counts from the link's own folder: /a/b pointing to c/d becomes
        // /a/c/d.
        cur = !target.empty() && target[0] == '/' ? target : FolderOf(cur) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

bool CSafeFileWriter::IsReadOnly(const std::string& fsPath)
{
    std::string target;
    struct stat st {};
    return ResolveLinks(fsPath, target) && ::stat(target.c_str(), &st) == 0 && !ModeAllowsWrite(st);
}

bool CSafeFileWriter::Fail()
{
    SetLastSystemError(errno);
    return false;
}

bool CSafeFileWriter::Open(const std::string& fsPath, int mode, FileModePolicy policy, bool allowReadOnly)
{
    // Opening again drops a write still in progress together with its temporary.
    Abort();
    m_refusedReadOnly = false;
    if (!ResolveLinks(fsPath, m_target))
        return Fail();
    struct stat st {};
    mode_t newMode = mode_t(mode);
    if (::stat(m_target.c_str(), &st) == 0) {
        // rename() would put a plain file where a device or pipe was, so only regular files are
        // accepted as existing targets.
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return Fail();
        }
        if (!allowReadOnly && !ModeAllowsWrite(st)) {
            m_refusedReadOnly = true;
            errno = EACCES;
            return Fail();
        }
        if (policy == FileModePolicy::Keep)
            newMode = st.st_mode & 07777;
    }
    // The temporary sits beside the target because rename() cannot cross file systems. The process
    // number in the name lets RemoveStaleTemporaries() tell whether its writer still runs.
    m_temp = FolderOf(m_target) + "/" + TempPrefix(NameOf(m_target)) + std::to_string(::getpid()) + "-XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return Fail();
    }
    // mkostemp() creates the file with mode 0600; fchmod() sets the wanted bits without the umask
    // taking any away.
    if (::fchmod(m_fd, newMode) != 0) {
        const int e = errno;
        Abort();
        errno = e;
        return Fail();
    }
    m_buffer.reserve(kBufferSize);
    return true;
}

bool CSafeFileWriter::Flush()
{
    if (!WriteAll(m_fd, m_buffer.data(), m_buffer.size()))
        return false;
    m_buffer.clear();
    return true;
}

bool CSafeFileWriter::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail();
    }
    // Buffered bytes go out before a large piece bypasses the buffer, which keeps the order. With
    // 200 KiB held, a 100 KiB piece causes a flush and is then buffered; a 300 KiB piece is
    // written directly after the flush.
    if (m_buffer.size() + bytes.size() > kBufferSize && !Flush())
        return Fail();
    if (bytes.size() >= kBufferSize)
        return WriteAll(m_fd, bytes.data(), bytes.size()) || Fail();
    m_buffer.append(bytes);
    return true;
}

bool CSafeFileWriter::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail();
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file. close() can still report a late write error, so it is checked before
    // renaming too.
    bool ok = Flush() && ::fsync(m_fd) == 0;
    int e = errno;
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        errno = e;
        return Fail();
    }
    // The name is forgotten once renamed, so a later Abort() has nothing to unlink.
    m_temp.clear();
    SyncFolder(FolderOf(m_target));
    RemoveStaleTemporaries();
    return true;
}

void CSafeFileWriter::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_buffer.clear();
}

// Removes the temporaries an interrupted save of the same target left: ours by
// name, regular files of this user, written by a process that no longer runs.
void CSafeFileWriter::RemoveStaleTemporaries() const
{
    const std::string folder = FolderOf(m_target);
    const std::string prefix = TempPrefix(NameOf(m_target));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const size_t dash = name.find('-', prefix.size());
        // After the prefix come digits, a dash and the six characters of mkostemp(), so a name
        // ends exactly 7 past the dash's index, as in "1234-Ab3xYz".
        if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        // Our own number is skipped because another writer in this process may be using that file.
        if (end != name.c_str() + dash || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and only tests for the process. Just ESRCH proves it gone; EPERM
        // means it runs under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace platform

/*
 * Carries out file work with POSIX calls and std::filesystem. TransferInto passes its sources one
 * by one to TransferOne, which settles name clashes first and then links, renames, or falls
 * through to CopyToTemporary and PutInPlace. The copy helpers and Delete leave their error code in
 * the thread's last system error, which TransferOne reads for its report, while the direct link
 * and move calls are judged by errno. The one piece of state kept here is the process-wide fault
 * hook, consulted through Injected before the real system call.
 */
#include "explorers/shellfileoperation.h"

#include "platform/fileaccess.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, and returning it by reference lets SetFaultHook
// swap the stored hook.
CShellFileOperation::FaultHook& Hook()
{
    static CShellFileOperation::FaultHook hook;
    return hook;
}

// An injected failure of `step`: errno and the thread's last error are set.
bool Injected(std::string_view step, const std::string& path)
{
    if (!Hook())
        return false;
    const int code = Hook()(step, path);
    if (code == 0)
        return false;
    // Both error channels are filled because callers differ: the link and move steps of
    // TransferOne read errno, the rest read LastSystemError.
    errno = code;
    platform::SetLastSystemError(code);
    return true;
}

// Returns false so that a caller can write `call == 0 || Fail(errno)`; errno is then read as the
// argument, before anything else can change it.
bool Fail(int code)
{
    platform::SetLastSystemError(code);
    return false;
}

// "/a/b.sql" gives "b.sql"; a path ending in a slash gives an empty name, which TransferOne turns
// down.
std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash test keeps the root folder right: "/" and "a" give "/a", not "//a".
std::string Join(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// rename(2) that fails with EEXIST instead of replacing the target.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the flag or the call is not supported here. Any other error,
    // EEXIST included, is the final answer and must not reach the plain rename below.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: link and unlink never replace either.
    struct stat st {};
    // lstat also finds a dangling link, so such a name counts as taken. EEXIST is set by hand to
    // give callers the same error as the flagged rename.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A name beside the target that nothing else uses: ".NAME.varnolt-XXXXXX".
std::string TemporaryName(const std::string& folder, const std::string& name)
{
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    // The mask keeps 48 bits, which is exactly twelve hex digits, so the suffix and its terminator
    // fit the 24 bytes.
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    return Join(folder, "." + name + ".varnolt-" + suffix);
}

} // namespace

CShellFileOperation::FaultHook CShellFileOperation::SetFaultHook(FaultHook hook)
{
    // The previous hook is moved out and handed back so that the caller can restore it later.
    FaultHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

bool CShellFileOperation::ListFolder(const std::string& fsPath, std::vector<std::string>& folders,
                                     std::vector<std::string>& files) const
{
    folders.clear();
    files.clear();
    if (Injected("list", fsPath))
        return false;
    DIR* dir = ::opendir(fsPath.c_str());
    if (!dir)
        return Fail(errno);
    const int dirFd = ::dirfd(dir);
    // readdir returns null both at the end and on failure; errno tells them apart if it is zero
    // before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder = entry->d_type == DT_DIR;
        // The entry type alone does not say what a link points to, and some file systems give no
        // type. fstatat with flags 0 follows the link; a broken one fails and is listed under
        // files.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        (folder ? folders : files).emplace_back(name);
        // The fstatat above may have left an error, for example from a broken link, which would
        // otherwise look like a readdir failure.
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int code = errno;
    ::closedir(dir);
    return code == 0 || Fail(code);
}

bool CShellFileOperation::CreateEmptyFile(const std::string& fsPath) const
{
    if (Injected("create", fsPath))
        return false;
    // O_EXCL makes the existence check and the creation one step, so an existing file is never
    // opened or truncated.
    const int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(errno);
    ::close(fd);
    return true;
}

bool CShellFileOperation::CreateFolder(const std::string& fsPath) const
{
    if (Injected("mkdir", fsPath))
        return false;
    return ::mkdir(fsPath.c_str(), 0755) == 0 || Fail(errno);
}

bool CShellFileOperation::Rename(const std::string& fsFrom, const std::string& fsTo) const
{
    if (Injected("rename", fsFrom))
        return false;
    return RenameNoReplace(fsFrom, fsTo) || Fail(errno);
}

bool CShellFileOperation::Delete(const std::string& fsPath) const
{
    if (Injected("delete", fsPath))
        return false;
    // remove_all does not follow links: a link goes, its target stays.
    std::error_code ec;
    const auto removed = fs::remove_all(fsPath, ec);
    if (ec)
        return Fail(ec.value());
    // remove_all reports a missing path as zero removed without an error, so that case is turned
    // into ENOENT here.
    return removed > 0 || Fail(ENOENT);
}

bool CShellFileOperation::IsSameOrInside(const std::string& fsFolder, const std::string& fsItem)
{
    std::error_code ec;
    const std::string folder = fs::weakly_canonical(fsFolder, ec).string();
    if (ec)
        return false;
    const std::string item = fs::weakly_canonical(fsItem, ec).string();
    if (ec)
        return false;
    // The added slash stops a match in the middle of a name: with item "/a/b", folder "/a/b/c" is
    // inside but "/a/bc" is not. The root already ends in a slash.
    return folder == item || folder.starts_with(item.ends_with('/') ? item : item + "/");
}

int CShellFileOperation::TransferInto(Transfer kind, const std::vector<std::string>& fsSources,
                                      const std::string& fsFolder) const
{
    int done = 0;
    for (const std::string& source : fsSources)
        done += TransferOne(kind, source, fsFolder) ? 1 : 0;
    return done;
}

void CShellFileOperation::Report(const char* what, const std::string& fsName, int code) const
{
    // Without a handler the failure is dropped silently. The name is converted to internal text
    // for display only.
    if (m_report)
        m_report("「" + platform::FromFsPath(fsName) + "」" + what, code);
}

bool CShellFileOperation::TransferOne(Transfer kind, const std::string& source, const std::string& folder) const
{
    const std::string name = BaseName(source);
    const std::string target = Join(folder, name);
    struct stat src {};
    // lstat looks at the link itself, so a link with a missing target can still be transferred.
    if (name.empty() || ::lstat(source.c_str(), &src) != 0) {
        Report("が見つかりません。", source, errno ? errno : ENOENT);
        return false;
    }
    // Copying "/a" into "/a/b" would make the copy part of its own source. Links are exempt, since
    // creating one does not descend into the folder.
    if (kind != Transfer::Link && S_ISDIR(src.st_mode) && IsSameOrInside(folder, source)) {
        Report("をそれ自身又はそのｻﾌﾞﾌｫﾙﾀﾞの中へｺﾋﾟｰ又は移動することは出来ません。", source, EINVAL);
        return false;
    }
    bool replace = false;
    struct stat dst {};
    if (::lstat(target.c_str(), &dst) == 0) {
        // Equal device and inode mean that source and target are the same file, so replacing would
        // act on the source itself.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            if (kind == Transfer::Move)
                return true; // already where it should go
            Report("はｺﾋﾟｰ先に既に存在します。元と同じﾌｧｲﾙ又はﾌｫﾙﾀﾞには貼り付けられません。", target, EEXIST);
            return false;
        }
        // Only a file replaces a file, and only when the user says so.
        if (kind == Transfer::Link || S_ISDIR(src.st_mode) || S_ISDIR(dst.st_mode)) {
            Report("と同じ名前のﾌｧｲﾙ又はﾌｫﾙﾀﾞが既に存在します。", target, EEXIST);
            return false;
        }
        // With no question handler the answer counts as no. A refusal is not reported, but the
        // item is left out of the count.
        if (!m_ask_replace || !m_ask_replace(target))
            return false;
        replace = true;
    }

    if (kind == Transfer::Link) {
        if (Injected("link", source) || ::symlink(source.c_str(), target.c_str()) != 0) {
            Report("へのﾘﾝｸを作成中にｴﾗｰが発生しました。", source, errno);
            return false;
        }
        return true;
    }
    if (kind == Transfer::Move) {
        // After consent a plain rename replaces the target. Otherwise the non-replacing form still
        // catches a target that appeared since the lstat above.
        const bool moved = !Injected("move", source)
            && (replace ? ::rename(source.c_str(), target.c_str()) == 0 : RenameNoReplace(source, target));
        if (moved)
            return true;
        // EXDEV means that rename cannot cross file systems; it alone leads a move on to the copy
        // below.
        if (errno != EXDEV) {
            Report("を移動中にｴﾗｰが発生しました。", source, errno);
            return false;
        }
        // Another file system: a complete copy first, the source goes only after.
    }
    std::string temporary;
    if (!CopyToTemporary(source, folder, name, temporary)) {
        Report("をｺﾋﾟｰ中にｴﾗｰが発生しました。", source, platform::LastSystemError());
        return false;
    }
    if (!PutInPlace(temporary, target, replace)) {
        // Taken before the cleanup so that the report names the cause of the failed rename.
        const int code = platform::LastSystemError();
        std::error_code ec;
        fs::remove_all(temporary, ec);
        Report("をｺﾋﾟｰ中にｴﾗｰが発生しました。", target, code);
        return false;
    }
    // If this fails, both the copy and what is left of the source remain, and the item does not
    // count as done.
    if (kind == Transfer::Move && !Delete(source)) {
        Report("はｺﾋﾟｰされましたが、移動元を削除中にｴﾗｰが発生しました。", source, platform::LastSystemError());
        return false;
    }
    return true;
}

bool CShellFileOperation::CopyToTemporary(const std::string& source, const std::string& folder,
                                          const std::string& name, std::string& temporary) const
{
    if (Injected("copy", source))
        return false;
    // The temporary name lies in the target folder so that the final rename stays within one file
    // system.
    temporary = TemporaryName(folder, name);
    std::error_code ec;
    fs::copy(source, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // remove_all reuses ec, so the copy's error is saved before the partial copy is removed.
        const int code = ec.value();
        fs::remove_all(temporary, ec);
        return Fail(code);
    }
    return true;
}

bool CShellFileOperation::PutInPlace(const std::string& temporary, const std::string& target, bool replace) const
{
    if (replace)
        return ::rename(temporary.c_str(), target.c_str()) == 0 || Fail(errno);
    return RenameNoReplace(temporary, target) || Fail(errno);
}

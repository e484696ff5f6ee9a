#include "platform/workfolder.h"

#include "platform/fileaccess.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex& FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& FolderPath() // file-system path with "/", guarded by FolderMutex
{
    static std::string path;
    return path;
}

// The folder still is the one made: ours, a folder, not a link, 0700.
bool StillOurs(const std::string& fsPath)
{
    struct stat info {};
    return ::lstat(fsPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 0777) == 0700;
}

} // namespace

std::string PrivateWorkFolder(bool create)
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    std::string& path = FolderPath();
    if (!path.empty() && !StillOurs(path))
        path.clear();
    if (path.empty() && create) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && *tmp == '/') ? tmp : "/tmp";
        while (pattern.size() > 1 && pattern.back() == '/')
            pattern.pop_back();
        pattern += "/varnolt-work-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp makes the folder with mode 0700 under a fresh random name.
        if (!::mkdtemp(buffer.data())) {
            SetLastSystemError(errno);
            return std::string();
        }
        path = std::string(buffer.data()) + "/";
    }
    return path.empty() ? std::string() : FromFsPath(path);
}

void RemovePrivateWorkFolder()
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    std::string& path = FolderPath();
    if (!path.empty() && ::rmdir(path.c_str()) == 0)
        path.clear();
}

} // namespace platform

// Files by internal path (CP932 text), and the last system error of this thread
// with its message, in place of the platform's last-error code.
// Only this file turns internal paths into the file system's UTF-8.
#pragma once

#include <string>

namespace platform {

// Internal (CP932) path to the UTF-8 path the file system takes, and back.
std::string ToFsPath(const std::string& path);
std::string FromFsPath(const std::string& fsPath);

// Whole-file reads and writes by internal path. Writes go to a temporary file
// beside the target, are flushed to disk and renamed over it only on success.
bool ReadFileBytes(const std::string& path, std::string& out);
bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode = 0644);
// The same with a path already in UTF-8 (the profile, key and work files).
bool ReadFileUtf8Path(const std::string& fsPath, std::string& out);
bool WriteFileAtomicUtf8Path(const std::string& fsPath, const std::string& bytes, int mode = 0644);

bool FileExists(const std::string& path);   // a file or a folder
bool IsFolder(const std::string& path);
bool MakeFolders(const std::string& fsPath, int mode = 0755); // UTF-8 path, like mkdir -p
bool RemoveFile(const std::string& path);

// The system error code of the last failed call on this thread (errno), kept
// until reset; 0 means none. Calls above set it on failure.
int LastSystemError();
void SetLastSystemError(int code);
// The system's message for a code, as internal text.
std::string SystemErrorText(int code);

} // namespace platform

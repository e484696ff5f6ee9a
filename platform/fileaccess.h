// Files by internal path (CP932 text), and the last system error of this thread
// with its message, in place of the platform's last-error code.
// Only this file turns internal paths into the file system's UTF-8.
#pragma once

#include "platform/safefilewriter.h"

#include <string>

namespace platform {

// Internal (CP932) path to the UTF-8 path the file system takes, and back.
std::string ToFsPath(const std::string& path);
std::string FromFsPath(const std::string& fsPath);

// Whole-file reads and writes by internal path. Writes go through
// CSafeFileWriter: the old file stays until the new one is complete on disk,
// links are followed, and a read-only target is refused unless allowed.
bool ReadFileBytes(const std::string& path, std::string& out);
bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode = 0644,
                     FileModePolicy policy = FileModePolicy::Keep, bool allowReadOnly = false);
// The same with a path already in UTF-8 (the profile, key and work files).
bool ReadFileUtf8Path(const std::string& fsPath, std::string& out);
bool WriteFileAtomicUtf8Path(const std::string& fsPath, const std::string& bytes, int mode = 0644,
                             FileModePolicy policy = FileModePolicy::Keep, bool allowReadOnly = false);
// True when the file (internal path) exists and may not be written by its mode bits.
bool IsReadOnlyFile(const std::string& path);

bool FileExists(const std::string& path);   // a file or a folder
// True when both paths name the same existing file (links and other spellings
// followed); paths that cannot be looked up count as the same only when equal.
bool SameFile(const std::string& a, const std::string& b);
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

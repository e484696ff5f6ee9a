// The one way a file that replaces another is written: the bytes stream into a
// temporary file beside the target, and only Commit() (flush, fsync, close,
// rename, fsync of the folder) puts them in its place. Anything short of a
// successful Commit() leaves the old file as it was and removes the temporary.
//
// - A symbolic link is followed: the file it points to is replaced and the link
//   stays a link.
// - A target whose mode bits give no write right is refused unless the caller
//   says the user confirmed (root would otherwise replace any file unasked).
// - Temporary files are named ".NAME.varnolt-PID-XXXXXX"; after a successful
//   commit, ones of earlier, dead processes for the same target are removed.
// - The new file keeps the old one's mode, or gets `mode` when it is new or the
//   caller forces the mode (the profile and the key file).
//
// One object writes one file from one thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class FileModePolicy { Keep, Force };

class CSafeFileWriter {
public:
    CSafeFileWriter() = default;
    ~CSafeFileWriter();
    CSafeFileWriter(const CSafeFileWriter&) = delete;
    CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;

    // `fsPath` is a file-system (UTF-8) path. False with LastSystemError() set;
    // a read-only target gives EACCES and RefusedReadOnly().
    bool Open(const std::string& fsPath, int mode = 0644, FileModePolicy policy = FileModePolicy::Keep,
              bool allowReadOnly = false);
    bool Write(std::string_view bytes);
    bool Commit();
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    bool RefusedReadOnly() const { return m_refusedReadOnly; }
    // The file that is replaced: the target with its links resolved.
    const std::string& Target() const { return m_target; }

    // True when `fsPath` (links followed) exists and its mode bits give this
    // process no right to write it.
    static bool IsReadOnly(const std::string& fsPath);
    // The path a chain of links ends at (the path itself when it is no link).
    static bool ResolveLinks(const std::string& fsPath, std::string& out);
    // The name prefix of this target's temporary files, ".NAME.varnolt-".
    static std::string TempPrefix(const std::string& fileName);

private:
    bool Flush();
    bool Fail();
    void RemoveStaleTemporaries() const;

    int m_fd = -1;
    std::string m_target;
    std::string m_temp;
    std::string m_buffer;
    bool m_refusedReadOnly = false;
};

} // namespace platform

// The file operations of the SQL explorer: new files and folders, rename, delete,
// and copying, moving or linking files and folders into a folder (paste and drop).
// Paths are the file system's own bytes (UTF-8 on this system), never internal
// text, so a name the program cannot show still names the right file.
//
// No operation loses or overwrites a file unasked: a rename never replaces its
// target, a name clash on paste or drop replaces a file only when the owner's
// question says so (a folder is never replaced), a copy is written under a
// temporary name beside its target and renamed into place only when complete, and
// a move across file systems deletes its source only after the copy is in place.
// A symbolic link is copied, moved and deleted as the link itself.
//
// Failures of the single operations return false with the system error set
// (platform::LastSystemError); the transfers report each failing item to m_report
// and go on with the next. Tests inject failures with SetFaultHook (the tests run
// as root, where permissions would not stop anything). UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CShellFileOperation {
public:
    enum class Transfer { Copy, Move, Link };

    // Asked when a file of the same name is in the target folder; true replaces it.
    std::function<bool(const std::string& fsTarget)> m_ask_replace;
    // A failure of a transfer: the text (internal text) and the system error code.
    std::function<void(const std::string& text, int code)> m_report;

    // The names in a folder ("." and ".." left out), folders (a link to a folder
    // included) and other entries apart, in no particular order.
    bool ListFolder(const std::string& fsPath, std::vector<std::string>& folders,
                    std::vector<std::string>& files) const;
    bool CreateEmptyFile(const std::string& fsPath) const; // fails when it exists
    bool CreateFolder(const std::string& fsPath) const;
    bool Rename(const std::string& fsFrom, const std::string& fsTo) const; // never replaces
    bool Delete(const std::string& fsPath) const; // a folder with its contents
    // Copies, moves or links each source into `fsFolder`; the number that succeeded.
    int TransferInto(Transfer kind, const std::vector<std::string>& fsSources, const std::string& fsFolder) const;

    // `fsFolder` is `fsItem` itself or lies below it (after resolving links).
    static bool IsSameOrInside(const std::string& fsFolder, const std::string& fsItem);

    // A hook that makes the named step fail with the errno it returns (0: go on).
    // Steps: "list", "create", "mkdir", "rename", "delete", "copy", "move", "link".
    using FaultHook = std::function<int(std::string_view step, const std::string& fsPath)>;
    static FaultHook SetFaultHook(FaultHook hook);

private:
    bool TransferOne(Transfer kind, const std::string& source, const std::string& folder) const;
    bool CopyToTemporary(const std::string& source, const std::string& folder, const std::string& name,
                         std::string& temporary) const;
    bool PutInPlace(const std::string& temporary, const std::string& target, bool replace) const;
    void Report(const char* what, const std::string& fsName, int code) const;
};

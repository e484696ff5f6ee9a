/*
 * Runs one compression or extraction and tells the user how it ended. Compress first identifies
 * source and target, then opens the writer, feeds it one file or walks a folder, and commits only
 * when every step succeeded; otherwise it aborts. A CompressRun carries the writer and the failure
 * details through the recursive walk, so the lower levels just return false and Compress alone
 * reports. Extract works out its target folder, creates it if asked and leaves the decoding to the
 * extractor.
 */
#include "explorers/lhaarchiver.h"

#include "explorers/lhaarchivewriter.h"
#include "platform/dynamiclibrary.h"
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSameFile = "圧縮するファイルと同じファイルには圧縮できません。";
constexpr const char* kTooLarge = "4GB以上のファイルは圧縮できません。";
constexpr const char* kBadName = "ファイル名をShift-JISに変換できません。";
constexpr const char* kReadError = "ファイルの読み込み中にエラーが発生しました。";
constexpr const char* kWriteError = "圧縮ファイルの書き込み中にエラーが発生しました。";
constexpr const char* kNoSfx = "自己解凍プログラムが見つかりません。";
constexpr const char* kMakeFolderError = "解凍先のフォルダを作成できませんでした。";

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "x.lzh" gives ".", "/x.lzh" gives "/" and "/a/x.lzh" gives "/a", so the result can always be
    // passed to stat.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A file-system name as internal text, when CP932 holds it exactly.
bool ToInternalName(const std::string& fs_name, std::string& out)
{
    // The name must survive the trip to internal text and back byte for byte; out is filled even
    // on failure, because the callers show it in the error.
    out = platform::FromFsPath(fs_name);
    return platform::ToFsPath(out) == fs_name && platform::IsCleanSjis(out);
}

// Identifies a file by device and inode, so different paths to the same file compare equal. An id
// that is not valid matches nothing.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool Is(const struct stat& st) const { return valid && st.st_dev == dev && st.st_ino == ino; }
};

FileId IdOf(const std::string& fs_path)
{
    struct stat st {};
    // stat follows links, so a link gets the id of the file it leads to; a path that can't be
    // examined gives an invalid id.
    if (::stat(fs_path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

// One compression run: the writer, the entries and the first failure.
struct CompressRun {
    CLhaArchiveWriter writer;
    int method = 2;
    FileId target;       // the archive as it stands (when it exists)
    FileId target_dir;   // the folder the archive and its temporary file are written in
    std::string temp_prefix;
    std::string failed;  // internal text of the entry that failed
    const char* reason = nullptr;
    int code = 0;

    // Returns false so that a caller can record the failure and leave in one statement. A code of
    // 0 means there is no system error to show.
    bool Fail(const std::string& entry, const char* why, int c)
    {
        failed = entry;
        reason = why;
        code = c;
        return false;
    }

    bool AddFile(const std::string& fs_path, const std::string& rel)
    {
        const int fd = ::open(fs_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(rel, kReadError, errno);
        // The size is taken from the open descriptor, so it belongs to the very file that will be
        // read. 4294967295 bytes still pass, one more is refused.
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0;
        if (!ok || static_cast<uint64_t>(st.st_size) > CLhaArchiveWriter::kMaxSize) {
            ::close(fd);
            return ok ? Fail(rel, kTooLarge, 0) : Fail(rel, kReadError, errno);
        }
        const bool added = writer.AddFile(rel, fd, static_cast<uint64_t>(st.st_size),
                                          static_cast<uint32_t>(st.st_mtime), st.st_mode, method);
        ::close(fd);
        // The writer can also report EFBIG, when the file grows while being read; that gets the
        // size message without a system code.
        if (!added)
            return Fail(rel, writer.Error() == EFBIG ? kTooLarge : kWriteError, writer.Error() == EFBIG ? 0 : writer.Error());
        return true;
    }

    // Everything below a folder, in name order; links are never followed or stored,
    // and the archive being written is left out when it lies inside.
    bool AddTree(const std::string& fs_dir, const std::string& rel_dir)
    {
        DIR* dir = ::opendir(fs_dir.c_str());
        if (!dir)
            return Fail(rel_dir.empty() ? platform::FromFsPath(fs_dir) : rel_dir, kReadError, errno);
        struct stat dir_st {};
        // Compared by identity, so the temporary file is recognized however the walk reached its
        // folder.
        const bool in_target_dir = ::fstat(::dirfd(dir), &dir_st) == 0 && target_dir.Is(dir_st);
        // The names are collected and the folder closed before any recursion, so deep trees don't
        // hold one open descriptor per level.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                names.emplace_back(e->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string fs_path = fs_dir + "/" + name;
            struct stat st {};
            // An entry that has vanished since the listing is passed over like a link, without
            // failing the run.
            if (::lstat(fs_path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
                continue;
            // The writer's temporary file already exists during the walk, and without this test
            // the archive would take in its own unfinished output.
            if (in_target_dir && name.rfind(temp_prefix, 0) == 0)
                continue;
            if (target.Is(st))
                continue;
            std::string internal;
            if (!ToInternalName(name, internal))
                return Fail(rel_dir + internal, kBadName, 0);
            // rel_dir is empty or ends in a slash: "sub/" and "a.txt" give "sub/a.txt".
            const std::string rel = rel_dir + internal;
            // A folder gets its entry before its contents, so empty folders are kept too. Anything
            // neither folder nor regular file, such as a pipe or socket, is left out; opening a
            // pipe could block.
            if (S_ISDIR(st.st_mode)) {
                if (!writer.AddFolder(rel, static_cast<uint32_t>(st.st_mtime), st.st_mode))
                    return Fail(rel, kWriteError, writer.Error());
                if (!AddTree(fs_path, rel + "/"))
                    return false;
            } else if (S_ISREG(st.st_mode)) {
                if (!AddFile(fs_path, rel))
                    return false;
            }
        }
        return true;
    }
};

} // namespace

bool CLhaArchiver::LoadDll()
{
    m_error_text.clear();
    m_loaded = m_extractor.Load(m_error_text);
    return m_loaded;
}

void CLhaArchiver::ReportError(const std::string& text, int code) const
{
    // An installed reporter replaces the box and receives the code separately; the box gets the
    // system's text for it appended.
    if (m_report_error) {
        m_report_error(text, code);
        return;
    }
    std::string report = text;
    if (code != 0)
        report += "\r\n\r\n" + platform::SystemErrorText(code);
    platform::ShowMessageBox(platform::BoxKind::Error, report);
}

std::string CLhaArchiver::SfxProgram() const
{
    // An explicitly set program wins without a check, then one beside this program, then the
    // build-time path if defined. If none is readable, the returned path makes the read in
    // Compress fail, which reports it.
    if (!m_sfx_program.empty())
        return m_sfx_program;
    const std::string beside = platform::ToFsPath(platform::CDynamicLibrary::ProgramFolder()) + "varnolt_sfx";
    if (::access(beside.c_str(), R_OK) == 0)
        return beside;
#ifdef VARNOLT_SFX_BUILT
    return VARNOLT_SFX_BUILT;
#else
    return beside;
#endif
}

bool CLhaArchiver::Compress(const std::string& source_fs, const std::string& archive_fs, QWidget* owner,
                            bool folder)
{
    const std::string shown_archive = platform::FromFsPath(archive_fs);
    CompressRun run;
    run.method = m_compress_method;
    // The archive is written beside its target and renamed over it; the target may
    // be a link, in which case the file it leads to is replaced.
    std::string resolved;
    if (!platform::CSafeFileWriter::ResolveLinks(archive_fs, resolved))
        resolved = archive_fs;
    // These ids are taken before the writer opens, while the target is still the old archive; a
    // target that doesn't exist yet stays invalid and matches nothing in the walk.
    run.target = IdOf(resolved);
    run.target_dir = IdOf(FolderOf(resolved));
    run.temp_prefix = platform::CSafeFileWriter::TempPrefix(NameOf(resolved));

    const FileId source = IdOf(source_fs);
    if (!source.valid) {
        ReportError("「" + platform::FromFsPath(source_fs) + "」\r\n" + kReadError, errno);
        return false;
    }
    // Comparing identities also catches a source reached through a link or another spelling of the
    // path.
    if (run.target.valid && run.target.dev == source.dev && run.target.ino == source.ino) {
        ReportError("「" + shown_archive + "」\r\n" + kSameFile, 0);
        return false;
    }

    // The stub stays empty for a plain archive, which is how the writer tells the two kinds apart.
    // It is read before Open, so a missing program stops the run before any output is started.
    std::string stub;
    if (m_self_extract && !platform::ReadFileUtf8Path(SfxProgram(), stub)) {
        ReportError(kNoSfx, platform::LastSystemError());
        return false;
    }
    // No return may be added between here and the restore below, or the wait cursor would stay.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = run.writer.Open(archive_fs, stub);
    if (!ok) {
        run.Fail(shown_archive, kWriteError, run.writer.Error());
    } else if (folder) {
        // The empty prefix makes the paths relative to the source folder, which gets no entry of
        // its own.
        ok = run.AddTree(source_fs, "");
    } else {
        std::string name;
        ok = ToInternalName(NameOf(source_fs), name) ? run.AddFile(source_fs, name)
                                                      : run.Fail(platform::FromFsPath(NameOf(source_fs)), kBadName, 0);
    }
    if (ok && !run.writer.Commit()) {
        ok = false;
        run.Fail(shown_archive, kWriteError, run.writer.Error());
    }
    if (!ok)
        run.writer.Abort();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Each path that clears ok has gone through Fail, so reason is not null here.
        ReportError("「" + run.failed + "」を圧縮できませんでした。\r\n\r\n" + run.reason, run.code);
        return false;
    }
    platform::ShowMessageBox(platform::BoxKind::Information, "ファイルは" + shown_archive + "に圧縮されました");
    return true;
}

std::string CLhaArchiver::ExtractTarget(const std::string& archive_fs, const std::string& destination_fs) const
{
    // With auto-create on, "/x/pack.lzh" into "/out" gives "/out/pack/". Only the last extension
    // goes, so "a.tar.lzh" gives "a.tar", and a name whose only dot comes first is kept whole. The
    // result ends in a slash in either mode.
    std::string target = destination_fs;
    if (target.empty() || target.back() != '/')
        target.push_back('/');
    if (m_auto_create_folder) {
        std::string name = NameOf(archive_fs);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        target += name + "/";
    }
    return target;
}

bool CLhaArchiver::Extract(const std::string& archive_fs, const std::string& destination_fs, QWidget* owner)
{
    const std::string target = ExtractTarget(archive_fs, destination_fs);
    // An existing folder is accepted, so an archive can be extracted again to the same place. Only
    // this last level is created; the destination itself must exist.
    if (m_auto_create_folder && ::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) {
        ReportError("「" + platform::FromFsPath(target) + "」\r\n" + kMakeFolderError, errno);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_extractor.Extract(archive_fs, 0, target);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ReportError("「" + m_extractor.FailedEntry() + "」を解凍できませんでした。\r\n\r\n" + m_extractor.Reason(),
                    m_extractor.Code());
        return false;
    }
    platform::ShowMessageBox(platform::BoxKind::Information, "ファイルは" + platform::FromFsPath(target) + "に解凍されました");
    return true;
}

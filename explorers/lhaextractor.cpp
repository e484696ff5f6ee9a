#include "explorers/lhaextractor.h"

#include "explorers/lhaarchivewriter.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"

#include <lha_file_header.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kAbsolute = "絶対パスの項目は解凍できません。";
constexpr const char* kParent = "「..」を含む項目は解凍できません。";
constexpr const char* kLinkEntry = "リンクの項目は解凍できません。";
constexpr const char* kThroughLink = "リンクを経由するパスには解凍できません。";
constexpr const char* kExistingOther = "同じ名前のフォルダまたはリンクがあるため解凍できません。";
constexpr const char* kCrc = "CRCが一致しません。書庫が壊れています。";
constexpr const char* kTooLarge = "4GB以上のファイルは解凍できません。";
constexpr const char* kBadName = "ファイル名を変換できません。";
constexpr const char* kDamaged = "書庫が壊れているか、対応していない圧縮形式です。";
constexpr const char* kNoEntries = "LHA書庫ではないか、書庫が壊れています。";
constexpr const char* kWriteError = "ファイルの書き込み中にエラーが発生しました。";
constexpr const char* kOpenError = "書庫を開けませんでした。";

using StreamFromFile = void* (*)(FILE*);
using StreamFree = void (*)(void*);
using ReaderNew = void* (*)(void*);
using ReaderFree = void (*)(void*);
using ReaderSetDirPolicy = void (*)(void*, int);
using ReaderNextFile = LHAFileHeader* (*)(void*);
using ReaderRead = size_t (*)(void*, void*, size_t);

bool IsSeparator(unsigned char c) { return c == '/' || c == '\\' || c == 0xFF; }

uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }

// The stored path from the header's own bytes: the folder part (level 1 and 2
// extended header 2) followed by the name (level 0 and 1 base header, or extended
// header 1), both exactly as stored.
bool RawPath(const LHAFileHeader* h, std::string& out)
{
    const uint8_t* raw = h->raw_data;
    const size_t n = h->raw_data_len;
    std::string name, dir;
    size_t ext = 0;
    if (h->header_level == 0 || h->header_level == 1) {
        if (n < 22 || 22u + raw[21] > n)
            return false;
        name.assign(reinterpret_cast<const char*>(raw + 22), raw[21]);
        ext = 22u + raw[21] + 3; // CRC and OS byte, then the first extended size
    } else if (h->header_level == 2) {
        ext = 24;
    } else {
        return false;
    }
    if (h->header_level >= 1 && ext + 2 <= n) {
        size_t size = Get16(raw + ext);
        size_t at = ext + 2;
        while (size >= 3 && at + size <= n) {
            const uint8_t type = raw[at];
            const std::string data(reinterpret_cast<const char*>(raw + at + 1), size - 3);
            if (type == 0x01)
                name = data;
            else if (type == 0x02)
                dir = data;
            const size_t next = Get16(raw + at + size - 2);
            at += size;
            size = next;
        }
    }
    if (!dir.empty() && !name.empty() && !IsSeparator(static_cast<unsigned char>(dir.back())))
        dir.push_back(static_cast<char>(0xFF));
    out = dir + name;
    return true;
}

// A name shown in a box: the parts joined with "/" (the raw bytes when unsplittable).
std::string Shown(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : "/") + p;
    return s;
}

// A stored path that could not be split, shown in a box: the extended headers'
// 0xFF separators (never part of a CP932 character) as "/", none at the end.
std::string ShownRaw(std::string raw)
{
    std::replace(raw.begin(), raw.end(), static_cast<char>(0xFF), '/');
    while (raw.size() > 1 && raw.back() == '/')
        raw.pop_back();
    return raw;
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            if (fd >= 0)
                ::close(fd);
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool CLhaExtractor::Load(std::string& error)
{
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        {"lha_input_stream_from_FILE", &m_stream_from_file},
        {"lha_input_stream_free", &m_stream_free},
        {"lha_reader_new", &m_reader_new},
        {"lha_reader_free", &m_reader_free},
        {"lha_reader_set_dir_policy", &m_reader_set_dir_policy},
        {"lha_reader_next_file", &m_reader_next_file},
        {"lha_reader_read", &m_reader_read},
    };
    if (m_library.IsLoaded())
        return true;
    if (m_library.Load(kLibraryName, entries))
        return true;
    if (!m_library.MissingEntry().empty())
        error = "DLLより" + m_library.MissingEntry() + "関数をﾛｰﾄﾞ中にｴﾗｰが発生しました。";
    else
        error = std::string("「") + kLibraryName + "」をﾛｰﾄﾞ中にｴﾗｰが発生しました。";
    return false;
}

bool CLhaExtractor::Fail(const std::string& entry, const char* reason, int code)
{
    m_failed_entry = entry;
    m_reason = reason;
    m_code = code;
    return false;
}

bool CLhaExtractor::SplitPath(const std::string& raw, std::vector<std::string>& parts, std::string& reason)
{
    parts.clear();
    if (raw.empty()) {
        reason = kBadName;
        return false;
    }
    if (IsSeparator(static_cast<unsigned char>(raw[0])) || (raw.size() >= 2 && raw[1] == ':')) {
        reason = kAbsolute;
        return false;
    }
    std::string part;
    auto end_part = [&]() {
        if (part == "..") {
            reason = kParent;
            return false;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (size_t i = 0; i < raw.size();) {
        const size_t len = platform::CharLength(raw, i);
        if (len == 1 && IsSeparator(static_cast<unsigned char>(raw[i]))) {
            if (!end_part())
                return false;
        } else {
            part.append(raw, i, len);
        }
        i += len;
    }
    if (!end_part())
        return false;
    if (parts.empty()) {
        reason = kBadName;
        return false;
    }
    return true;
}

bool CLhaExtractor::Extract(const std::string& archive_fs, uint64_t offset, const std::string& target_fs)
{
    m_entries = 0;
    m_failed_entry.clear();
    m_reason.clear();
    m_code = 0;
    std::string load_error;
    if (!Load(load_error)) {
        m_reason = load_error;
        return false;
    }

    FILE* file = std::fopen(archive_fs.c_str(), "rbe");
    if (!file)
        return Fail(platform::FromFsPath(archive_fs), kOpenError, errno);
    std::unique_ptr<FILE, int (*)(FILE*)> file_guard(file, std::fclose);
    if (offset && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return Fail(platform::FromFsPath(archive_fs), kOpenError, errno);
    void* stream = reinterpret_cast<StreamFromFile>(m_stream_from_file)(file);
    if (!stream)
        return Fail(platform::FromFsPath(archive_fs), kOpenError, ENOMEM);
    std::unique_ptr<void, StreamFree> stream_guard(stream, reinterpret_cast<StreamFree>(m_stream_free));
    void* reader = reinterpret_cast<ReaderNew>(m_reader_new)(stream);
    if (!reader)
        return Fail(platform::FromFsPath(archive_fs), kOpenError, ENOMEM);
    std::unique_ptr<void, ReaderFree> reader_guard(reader, reinterpret_cast<ReaderFree>(m_reader_free));
    reinterpret_cast<ReaderSetDirPolicy>(m_reader_set_dir_policy)(reader, 0); // plain: as stored
    const auto next_file = reinterpret_cast<ReaderNextFile>(m_reader_next_file);
    const auto read = reinterpret_cast<ReaderRead>(m_reader_read);

    Fd root(::open(target_fs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return Fail(platform::FromFsPath(target_fs), kWriteError, errno);

    std::mt19937_64 rng(std::random_device{}());
    std::vector<char> buf(1 << 16);
    // Where the last entry's data ends: the reader stops at the end mark and at a
    // header it cannot read alike, so what lies there tells the two apart.
    off_t data_end = static_cast<off_t>(offset);
    while (LHAFileHeader* h = next_file(reader)) {
        const off_t data_start = ::ftello(file);
        data_end = data_start < 0 ? -1 : data_start + static_cast<off_t>(h->compressed_length);
        std::string raw;
        std::vector<std::string> parts;
        std::string reason;
        if (!RawPath(h, raw))
            return Fail("", kDamaged);
        const bool is_dir = std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0;
        // A folder entry whose name holds "|" is how Unix archivers store a link.
        const bool is_link = h->symlink_target != nullptr || (is_dir && raw.find('|') != std::string::npos)
            || (LHA_FILE_HAVE_EXTRA(h, LHA_FILE_UNIX_PERMS) && (h->unix_perms & S_IFMT) == S_IFLNK);
        if (is_link)
            return Fail(ShownRaw(raw), kLinkEntry);
        if (!SplitPath(raw, parts, reason))
            return Fail(ShownRaw(raw), reason.c_str());
        const std::string shown = Shown(parts);
        if (!is_dir && (h->length > CLhaArchiveWriter::kMaxSize || h->compressed_length > CLhaArchiveWriter::kMaxSize))
            return Fail(shown, kTooLarge);
        // Every part must be a name the file system can take without loss.
        std::vector<std::string> fs_parts;
        for (const std::string& p : parts) {
            if (!platform::IsCleanSjis(p))
                return Fail(shown, kBadName);
            fs_parts.push_back(platform::ToFsPath(p));
        }
        ++m_entries;

        // Folders are entered one by one, never through a link.
        const size_t folders = is_dir ? fs_parts.size() : fs_parts.size() - 1;
        Fd dir(::dup(root.fd));
        for (size_t i = 0; i < folders; ++i) {
            if (::mkdirat(dir.fd, fs_parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                return Fail(shown, kWriteError, errno);
            Fd next(::openat(dir.fd, fs_parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.fd < 0)
                return Fail(shown, errno == ELOOP || errno == ENOTDIR ? kThroughLink : kWriteError, errno);
            dir = std::move(next);
        }
        if (is_dir)
            continue;

        const std::string& name = fs_parts.back();
        struct stat existing {};
        if (::fstatat(dir.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode))
            return Fail(shown, kExistingOther);
        std::string temp;
        Fd out;
        for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
            temp = ".varnolt-extract-" + std::string(suffix);
            out = Fd(::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (out.fd < 0 && errno != EEXIST)
                return Fail(shown, kWriteError, errno);
        }
        if (out.fd < 0)
            return Fail(shown, kWriteError, EEXIST);
        auto drop_temp = [&dir, &temp] { ::unlinkat(dir.fd, temp.c_str(), 0); };

        uint16_t crc = 0;
        uint64_t total = 0;
        for (;;) {
            const size_t got = read(reader, buf.data(), buf.size());
            if (got == 0)
                break;
            crc = CLhaArchiveWriter::Crc16(crc, buf.data(), got);
            total += got;
            for (size_t done = 0; done < got;) {
                const ssize_t w = ::write(out.fd, buf.data() + done, got - done);
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    const int code = errno;
                    drop_temp();
                    return Fail(shown, kWriteError, code);
                }
                done += static_cast<size_t>(w);
            }
        }
        if (total != h->length) {
            drop_temp();
            return Fail(shown, kDamaged);
        }
        if (crc != h->crc) {
            drop_temp();
            return Fail(shown, kCrc);
        }
        const mode_t mode = LHA_FILE_HAVE_EXTRA(h, LHA_FILE_UNIX_PERMS) ? (h->unix_perms & 0777) : 0644;
        const struct timespec times[2] = {{static_cast<time_t>(h->timestamp), 0}, {static_cast<time_t>(h->timestamp), 0}};
        ::fchmod(out.fd, mode & ~0022 & 0777);
        ::futimens(out.fd, times);
        // No fsync per file: an extraction of thousands of files would wait on the disk
        // for each. The name appears only after the CRC matched.
        if (::close(out.fd) != 0) {
            out.fd = -1;
            const int code = errno;
            drop_temp();
            return Fail(shown, kWriteError, code);
        }
        out.fd = -1;
        if (::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) {
            const int code = errno;
            drop_temp();
            return Fail(shown, kWriteError, code);
        }
    }
    if (m_entries == 0)
        return Fail(platform::FromFsPath(archive_fs), kNoEntries);
    if (!EndsAfter(file, data_end))
        return Fail(platform::FromFsPath(archive_fs), kDamaged);
    return true;
}

bool CLhaExtractor::EndsAfter(FILE* file, off_t data_end)
{
    // After the last entry comes the end mark (a zero byte) or the end of the file;
    // any other byte is a header the reader gave up on, and the entries behind it
    // were never seen.
    if (data_end < 0 || ::fseeko(file, data_end, SEEK_SET) != 0)
        return false;
    const int next = std::fgetc(file);
    return next == EOF ? !std::ferror(file) : next == 0;
}

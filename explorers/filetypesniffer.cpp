/*
 * Recognises a file type by comparing fixed signatures at fixed offsets in the first 12 bytes.
 * Detect reads those bytes and hands them to ExtensionOf, which returns at the first signature
 * that fits. An unknown type is a success with an empty extension; only a failed open or read
 * returns false, with the error number kept as the last system error.
 */
#include "explorers/filetypesniffer.h"

#include "platform/fileaccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetterNotUpper(char c) { return c >= 'a' && c <= 'z'; }

} // namespace

std::string CFileTypeSniffer::ExtensionOf(std::string_view head)
{
    const std::string_view b = head.substr(0, 12);
    const size_t n = b.size();
    // substr throws when pos lies beyond the end, so the length test must stand before each call
    // with an offset.
    auto at = [&b](size_t pos, std::string_view text) { return b.substr(pos, text.size()) == text; };

    // Each test needs at least as many bytes as its table row says (one more than
    // the signature for most, as the checks always did).
    if (n >= 3) {
        for (std::string_view two : {"BM", "BA", "CI", "CP", "IC", "PT"})
            if (at(0, two))
                return "bmp";
    }
    if (n >= 7 && at(0, "GIF") && IsDigit(b[3]) && IsDigit(b[4]) && IsLetterNotUpper(b[5]))
        return "gif";
    if (n >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
        return "jpg";
    if (n >= 9 && at(0, std::string_view("\x89PNG\r\n\x1a\n", 8)))
        return "png";
    if (n >= 3 && (at(0, "II") || at(0, "MM")))
        return "tif";
    if (n >= 12 && at(0, "RIFF") && at(8, "WAVE"))
        return "wav";
    // The explicit length is needed because the signature holds zero bytes, at which a plain
    // literal would end.
    if (n >= 9 && at(0, "MThd") && at(4, std::string_view("\0\0\0\x06", 4)))
        return "mid";
    if (n >= 12 && at(0, "RIFF") && at(8, "AVI"))
        return "avi";
    if (n >= 5 && at(0, std::string_view("\0\0\x01\xba", 4)))
        return "mpg";
    if (n >= 9) {
        // The atom's name stands in bytes 4 to 7, after four bytes that are not compared.
        for (std::string_view atom : {"free", "skip", "mdat", "moov", "pnot"})
            if (at(4, atom))
                return "mov";
    }
    return std::string();
}

bool CFileTypeSniffer::Detect()
{
    // Cleared first, so a failed call does not leave the previous file's extension behind.
    m_extension.clear();
    const int fd = ::open(platform::ToFsPath(m_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        platform::SetLastSystemError(errno);
        return false;
    }
    char head[12];
    size_t n = 0;
    // read may deliver fewer bytes than asked for, so it is repeated until 12 are there or the
    // file ends; a shorter file is judged by what it has.
    while (n < sizeof head) {
        const ssize_t got = ::read(fd, head + n, sizeof head - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The error number is stored before close, which could overwrite it.
            platform::SetLastSystemError(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        n += size_t(got);
    }
    ::close(fd);
    m_extension = ExtensionOf(std::string_view(head, n));
    return true;
}

// The self-extractor: a self-extracting archive is this program with an LHA archive
// appended and a trailer (the archive's offset, 8 bytes little-endian, then
// "VNLHASFX"). Run, it extracts the archive into the folder it lies in, by the same
// safe rules as the program's own extraction, and reports on the terminal.
#include "explorers/lhaarchivewriter.h"
#include "explorers/lhaextractor.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Internal text to what the terminal shows.
void Say(FILE* to, const std::string& text) { std::fprintf(to, "%s\n", platform::ToUtf8(text).c_str()); }

bool ReadTrailer(const std::string& self, uint64_t& offset)
{
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char trailer[16];
    const bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 16
        && ::pread(fd, trailer, sizeof trailer, st.st_size - 16) == 16
        && std::memcmp(trailer + 8, CLhaArchiveWriter::kSfxMagic, 8) == 0;
    ::close(fd);
    if (!ok)
        return false;
    offset = 0;
    for (int i = 7; i >= 0; --i)
        offset = (offset << 8) | trailer[i];
    return offset < static_cast<uint64_t>(st.st_size);
}

} // namespace

int main(int, char**)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        Say(stderr, "自己解凍プログラムの場所がわかりません。");
        return 2;
    }
    self[n] = '\0';
    const std::string self_path(self);
    uint64_t offset = 0;
    if (!ReadTrailer(self_path, offset)) {
        Say(stderr, "この自己解凍ファイルには書庫が付いていません。");
        return 2;
    }
    const std::string folder = self_path.substr(0, self_path.rfind('/') + 1);
    CLhaExtractor extractor;
    if (!extractor.Extract(self_path, offset, folder)) {
        std::string text = "「" + extractor.FailedEntry() + "」を解凍できませんでした。\n" + extractor.Reason();
        if (extractor.Code() != 0)
            text += "\n" + platform::SystemErrorText(extractor.Code());
        Say(stderr, text);
        return 1;
    }
    Say(stdout, "ファイルは" + platform::FromFsPath(folder) + "に解凍されました");
    return 0;
}

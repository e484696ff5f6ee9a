// The profile reader over any file. A file it loads is saved as a file it loads
// again, and the second save writes the same bytes as the first: nothing read is
// lost or changed by a save. The files live in a folder of this run under /dev/shm
// (or TMPDIR), so the saves' fsync costs nothing.
#include "fuzz/fuzzcheck.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
        std::string pattern = base + "/varnolt-profile-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        // Removed when the run ends, whatever the last input left there.
        static std::string removeAtExit = pattern;
        std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
        return pattern;
    }();
    return folder;
}

void WriteRaw(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
    ::close(fd);
}

std::string ReadRaw(const std::string& path)
{
    std::string out;
    FUZZ_CHECK(platform::ReadFileUtf8Path(path, out));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/profile.ini";
    WriteRaw(path, FuzzText(data, size));
    platform::CProfileStore first(path);
    if (!first.Load())
        return 0;
    FUZZ_CHECK(first.Save());
    const std::string saved = ReadRaw(path);

    platform::CProfileStore second(path);
    FUZZ_CHECK(second.Load());
    FUZZ_CHECK(second.Save());
    FUZZ_CHECK(ReadRaw(path) == saved);
    return 0;
}

// The profile over any file and any writes. A file it loads is saved as a file it
// loads again, and the second save writes the same bytes as the first: nothing read
// is lost or changed by a save. The same input read as writes (records cut at 0x01,
// fields at 0x02: kind, section, key, value) gives, after a save and a load, every
// value as written, of any bytes, in its section's first-written order. Names are
// kept to clean Shift-JIS: the file holds them as UTF-8. The files live in a folder
// of this run under /dev/shm (or TMPDIR), so the saves' fsync costs nothing.
#include "fuzz/fuzzcheck.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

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

std::vector<std::string> Cut(std::string_view text, char at)
{
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t end = text.find(at, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

// What a key should read after the writes: its type and value, none once deleted.
struct Expected {
    int kind;
    std::string text;
    int number = 0;
};

void CheckWrites(std::string_view input)
{
    const std::string path = Folder() + "/written.ini";
    // A save merges into the file there: start from none, not from the last input's.
    ::unlink(path.c_str());
    platform::CProfileStore store(path);
    std::map<std::string, std::vector<std::string>> order;   // section -> keys, first written first
    std::map<std::pair<std::string, std::string>, std::optional<Expected>> values;
    for (const std::string& record : Cut(input, '\x01')) {
        std::vector<std::string> f = Cut(record, '\x02');
        if (f.size() != 4 || f[0].empty() || !platform::IsCleanSjis(f[1]) || !platform::IsCleanSjis(f[2]))
            continue;
        const std::string& section = f[1];
        const std::string& key = f[2];
        std::vector<std::string>& keys = order[section];
        const int kind = static_cast<unsigned char>(f[0][0]) % 4;
        if (kind == 3) {
            store.DeleteKey(section, key);
            std::erase(keys, key);
            values[{section, key}] = std::nullopt;
            continue;
        }
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
        Expected e{kind, f[3]};
        if (kind == 0) {
            store.WriteString(section, key, e.text);
        } else if (kind == 1) {
            e.number = static_cast<int>(std::hash<std::string>()(e.text));
            store.WriteInt(section, key, e.number);
        } else {
            store.WriteBinary(section, key, std::vector<uint8_t>(e.text.begin(), e.text.end()));
        }
        values[{section, key}] = e;
    }
    FUZZ_CHECK(store.Save());

    platform::CProfileStore loaded(path);
    FUZZ_CHECK(loaded.Load());
    for (const auto& [section, keys] : order)
        FUZZ_CHECK(loaded.Keys(section) == keys);
    for (const auto& [name, e] : values) {
        const auto& [section, key] = name;
        FUZZ_CHECK(loaded.HasKey(section, key) == e.has_value());
        if (!e)
            continue;
        if (e->kind == 0)
            FUZZ_CHECK(loaded.HasKey(section, key) && loaded.GetString(section, key, "\x01") == e->text);
        else if (e->kind == 1)
            FUZZ_CHECK(loaded.GetInt(section, key, ~e->number) == e->number);
        else
            FUZZ_CHECK(loaded.GetBinary(section, key) == std::vector<uint8_t>(e->text.begin(), e->text.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckWrites(FuzzText(data, size));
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

// The command line: arguments are the input's NUL-separated pieces. TakeArguments
// blanks every password in argv and still returns it; parsing takes any arguments,
// and a port it accepts is a decimal number.
#include "app/appcommandlineinfo.h"
#include "fuzz/fuzzcheck.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The start-up warning box is never reached: the fuzzer replaces the warning callback.
platform::BoxAnswer platform::ShowMessageBox(BoxKind, const std::string&, const std::string&)
{
    std::abort();
}

// Keeps `given` as the untouched reference, while TakeArguments works on a writable copy of it and
// the parser gets what TakeArguments returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = FuzzText(data, size);
    std::vector<std::string> given{"varnolt"};
    // `<=` lets an empty piece count too: empty input gives one empty argument, and "a" NUL gives
    // "a" and "".
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos)
            end = input.size();
        given.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    // Passwords are overwritten in place, so argv needs mutable, NUL-terminated buffers that
    // outlive the call.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& a : given) {
        storage.emplace_back(a.begin(), a.end());
        storage.back().push_back('\0');
    }
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::vector<std::string> args = CAppCommandLineInfo::TakeArguments(int(given.size()), argv.data());
    FUZZ_CHECK(args.size() == given.size() - 1);
    for (size_t i = 1; i < given.size(); ++i) {
        const std::string& a = given[i];
        // The program name is dropped from the result, hence the shift by one.
        FUZZ_CHECK(args[i - 1] == platform::FromUtf8(a));
        // Five characters are the switch sign plus "pwd="; "-pwd=abc" must become "-pwd=xxx", its
        // length kept, and a bare "-pwd=" stays as it is.
        const bool password = a.size() >= 5 && (a[0] == '-' || a[0] == '/') && a.compare(1, 4, "pwd=") == 0;
        const std::string now(argv[i]);
        if (password)
            FUZZ_CHECK(now.size() == a.size() && now.compare(0, 5, a, 0, 5) == 0 &&
                       now.find_first_not_of('x', 5) == std::string::npos);
        else
            FUZZ_CHECK(now == a);
    }

    CAppCommandLineInfo info;
    int warnings = 0;
    info.m_warn = [&](const std::string&) { ++warnings; };
    info.ParseArguments(args);
    const std::string& port = info.Connect().m_portno;
    if (!port.empty()) {
        // strtoll sets errno on overflow but never clears it, so an old value would fail a good
        // port.
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(port.c_str(), &end, 10);
        FUZZ_CHECK(*end == '\0' && errno == 0 && n >= INT32_MIN && n <= INT32_MAX);
        // The round trip refuses spellings strtoll tolerates: "007" reads as 7 and prints as "7",
        // and "+5" or a leading space differ likewise.
        FUZZ_CHECK(std::to_string(n) == port);
    }
    if (info.m_nShellCommand == CAppCommandLineInfo::FileOpen)
        FUZZ_CHECK(!info.m_strFileName.empty());
    return 0;
}

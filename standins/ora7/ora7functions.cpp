/*
 * Supplies Oracle-style SQL functions to a SQLite connection. Register ties each SQL name to a
 * callback, which reads its sqlite3_value arguments and answers through the context. Computed text
 * leaves through ResultText, which turns empty text into NULL, so the callbacks need no such check
 * of their own. Dates travel as six ints (year, month, day, hour, minute, second) between
 * ParseDate, FormatDate and the format walkers DateToChar and ToDate, and go back to SQLite as
 * text. The only shared state is the user name, read through a pointer at each ORA_USER call.
 */
#include "standins/ora7/ora7functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The length is asked for after the text, because sqlite3_value_text may convert the value and
// sqlite3_value_bytes then measures the converted form. NULL gives an empty string, so callers
// that must tell the two apart test IsNull first.
std::string Text(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void ResultText(sqlite3_context* ctx, const std::string& s)
{
    if (s.empty()) {
        sqlite3_result_null(ctx); // the empty text is NULL
    } else {
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the string may be a temporary
        // that is gone when the callback returns.
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
}

// DECODE(expr, search, result, ..., [default]): NULL matches NULL.
void Decode(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 3) {
        sqlite3_result_error(ctx, "DECODE needs at least three arguments", -1);
        return;
    }
    // The first matching pair wins. In DECODE(x, 1, 'a', 'b') only i = 1 starts a pair; i = 3 has
    // no partner and is left as the default.
    for (int i = 1; i + 1 < argc; i += 2) {
        bool match;
        if (IsNull(argv[0]) || IsNull(argv[i])) {
            match = IsNull(argv[0]) && IsNull(argv[i]);
        } else {
            // Text that looks like a number counts as one, so 1 matches '01'; otherwise the texts
            // must be equal byte for byte.
            const int t0 = sqlite3_value_numeric_type(argv[0]);
            const int ti = sqlite3_value_numeric_type(argv[i]);
            if ((t0 == SQLITE_INTEGER || t0 == SQLITE_FLOAT) && (ti == SQLITE_INTEGER || ti == SQLITE_FLOAT)) {
                match = sqlite3_value_double(argv[0]) == sqlite3_value_double(argv[i]);
            } else {
                match = Text(argv[0]) == Text(argv[i]);
            }
        }
        if (match) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    }
    // An even count leaves one argument over after expr and the pairs, which is the default.
    if (argc % 2 == 0) {
        sqlite3_result_value(ctx, argv[argc - 1]);
    } else {
        sqlite3_result_null(ctx);
    }
}

void Nvl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[1] : argv[0]);
}

// Widths count bytes. LPAD('x', 6, 'ab') needs 5 bytes of fill: the loop grows it to "ababab",
// resize cuts it to "ababa", and the result is "ababax".
void Pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = Text(argv[0]);
    const long n = static_cast<long>(sqlite3_value_int64(argv[1]));
    const std::string pad = argc > 2 ? Text(argv[2]) : " ";
    // Both tests guard the code below: a negative n would become a huge size_t, and an empty pad
    // (also what a NULL third argument gives) would keep the fill loop from ending.
    if (n <= 0 || pad.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const size_t width = static_cast<size_t>(n);
    if (s.size() >= width) {
        ResultText(ctx, s.substr(0, width));
        return;
    }
    std::string fill;
    while (fill.size() < width - s.size()) {
        fill += pad;
    }
    fill.resize(width - s.size());
    ResultText(ctx, left ? fill + s : s + fill);
}

void Lpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, true); }
void Rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, false); }

void Concat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string s;
    for (int i = 0; i < argc; ++i) {
        s += Text(argv[i]);
    }
    ResultText(ctx, s);
}

void User(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto* user = static_cast<const std::string*>(sqlite3_user_data(ctx));
    ResultText(ctx, *user);
}

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    int parts[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return COra7Functions::FormatDate(parts);
}

void Sysdate(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, Now()); }

std::string Upper(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// A date in the elements YYYY, YY, MM, DD, HH24, HH, MI, SS; other text is copied.
std::string DateToChar(const int p[6], const std::string& format)
{
    const std::string f = Upper(format);
    std::string out;
    char buf[16];
    for (size_t i = 0; i < f.size();) {
        auto at = [&](const char* e) { return f.compare(i, std::string(e).size(), e) == 0; };
        // Longer elements are tested before their own prefixes: with YY first, YYYY would print
        // the two-digit year twice, and HH would leave the 24 of HH24 as copied text.
        if (at("YYYY")) {
            std::snprintf(buf, sizeof buf, "%04d", p[0]);
            i += 4;
        } else if (at("YY")) {
            std::snprintf(buf, sizeof buf, "%02d", p[0] % 100);
            i += 2;
        } else if (at("MM")) {
            std::snprintf(buf, sizeof buf, "%02d", p[1]);
            i += 2;
        } else if (at("DD")) {
            std::snprintf(buf, sizeof buf, "%02d", p[2]);
            i += 2;
        } else if (at("HH24")) {
            std::snprintf(buf, sizeof buf, "%02d", p[3]);
            i += 4;
        } else if (at("HH")) {
            std::snprintf(buf, sizeof buf, "%02d", p[3] % 12 == 0 ? 12 : p[3] % 12);
            i += 2;
        } else if (at("MI")) {
            std::snprintf(buf, sizeof buf, "%02d", p[4]);
            i += 2;
        } else if (at("SS")) {
            std::snprintf(buf, sizeof buf, "%02d", p[5]);
            i += 2;
        } else {
            // Taken from the original format, not the upper-cased copy, so literal text keeps its
            // case.
            buf[0] = format[i];
            buf[1] = 0;
            ++i;
        }
        out += buf;
    }
    return out;
}

// A number in a format of 9, 0, "," and "." digits, "FM" dropping the padding.
std::string NumberToChar(double v, const std::string& format)
{
    std::string f = Upper(format);
    const bool fm = f.rfind("FM", 0) == 0;
    if (fm) {
        f = f.substr(2);
    }
    const size_t dot = f.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(f.size() - dot - 1);
    const bool group = f.find(',') != std::string::npos;
    char buf[64];
    // The absolute value is printed, so the sign can disturb neither the digit count nor the
    // commas; it is put back at the end.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
    std::string digits = buf;
    std::string intPart = digits.substr(0, digits.find('.'));
    const std::string frac = decimals ? digits.substr(digits.find('.')) : "";
    const size_t intWidth = static_cast<size_t>(std::count_if(f.begin(), dot == std::string::npos ? f.end() : f.begin() + static_cast<long>(dot),
                                                              [](char c) { return c == '9' || c == '0'; }));
    // 1234 in "999" has four digits for three places and comes back as "####", the format's width
    // plus the sign place. A format such as ".99" has no integer places and skips this test.
    if (intPart.size() > intWidth && intWidth > 0) {
        return std::string(f.size() + 1, '#');
    }
    // 0.5 in "9.99" prints as ".50"; a 0 anywhere in the format keeps the leading zero.
    if (intPart == "0" && f.find('0') == std::string::npos) {
        intPart = "";
    }
    if (group) {
        // Works from the right so that a new comma does not shift the positions still to come:
        // 1234567 gets one at 4, then one at 1.
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3) {
            intPart.insert(static_cast<size_t>(i), ",");
        }
    }
    std::string out = (v < 0 ? "-" : "") + intPart + frac;
    if (!fm) {
        const size_t width = f.size() + 1;
        if (out.size() < width) {
            out = std::string(width - out.size(), ' ') + out;
        }
    }
    return out;
}

void ToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string fmt = argc > 1 ? Text(argv[1]) : "";
    const int t = sqlite3_value_type(argv[0]);
    int parts[6];
    // The date test comes before the number path and applies to text values alone. Without a
    // format the date is still completed, so 2024/03/05 becomes 2024-03-05 00:00:00.
    if (t == SQLITE_TEXT && COra7Functions::ParseDate(Text(argv[0]), parts)) {
        ResultText(ctx, fmt.empty() ? COra7Functions::FormatDate(parts) : DateToChar(parts, fmt));
        return;
    }
    if (fmt.empty() || sqlite3_value_numeric_type(argv[0]) == SQLITE_TEXT) {
        ResultText(ctx, Text(argv[0]));
        return;
    }
    ResultText(ctx, NumberToChar(sqlite3_value_double(argv[0]), fmt));
}

// TO_DATE(text, format) reads the elements of DateToChar in the format's order.
void ToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = Text(argv[0]);
    // Elements absent from the format keep these values: year 0, the first of January, midnight.
    int p[6] = {0, 1, 1, 0, 0, 0};
    if (argc < 2) {
        if (!COra7Functions::ParseDate(s, p)) {
            sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
            return;
        }
        ResultText(ctx, COra7Functions::FormatDate(p));
        return;
    }
    const std::string f = Upper(Text(argv[1]));
    size_t si = 0;
    // Skips to the next digit, then reads at most maxDigits digits. Separators therefore need not
    // match the format's, and "20240305" under YYYYMMDD still splits into 2024, 03 and 05. False
    // means that no digit was left.
    auto number = [&](size_t maxDigits, int& into) {
        while (si < s.size() && !std::isdigit(static_cast<unsigned char>(s[si]))) {
            ++si;
        }
        size_t n = 0;
        int v = 0;
        while (si < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[si]))) {
            v = v * 10 + (s[si++] - '0');
            ++n;
        }
        into = v;
        return n > 0;
    };
    bool ok = true;
    for (size_t i = 0; i < f.size() && ok;) {
        auto at = [&](const char* e) { return f.compare(i, std::string(e).size(), e) == 0; };
        if (at("YYYY")) {
            ok = number(4, p[0]);
            i += 4;
        } else if (at("YY")) {
            ok = number(2, p[0]);
            // 49 becomes 2049 and 50 becomes 1950.
            p[0] += p[0] < 50 ? 2000 : 1900;
            i += 2;
        } else if (at("MM")) {
            ok = number(2, p[1]);
            i += 2;
        } else if (at("DD")) {
            ok = number(2, p[2]);
            i += 2;
        } else if (at("HH24")) {
            ok = number(2, p[3]);
            i += 4;
        } else if (at("HH")) {
            ok = number(2, p[3]);
            i += 2;
        } else if (at("MI")) {
            ok = number(2, p[4]);
            i += 2;
        } else if (at("SS")) {
            ok = number(2, p[5]);
            i += 2;
        } else {
            ++i;
        }
    }
    if (!ok || p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31 || p[3] > 23 || p[4] > 59 || p[5] > 59) {
        sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
        return;
    }
    ResultText(ctx, COra7Functions::FormatDate(p));
}

// Exact division: an integer when the quotient is whole, NULL for a zero divisor.
void Div(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1]) || sqlite3_value_double(argv[1]) == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const double q = sqlite3_value_double(argv[0]) / sqlite3_value_double(argv[1]);
    // 6 / 2 gives the integer 3, 7 / 2 gives 3.5. Below 9e15 a double holds every whole number
    // exactly and the cast fits 64 bits; larger quotients stay floating.
    if (q == std::floor(q) && std::fabs(q) < 9e15) {
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(q));
    } else {
        sqlite3_result_double(ctx, q);
    }
}

void ToNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = Text(argv[0]);
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // Nothing read or anything left over is an error: "12x" fails, while "1e3" passes as 1000.
    if (end == s.c_str() || *end != 0) {
        sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
        return;
    }
    if (d == std::floor(d) && std::fabs(d) < 9e15) {
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    } else {
        sqlite3_result_double(ctx, d);
    }
}

} // namespace

bool COra7Functions::ParseDate(const std::string& text, int p[6])
{
    // sscanf leaves unread fields untouched, so the time is zeroed first for text that holds only
    // a date.
    p[3] = p[4] = p[5] = 0;
    char sep1 = 0, sep2 = 0;
    int n = std::sscanf(text.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &p[0], &sep1, &p[1], &sep2, &p[2], &p[3], &p[4], &p[5]);
    // Five conversions cover the date and its two separators, which must agree: "2024-03/05" is
    // refused. On failure p may already be partly overwritten.
    if (n < 5 || sep1 != sep2 || (sep1 != '-' && sep1 != '/')) {
        return false;
    }
    return p[1] >= 1 && p[1] <= 12 && p[2] >= 1 && p[2] <= 31 && p[3] < 24 && p[4] < 60 && p[5] < 60;
}

std::string COra7Functions::FormatDate(const int p[6])
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p[0], p[1], p[2], p[3], p[4], p[5]);
    return buf;
}

bool COra7Functions::Register(sqlite3* db, const std::string* user)
{
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // SQLite picks an overload by argument count, hence two rows for a function with an optional
    // argument. -1 accepts any count, so Decode checks its own minimum.
    const Fn fns[] = {{"DECODE", -1, Decode}, {"NVL", 2, Nvl}, {"LPAD", 2, Lpad}, {"LPAD", 3, Lpad},
                      {"RPAD", 2, Rpad}, {"RPAD", 3, Rpad}, {"ORA_CONCAT", -1, Concat},
                      {"TO_CHAR", 1, ToChar}, {"TO_CHAR", 2, ToChar}, {"TO_DATE", 1, ToDate},
                      {"TO_DATE", 2, ToDate}, {"TO_NUMBER", 1, ToNumber}, {"ORA_SYSDATE", 0, Sysdate}, {"ORA_DIV", 2, Div}};
    for (const Fn& f : fns) {
        if (sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8, nullptr, f.fn, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    // The string travels as the function's user data. No destructor is passed, so SQLite never
    // frees it.
    return sqlite3_create_function(db, "ORA_USER", 0, SQLITE_UTF8, const_cast<std::string*>(user), User, nullptr,
                                   nullptr) == SQLITE_OK;
}

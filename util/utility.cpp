/*
 * Does byte-level work on CP932 text for the rest of the program: building, trimming, searching
 * and rewriting strings and SQL, along with layout choices by object kind and a few file
 * operations. Searches with quote or whole-word rules walk by whole characters, so a trail byte is
 * not taken for an ASCII character, and case-blind ones fold letters without changing the length,
 * so a position found in a folded copy holds in the original. The state kept between calls is two
 * driver locators: until SetDriverLocators has run, identifiers stay unquoted and no object kind
 * has an optional source.
 */
#include "util/utility.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "util/dbkinds.h"
#include "util/drivertraits.h"
#include "util/objkinds.h"
#include "util/strings.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// These hold functions that find a driver, not drivers. The function is called at each use, so a
// driver that changes later is seen without registering again.
std::atomic<CUtility::DriverLocator> g_currentDriver{nullptr};
std::atomic<CUtility::DriverLocator> g_companionDriver{nullptr};

CDriverTraits* Locate(const std::atomic<CUtility::DriverLocator>& locator)
{
    // Loaded once into a local, so the null test and the call use the same pointer even when
    // another thread stores a new one in between.
    const CUtility::DriverLocator find = locator.load();
    return find ? find() : nullptr;
}

// A null pointer becomes an empty view, because building a string_view from null is undefined.
std::string_view ViewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// One character (n bytes at c) upper-cased in place: an ASCII letter, or a full-width
// Latin letter (0x8281-0x829A become 0x8260-0x8279). Other characters are kept.
void FoldUpperChar(char* c, size_t n)
{
    // n must be the character's own length: c[1] is touched only when it is 2.
    const auto lead = static_cast<unsigned char>(c[0]);
    if (n == 2) {
        const auto trail = static_cast<unsigned char>(c[1]);
        if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A)
            c[1] = static_cast<char>(trail - 0x21);
    } else if (lead >= 'a' && lead <= 'z') {
        c[0] = static_cast<char>(lead - 'a' + 'A');
    }
}

// Upper-cases ASCII letters and the full-width Latin letters (0x8281-0x829A become
// 0x8260-0x8279); every other double-byte character, trail byte included, is kept.
// The byte length never changes, so offsets in the copy are offsets in the original.
std::string FoldCase(std::string_view text, bool upper)
{
    std::string out(text);
    for (size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        const size_t n = platform::CharLength(out, i);
        // A trail byte can have the value of an ASCII letter, so it must not reach the letter
        // tests below. The pair 0x83 0x61 keeps its 0x61, which alone would be 'a'.
        if (n == 2) {
            const auto t = static_cast<unsigned char>(out[i + 1]);
            if (c == 0x82 && upper && t >= 0x81 && t <= 0x9A)
                out[i + 1] = static_cast<char>(t - 0x21);
            else if (c == 0x82 && !upper && t >= 0x60 && t <= 0x79)
                out[i + 1] = static_cast<char>(t + 0x21);
        } else if (upper && c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
        i += n;
    }
    return out;
}

// FoldUpperChar makes the same change one character at a time, so the pointer searches can compare
// unfolded text with a pattern folded here. The two mappings must stay equal.
std::string Upper(std::string_view text) { return FoldCase(text, true); }

// The characters in reverse order, each double-byte character kept whole.
std::string ReverseChars(std::string_view text)
{
    std::string out(text.size(), '\0');
    size_t end = text.size();
    for (size_t i = 0; i < text.size();) {
        const size_t n = platform::CharLength(text, i);
        // Output is filled from the back. For "ab" plus one double-byte character, 4 bytes, 'a'
        // goes to offset 3, 'b' to 2 and the pair to 0 and 1 in its own order.
        end -= n;
        std::memcpy(&out[end], text.data() + i, n);
        i += n;
    }
    return out;
}

// Where the characters of a text start: a match may only begin at one of them, never
// on the trail byte of a double-byte character.
class CharStarts {
public:
    explicit CharStarts(std::string_view text) : m_text(text), m_start(text.size() + 1, false)
    {
        size_t i = 0;
        for (; i < text.size(); i += platform::CharLength(text, i))
            m_start[i] = true;
        // The end of the text counts as a start too, which is why there is one flag more than
        // there are bytes.
        m_start[i] = true;
    }

    bool IsStart(size_t i) const { return i < m_start.size() && m_start[i]; }

    // First occurrence of pattern at a character start at or after `from`.
    size_t Find(std::string_view pattern, size_t from) const
    {
        // An empty pattern would match at each position, and WordFinder, which steps on by the
        // pattern's length, would never advance.
        if (pattern.empty())
            return npos;
        // The byte search may hit a trail byte. Such a hit is dropped and the search resumes one
        // byte later, since a true match can overlap the false one.
        for (size_t p = m_text.find(pattern, from); p != npos; p = m_text.find(pattern, p + 1)) {
            if (m_start[p])
                return p;
        }
        return npos;
    }

private:
    // A view, not a copy: the text must outlive this object, so the callers keep their folded
    // string in a local beside it.
    std::string_view m_text;
    std::vector<bool> m_start;
};

// Counts one character in the text before a position that only moves forward, so a
// scan that asks for every match stays linear. Double-byte characters never count.
class PrefixCounter {
public:
    PrefixCounter(std::string_view text, char c) : m_text(text), m_c(c) {}

    // pos must not go down from one call to the next, because the count is never taken back. A
    // character standing at pos itself is not counted.
    size_t CountBefore(size_t pos)
    {
        while (m_pos < pos && m_pos < m_text.size()) {
            const size_t n = platform::CharLength(m_text, m_pos);
            if (n == 1 && m_text[m_pos] == m_c)
                ++m_count;
            m_pos += n;
        }
        return m_count;
    }

private:
    std::string_view m_text;
    char m_c;
    size_t m_pos = 0;
    size_t m_count = 0;
};

size_t CountChar(std::string_view text, char c)
{
    PrefixCounter counter(text, c);
    return counter.CountBefore(text.size());
}

// SetTrimmed also removes vertical tab and form feed; these are not blanks here. All four values
// lie below 0x40, where CP932 has no trail bytes, so callers may test single bytes.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Searches of a (case-folded) pattern in a (case-folded) text, with the whole-word
// test. The character before a match is tested only above `floor`, as when the search
// ran on the text from `floor` on.
class WordFinder {
public:
    // The character starts are worked out once here and shared by all later calls of Find on this
    // text.
    WordFinder(std::string_view text, std::string_view pattern, bool whole_word)
        : m_text(text), m_pattern(pattern), m_starts(text), m_whole(whole_word) {}

    size_t Find(size_t from, size_t floor) const
    {
        // A hit that fails the whole-word test is passed over whole: the next search begins behind
        // it, not inside it.
        for (size_t idx = m_starts.Find(m_pattern, from); idx != npos;
             idx = m_starts.Find(m_pattern, idx + m_pattern.size())) {
            if (!m_whole || IsWholeWord(idx, floor))
                return idx;
        }
        return npos;
    }

private:
    bool IsWholeWord(size_t idx, size_t floor) const
    {
        const CUtility util;
        if (idx > floor) {
            // A double-byte character is no separator, even if its trail byte has the value of
            // one: 0x83 0x5C ends in the value of a backslash. IsStart is false for that byte, so
            // the match is refused.
            if (!m_starts.IsStart(idx - 1) || !util.IsSeparator(m_text[idx - 1]))
                return false;
        }
        const size_t after = idx + m_pattern.size();
        // A match that ends with the text needs no separator after it.
        if (after < m_text.size()) {
            if (platform::CharLength(m_text, after) != 1 || !util.IsSeparator(m_text[after]))
                return false;
        }
        return true;
    }

    std::string_view m_text;
    std::string_view m_pattern;
    CharStarts m_starts;
    bool m_whole;
};

} // namespace

void CUtility::SetDriverLocators(DriverLocator current, DriverLocator companion)
{
    // The two stores are separate, so another thread may briefly see one new locator and one old.
    // No member here reads both. A null argument takes that driver away.
    g_currentDriver.store(current);
    g_companionDriver.store(companion);
}

// ---- Text building ----

void CUtility::SetString(std::string& dst, const char* src) const
{
    // A null source empties dst here, while AppendString leaves dst as it was.
    if (src)
        dst = src;
    else
        dst.clear();
}

void CUtility::SetFromCString(std::string& dst, const std::string& src) const { dst = src; }

void CUtility::SetStringN(std::string& dst, const char* src, int n) const
{
    // strnlen stops at a NUL or after n bytes, so src needs no NUL within its first n bytes. "abc"
    // gives "ab" for n = 2 and "abc" for n = 5; n below 1 empties dst. n counts bytes, not
    // characters.
    dst.assign(src ? src : "", (src && n > 0) ? strnlen(src, static_cast<size_t>(n)) : 0);
}

void CUtility::SetTrimmed(std::string& dst, std::string_view src) const
{
    constexpr std::string_view space = " \t\n\v\f\r";
    const size_t first = src.find_first_not_of(space);
    if (first == npos) {
        dst.clear();
        return;
    }
    // Both positions are inclusive, hence the + 1: for "  ab " first is 2 and the last is 3, which
    // gives length 2.
    dst = src.substr(first, src.find_last_not_of(space) - first + 1);
}

void CUtility::AppendString(std::string& dst, const char* src) const
{
    if (src)
        dst += src;
}

void CUtility::AppendFromCString(std::string& dst, const std::string& src) const { dst += src; }

void CUtility::AppendStringN(std::string& dst, const char* src, int n) const
{
    // n is tested before the cast, since a negative value would become a huge length.
    if (src && n > 0)
        dst.append(src, strnlen(src, static_cast<size_t>(n)));
}

size_t CUtility::PutBytes(std::string& buffer, const void* src, size_t pos, size_t len) const
{
    // The buffer then ends exactly at pos + len: older bytes behind that are cut off, and a gap
    // before pos is filled with NULs. The returned offset is where the next piece goes: 4 bytes at
    // 0 return 4, then 2 bytes at 4 return 6.
    buffer.resize(pos + len);
    // memcpy needs a valid source even for zero bytes, so src may be null only because this test
    // skips the call.
    if (len)
        std::memcpy(&buffer[pos], src, len);
    return pos + len;
}

void CUtility::IntToString(int value, std::string& out) const { out = std::to_string(value); }

std::string CUtility::GetSpaces(int n) const
{
    // A negative n cast to size_t would ask for an enormous string.
    return n < 1 ? std::string() : std::string(static_cast<size_t>(n), ' ');
}

void CUtility::TrimString(std::string_view text, std::string& out) const
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    // Stopping at first keeps the two ends from crossing, so a text of nothing but blanks gives an
    // empty result.
    while (last > first && IsBlank(text[last - 1]))
        --last;
    out = text.substr(first, last - first);
}

const char* CUtility::SkipBlanks(const char* text) const
{
    if (!text)
        return text;
    // The closing NUL is not a blank, so the loop ends there at the latest. The result points into
    // the caller's text.
    while (IsBlank(*text))
        ++text;
    return text;
}

// ---- Character and number tests ----

bool CUtility::IsSeparator(char ch) const
{
    // Of the printable ASCII punctuation, hyphen, underscore and backquote are missing on purpose
    // of the ranges, so "a-b" and "a_b" are one word each and "a.b" is two. Bytes from 0x80 up are
    // not separators. The caller must make sure that ch is a whole character and not a trail byte.
    const auto c = static_cast<unsigned char>(ch);
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n'
        || (c >= 0x21 && c <= 0x2C) || c == 0x2E || c == 0x2F
        || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || (c >= 0x7B && c <= 0x7E);
}

bool CUtility::IsInteger(const char* text) const
{
    if (!text)
        return false;
    if (*text == '+' || *text == '-')
        ++text;
    // A sign alone is no number. Past this point only digits are accepted, without a limit on
    // their count, so a text that passes may still be too large for an int.
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool CUtility::IsQuoteClosed(std::string_view text, char quote) const
{
    // An even count means closed. A doubled quote inside a literal adds two and changes nothing:
    // 'it''s' has four. An empty text is closed.
    return CountChar(text, quote) % 2 == 0;
}

bool CUtility::IsBracketBalanced(std::string_view text, char open, char close) const
{
    // Compares totals, not order or nesting.
    return text.empty() || CountChar(text, open) == CountChar(text, close);
}

bool CUtility::IsVersionAtLeast(int major, int minor, int req_major, int req_minor) const
{
    // The minor number matters only when the major numbers are equal: 10.0 is at least 9.2 because
    // 10 > 9.
    return major > req_major || (major == req_major && minor >= req_minor);
}

bool CUtility::IsVersionAtLeast3(int major, int minor, int patch,
                                 int req_major, int req_minor, int req_patch) const
{
    // The first number that differs decides: 3.10.0 is at least 3.9.5, since 10 > 9 settles it
    // before the patch is looked at.
    if (major != req_major)
        return major > req_major;
    if (minor != req_minor)
        return minor > req_minor;
    return patch >= req_patch;
}

// ---- Searching and rewriting ----

int CUtility::FindText(const std::string& text, const std::string& pattern, int start,
                       bool reverse, bool match_case, bool whole_word) const
{
    // A start equal to the text's length is allowed and simply finds nothing.
    if (pattern.empty() || start < 0 || static_cast<size_t>(start) > text.size())
        return -1;
    std::string t = match_case ? text : Upper(text);
    std::string p = match_case ? pattern : Upper(pattern);
    // A backward search is a forward one on reversed text, so start then counts bytes from the
    // end. The whole-word test looks at both sides and works unchanged.
    if (reverse) {
        t = ReverseChars(t);
        p = ReverseChars(p);
    }
    // Floor 0 lets the whole-word test see the character before start, so a search that starts
    // inside a word does not take the rest of it for a word.
    const size_t idx = WordFinder(t, p, whole_word).Find(static_cast<size_t>(start), 0);
    if (idx == npos)
        return -1;
    // The two directions answer differently. Forward is relative to start: "abc" in "abcabc" from
    // 1 is found at 3 and gives 2. Backward is an offset from the front of the original text: from
    // 0 the reversed text matches at 0, which gives 6 - 0 - 3 = 3.
    return static_cast<int>(reverse ? t.size() - idx - p.size() : idx - static_cast<size_t>(start));
}

// Returns ascending offsets of matches that do not overlap, all in the unchanged text; the
// replacing is left to the caller. With whole_word, a match is judged as if the earlier ones had
// already been replaced, so the offsets agree with replacing one by one.
std::vector<size_t> CUtility::FindForReplaceAll(const std::string& text, const std::string& pattern,
                                                const std::string& replacement, size_t start, size_t end,
                                                bool match_case, bool whole_word) const
{
    std::vector<size_t> found;
    end = std::min(end, text.size());
    if (pattern.empty() || start > end)
        return found;
    const std::string t = match_case ? text : Upper(text);
    const std::string p = match_case ? pattern : Upper(pattern);
    const CharStarts starts(t);
    // Whether the character before idx (in the text as it stands) is a separator.
    auto separatorBefore = [&](size_t idx) {
        return idx == 0 || (starts.IsStart(idx - 1) && IsSeparator(t[idx - 1]));
    };
    // What the replacement leaves before the next search: 1 a separator, 0 another
    // character, -1 nothing (an empty replacement).
    int tail = -1;
    // The replacement is walked from its front because its last byte alone does not tell a
    // one-byte character from a trail byte.
    for (size_t i = 0; i < replacement.size();) {
        const size_t n = platform::CharLength(replacement, i);
        tail = n == 1 && IsSeparator(replacement[i]) ? 1 : 0;
        i += n;
    }
    int carried = -1; // the working copy's character before `from`, when it differs
    size_t from = start;
    // A match that would cross end stops the scan, as later ones would cross it too.
    for (size_t idx = starts.Find(p, from); idx != npos && idx + p.size() <= end;) {
        if (whole_word) {
            // The carried character counts only for a match that touches the previous one.
            // Replacing "," in ",," as a whole word: with ";" both are found, since a separator
            // still stands before the second; with "x" only the first is.
            const bool before = idx == from && carried >= 0 ? carried == 1 : separatorBefore(idx);
            const size_t after = idx + p.size();
            const bool afterOk = after >= t.size() ||
                                 (platform::CharLength(t, after) == 1 && IsSeparator(t[after]));
            if (!before || !afterOk) {
                // After a refusal the search moves on by one byte, so an occurrence overlapping
                // the refused one still gets its chance.
                idx = starts.Find(p, idx + 1);
                continue;
            }
        }
        found.push_back(idx);
        // An empty replacement leaves the character before the removed match as the next one's
        // neighbour. If this match itself touched the previous one, that neighbour is already in
        // carried and stays.
        if (tail >= 0)
            carried = tail;
        else if (idx != from || carried < 0)
            carried = separatorBefore(idx) ? 1 : 0;
        from = idx + p.size();
        idx = starts.Find(p, from);
    }
    return found;
}

namespace {

// The pattern stands at p, a character start; with fold the text's letters compare as
// upper case (the pattern is folded already). Never matches into the middle of a
// double-byte character.
bool MatchAt(const char* p, std::string_view pattern, bool fold)
{
    // Without folding, a differing first byte settles it at once. With folding the bytes may
    // differ and still match, so the loop has to decide.
    if (pattern.empty() || (!fold && *p != pattern.front()))
        return false;
    for (size_t k = 0; k < pattern.size();) {
        // Tested before the character's length is taken and its second byte is read, so the
        // comparison does not run past the end of the text.
        if (p[k] == '\0')
            return false;
        const size_t n = platform::CharLength(p + k);
        if (k + n > pattern.size())
            return false;
        // Folding works on this copy; the caller's text is not changed.
        char c[2] = {p[k], n == 2 ? p[k + 1] : '\0'};
        if (fold)
            FoldUpperChar(c, n);
        if (c[0] != pattern[k] || (n == 2 && c[1] != pattern[k + 1]))
            return false;
        k += n;
    }
    return true;
}

// Walks a NUL-terminated text one character at a time, counting a quote character
// (0 counts nothing), so that a scan stops at its first answer and never reads the
// text again from its start.
class QuoteWalk {
public:
    QuoteWalk(const char* text, char quote) : m_p(text), m_quote(quote) {}

    const char* At() const { return m_p; }
    bool AtEnd() const { return *m_p == '\0'; }
    // An even count of passed quotes means outside. A doubled quote within a literal leaves it and
    // enters it again at once, so the state behind the pair is right.
    bool Outside() const { return m_quotes % 2 == 0; }
    // The character before the current one is one byte and one of `set`.
    bool PrevIn(std::string_view set) const { return m_prev_single && set.find(m_p[-1]) != npos; }

    // Must not be called at the end: a step from the NUL would leave the text. The loops test
    // AtEnd first.
    void Step()
    {
        const size_t n = platform::CharLength(m_p);
        // A quote counts once it has been passed, so a pattern that begins with an opening quote
        // is still seen as outside.
        if (n == 1 && m_quote != '\0' && *m_p == m_quote)
            ++m_quotes;
        m_prev_single = n == 1;
        m_p += n;
    }
    // Past a rejected match: its own quote characters count too.
    void Skip(size_t bytes)
    {
        const char* end = m_p + bytes;
        while (m_p < end && !AtEnd())
            Step();
    }

private:
    const char* m_p;
    char m_quote;
    size_t m_quotes = 0;
    // False until the first step, which keeps PrevIn from reading the byte before the text.
    bool m_prev_single = false;
};

// With fold set, the pattern must already be upper-cased, since only the text is folded during the
// comparison. The result points into text, or is null.
const char* FindOutsideQuotesWalk(const char* text, std::string_view pattern, char quote, bool fold)
{
    if (!text || pattern.empty())
        return nullptr;
    for (QuoteWalk walk(text, quote); !walk.AtEnd();) {
        if (MatchAt(walk.At(), pattern, fold)) {
            if (walk.Outside())
                return walk.At();
            walk.Skip(pattern.size());
        } else {
            walk.Step();
        }
    }
    return nullptr;
}

} // namespace

const char* CUtility::FindFirstOfTwo(const char* text, const char* a, const char* b, int& which) const
{
    return FindFirstOfTwoOutsideQuotes(text, a, b, '\0', which);
}

// With quote NUL no quote ever counts: the plain search of the two markers.
const char* CUtility::FindFirstOfTwoOutsideQuotes(const char* text, const char* a, const char* b,
                                                  char quote, int& which) const
{
    if (!text)
        return nullptr;
    // A null or empty marker never matches, because MatchAt refuses an empty pattern; the other
    // marker is still searched.
    const std::string_view pa = ViewOf(a);
    const std::string_view pb = ViewOf(b);
    for (QuoteWalk walk(text, quote); !walk.AtEnd();) {
        // At one position b wins.
        const int hit = MatchAt(walk.At(), pb, false) ? 2 : MatchAt(walk.At(), pa, false) ? 1 : 0;
        if (hit == 0) {
            walk.Step();
        } else if (walk.Outside()) {
            // Written only on a hit, 1 for a and 2 for b; otherwise the caller's value stays. As b
            // is tried first, a may be a prefix of b: with "-" and "--", the text "--" gives 2.
            which = hit;
            return walk.At();
        } else {
            walk.Skip(hit == 2 ? pb.size() : pa.size());
        }
    }
    return nullptr;
}

const char* CUtility::FindOutsideQuotes(const char* text, const char* pattern, char quote) const
{
    return FindOutsideQuotesWalk(text, ViewOf(pattern), quote, false);
}

const char* CUtility::FindOutsideQuotesNoCase(const char* text, const char* pattern, char quote) const
{
    // The folded string is a temporary that lives until the call returns, so the view passed on
    // stays valid. The pointer returned is into text.
    return FindOutsideQuotesWalk(text, Upper(ViewOf(pattern)), quote, true);
}

const char* CUtility::FindKeyword(const char* sql, const char* keyword) const
{
    // Narrower than IsSeparator: "*FROM(" holds the keyword FROM, while "FROM;" and ",FROM" do
    // not.
    constexpr std::string_view boundary = "\t\n\r (*";
    const std::string k = Upper(ViewOf(keyword));
    if (!sql || k.empty())
        return nullptr;
    for (QuoteWalk walk(sql, '\''); !walk.AtEnd();) {
        if (!MatchAt(walk.At(), k, true)) {
            walk.Step();
            continue;
        }
        // The match has shown that the bytes before this one are not NUL, so this reads at most
        // the terminator.
        const char after = walk.At()[k.size()];
        const bool before_ok = walk.At() == sql || walk.PrevIn(boundary);
        const bool after_ok = after == '\0' || boundary.find(after) != npos;
        if (before_ok && after_ok && walk.Outside())
            return walk.At();
        // A keyword in quotes or inside a longer word is stepped over character by character, so
        // quotes within it still count.
        walk.Skip(k.size());
    }
    return nullptr;
}

int CUtility::FindTopLevel(std::string_view text, std::string_view keyword, bool whole_word) const
{
    const std::string t = Upper(text);
    const std::string k = Upper(keyword);
    const WordFinder finder(t, k, whole_word);
    // Three counters that each move forward once with the matches, so the text is not counted
    // again from its start for each match.
    PrefixCounter quotes(t, '\'');
    PrefixCounter opens(t, '(');
    PrefixCounter closes(t, ')');
    for (size_t from = 0; from <= t.size();) {
        // The restart position is also the floor, so a match standing right there needs no
        // separator before it.
        const size_t at = finder.Find(from, from);
        if (at == npos)
            return -1;
        // In "select (select 1 from a) from b", "from" is first met at 17 with one bracket open
        // and none closed, so it is refused. The search resumes at 21 and accepts 25, where both
        // counts are 1.
        const bool closed = quotes.CountBefore(at) % 2 == 0;
        const bool balanced = opens.CountBefore(at) == closes.CountBefore(at);
        if (closed && balanced)
            return static_cast<int>(at);
        from = at + k.size();
    }
    return -1;
}

bool CUtility::GetWordAfterFrom(const char* at_keyword, std::string& out) const
{
    if (!at_keyword)
        return false;
    constexpr std::string_view word_end = " ,(\r\n\t";
    const char* p = at_keyword;
    // Steps over the four bytes of the keyword without checking them, so the caller must point at
    // it. Stopping at a NUL keeps a shorter text from being overrun.
    for (int i = 0; i < 4 && *p; ++i)
        ++p;
    // Brackets and commas are skipped like blanks: after "FROM (select" the word is "select". The
    // delimiters lie below 0x40, so they are never CP932 trail bytes.
    while (*p && word_end.find(*p) != npos)
        ++p;
    const char* end = p;
    while (*end && word_end.find(*end) == npos)
        ++end;
    // Nothing but delimiters was left; out keeps its old value.
    if (end == p)
        return false;
    out.assign(p, end);
    return true;
}

void CUtility::ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                          std::string& out) const
{
    // Built apart and moved at the end, so the arguments may be views of out itself.
    std::string result;
    if (find.empty()) {
        out = text;
        return;
    }
    result.reserve(text.size());
    size_t done = 0;
    // The search resumes behind the text it found and never looks at what was inserted, so
    // replacing "a" with "aa" ends.
    for (size_t at = text.find(find); at != npos; at = text.find(find, done)) {
        result.append(text, done, at - done);
        result += replacement;
        done = at + find.size();
    }
    result.append(text, done);
    out = std::move(result);
}

void CUtility::ReplaceOutsideQuotes(std::string_view text, std::string_view keyword,
                                    std::string_view replacement, std::string& out) const
{
    const std::string t = Upper(text);
    const std::string k = Upper(keyword);
    // No whole-word test: the keyword is also found inside longer words. An empty keyword finds
    // nothing, and the text comes out unchanged.
    const WordFinder finder(t, k, false);
    PrefixCounter quotes(t, '\'');
    std::string result;
    result.reserve(text.size());
    size_t done = 0;
    for (size_t at = finder.Find(0, 0); at != npos; at = finder.Find(done, done)) {
        // Pieces are copied from text, not from the folded t, so the case of what is kept
        // survives.
        result.append(text, done, at - done);
        // A match in quotes is copied as it stands: replacing "x" by "1" turns "x 'X' X" into "1
        // 'X' 1".
        if (quotes.CountBefore(at) % 2 == 0)
            result += replacement;
        else
            result.append(text, at, k.size());
        done = at + k.size();
    }
    result.append(text, done);
    out = std::move(result);
}

// Each comment outside single quotes becomes one blank; a comment without its end
// marker cuts the text. One pass: after a removed comment the quote count is even
// again, as it is when the rewritten text is scanned from its start.
void CUtility::StripComments(std::string_view sql, std::string& out) const
{
    std::string result;
    result.reserve(sql.size());
    bool quoted = false;
    size_t done = 0;
    size_t i = 0;
    while (i < sql.size()) {
        const size_t n = platform::CharLength(sql, i);
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (n == 1 && c == '\'') {
            // A doubled quote flips the state twice, so the literal goes on behind it.
            quoted = !quoted;
        } else if (n == 1 && !quoted && ((c == '-' && next == '-') || (c == '/' && next == '*'))) {
            result.append(sql, done, i - done);
            // A line comment takes its newline with it, so "a--x" and a following line "b" become
            // "a b".
            const std::string_view end_marker = c == '-' ? "\n" : "*/";
            size_t j = i; // the end marker is searched from the comment's first character
            while (j < sql.size() && sql.substr(j, end_marker.size()) != end_marker)
                j += platform::CharLength(sql, j);
            if (j >= sql.size()) {
                out = std::move(result);
                return;
            }
            result += ' ';
            // Both positions jump behind the end marker, so the comment is not copied and quotes
            // inside it do not change the state.
            i = done = j + end_marker.size();
            continue;
        }
        i += n;
    }
    result.append(sql, done);
    out = std::move(result);
}

namespace {

// Blank, tab and the ASCII punctuation except the double quote and the underscore.
bool IsIdentifierSpecial(unsigned char c)
{
    return c == ' ' || c == '\t' || c == 0x21 || (c >= 0x23 && c <= 0x2F)
        || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || c == 0x60
        || (c >= 0x7B && c <= 0x7E);
}

bool NeedsQuotes(std::string_view name)
{
    for (size_t i = 0; i < name.size(); i += platform::CharLength(name, i)) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A double quote cannot stand in a bare name; it is quoted (and doubled).
        if (platform::CharLength(name, i) == 1 && (IsIdentifierSpecial(c) || c == '"'))
            return true;
    }
    // PostgreSQL folds a bare name to lower case, so a name with capitals must be quoted to keep
    // them. Full-width Latin capitals count as well, since FoldCase lowers them too.
    if (FoldCase(name, false) != name)
        return true;
    // A bare PostgreSQL name may not begin with a digit. An empty name needs no quotes.
    return !name.empty() && !platform::IsLeadByte(name[0]) && name[0] >= '0' && name[0] <= '9';
}

} // namespace

void CUtility::QuoteIdentifier(std::string_view name, std::string& out) const
{
    CDriverTraits* current = Locate(g_currentDriver);
    // Without a current driver, or with another kind of database, the name passes through as
    // given.
    if (!current || current->GetDbKind() != DBKIND_POSTGRESQL || !NeedsQuotes(name)) {
        out = name;
        return;
    }
    std::string quoted = "\"";
    // A byte loop is enough: the double quote is 0x22, below any CP932 trail byte. The name a"b
    // becomes "a""b".
    for (size_t i = 0; i < name.size(); ++i) {
        quoted += name[i];
        if (name[i] == '"')
            quoted += '"';
    }
    quoted += '"';
    out = std::move(quoted);
}

// Call it once per name: a name that is already quoted holds double quotes, so with PostgreSQL it
// would be quoted and doubled again.
void CUtility::QuoteIdentifierInPlace(std::string& name) const
{
    std::string quoted;
    QuoteIdentifier(name, quoted);
    name = std::move(quoted);
}

void CUtility::ScrambleString(std::string_view text, std::string& out) const
{
    // Reverses the bytes, then inverts each one. Both steps undo themselves, so a second call
    // restores the text: 0x41 0x42 becomes 0xBD 0xBE, and that becomes 0x41 0x42 again.
    out.assign(text.rbegin(), text.rend());
    for (char& c : out)
        c = static_cast<char>(~static_cast<unsigned char>(c));
}

// ---- Definition layout ----

int CUtility::GetDefinitionKind(int object_kind) const
{
    // Without a companion driver no kind has an optional source.
    CDriverTraits* companion = Locate(g_companionDriver);
    // Takes the question as a member pointer, so the driver is asked only about the kind at hand
    // and its absence is handled in one place. Without one, a view gets DEFLAYOUT_FIELDS and a
    // procedure DEFLAYOUT_PROPERTIES.
    auto has = [companion](bool (CDriverTraits::*flag)()) { return companion && (companion->*flag)(); };
    switch (object_kind) {
    case OBJKIND_TABLE: case OBJKIND_SYSTEM_TABLE: case OBJKIND_ALIAS:
        return DEFLAYOUT_FIELDS_INDEXES;
    case OBJKIND_INDEX:
        return has(&CDriverTraits::IndexHasSource) ? DEFLAYOUT_MEMBERS_SOURCE : DEFLAYOUT_MEMBERS;
    case OBJKIND_VIEW:
        return has(&CDriverTraits::ViewHasSource) ? DEFLAYOUT_FIELDS_SOURCE : DEFLAYOUT_FIELDS;
    case OBJKIND_SNAPSHOT:
        // Unlike a view, a snapshot has a source whatever the driver says.
        return DEFLAYOUT_FIELDS_SOURCE;
    case OBJKIND_CLUSTER: case OBJKIND_SNAPSHOT_LOG:
    case OBJKIND_USER_DICTIONARY: case OBJKIND_ALL_DICTIONARY: case OBJKIND_DBA_DICTIONARY:
    case OBJKIND_V_DICTIONARY: case OBJKIND_GV_DICTIONARY: case OBJKIND_OTHER_DICTIONARY:
        return DEFLAYOUT_FIELDS;
    case OBJKIND_PROCEDURE:
        return has(&CDriverTraits::ProcedureHasSource) ? DEFLAYOUT_SOURCE : DEFLAYOUT_PROPERTIES;
    case OBJKIND_FUNCTION:
        return has(&CDriverTraits::FunctionHasSource) ? DEFLAYOUT_SOURCE : DEFLAYOUT_PROPERTIES;
    case OBJKIND_TYPE:
        return has(&CDriverTraits::TypeHasSource) ? DEFLAYOUT_SOURCE : DEFLAYOUT_PROPERTIES;
    case OBJKIND_TRIGGER:
        return has(&CDriverTraits::TriggerHasSource) ? DEFLAYOUT_SOURCE : DEFLAYOUT_PROPERTIES;
    case OBJKIND_PACKAGE: case OBJKIND_PACKAGE_BODY: case OBJKIND_TYPE_BODY:
    case OBJKIND_RULE: case OBJKIND_JAVA_SOURCE:
        return DEFLAYOUT_SOURCE;
    case OBJKIND_REFRESH_GROUP: case OBJKIND_CONSTRAINT: case OBJKIND_REDO_LOG_GROUP:
    case OBJKIND_TABLESPACE: case OBJKIND_CONSUMER_GROUP:
        return DEFLAYOUT_MEMBERS;
    case OBJKIND_ORACLE_USER:
        return DEFLAYOUT_ORACLE_USER;
    case OBJKIND_ROLE:
        return DEFLAYOUT_ROLE;
    case OBJKIND_RESOURCE_PLAN:
        return DEFLAYOUT_RESOURCE_PLAN;
    // A kind not listed above falls back to the plain property layout.
    default:
        return DEFLAYOUT_PROPERTIES;
    }
}

void CUtility::GetMemberListCaption(int object_kind, std::string& out) const
{
    // The cases are the kinds for which GetDefinitionKind gives DEFLAYOUT_MEMBERS or
    // DEFLAYOUT_MEMBERS_SOURCE. A kind added there needs its caption here, or the previous one
    // stays on show.
    switch (object_kind) {
    case OBJKIND_INDEX: out = "対象ﾌｨｰﾙﾄﾞ"; break;
    case OBJKIND_REFRESH_GROUP: out = "対象ｽﾅｯﾌﾟｼｮｯﾄ"; break;
    case OBJKIND_CONSTRAINT: out = "制約ｷｰ"; break;
    case OBJKIND_REDO_LOG_GROUP: out = "REDOﾛｸﾞﾒﾝﾊﾞｰ"; break;
    case OBJKIND_TABLESPACE: out = "ﾃﾞｰﾀﾌｧｲﾙ"; break;
    case OBJKIND_CONSUMER_GROUP: out = "ﾕｰｻﾞ"; break;
    default: break; // no member list: the caption is left as it was
    }
}

std::string CUtility::LoadResString(unsigned id) const { return LoadStringId(id); }

// ---- Files and folders ----

bool CUtility::FileExists(const char* path) const
{
    return path && platform::FileExists(path);
}

bool CUtility::ShellDelete(const std::string& path) const
{
    std::error_code ec;
    // A folder goes with everything in it, for good. With an error code passed in, a file system
    // error is reported through ec instead of thrown; part of the tree may be gone by then.
    const auto removed = std::filesystem::remove_all(platform::ToFsPath(path), ec);
    if (ec) {
        platform::SetLastSystemError(ec.value());
        return false;
    }
    // remove_all counts what it removed and sees no error in a missing path, so a count of 0 is
    // turned into a failure here.
    if (removed == 0) {
        platform::SetLastSystemError(ENOENT);
        return false;
    }
    return true;
}

bool CUtility::ShellRename(const std::string& from, const std::string& to) const
{
    const std::string src = platform::ToFsPath(from);
    const std::string dst = platform::ToFsPath(to);
    // The kernel checks the target and renames in one step, so an existing target is not
    // overwritten, as plain rename would do.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes can mean that the flag or the call is not supported, so the fallback is
    // tried. Others, such as EEXIST, are final.
    if (errno != EINVAL && errno != ENOSYS) {
        platform::SetLastSystemError(errno);
        return false;
    }
    // A file system without the no-replace flag: test first, then rename.
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing. A status that cannot be read refuses the rename too.
    if (std::filesystem::symlink_status(dst, ec).type() != std::filesystem::file_type::not_found) {
        platform::SetLastSystemError(EEXIST);
        return false;
    }
    if (std::rename(src.c_str(), dst.c_str()) != 0) {
        platform::SetLastSystemError(errno);
        return false;
    }
    return true;
}

void CUtility::GetFileNamePart(std::string_view path, std::string& out) const
{
    // Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
    const size_t slash = path.rfind('/');
    out = slash == npos ? path : path.substr(slash + 1);
}

void CUtility::GetModuleDir(std::string& out) const
{
    out = platform::CDynamicLibrary::ProgramFolder();
}

bool CUtility::LoadLibraryFromExeDir(platform::CDynamicLibrary& library, const std::string& dll_name,
                                     const std::vector<platform::CDynamicLibrary::Entry>& entries) const
{
    return library.Load(dll_name, entries);
}

void CUtility::BuildErrorReport(const char* text, const std::string& db_detail, unsigned code, std::string& out) const
{
    // Replaces what out held; the later parts are appended in order. A null text adds nothing.
    SetString(out, "アプリケーション実行中に以下のエラーが発生しました。\r\n\r\n");
    AppendString(out, "エラー内容：\r\n");
    AppendString(out, text);
    if (!db_detail.empty()) {
        out += "\r\n\r\nDBエラー詳細：\r\n";
        out += db_detail;
    }
    // Code 0 stands for no system error, so that section is left out, just as an empty db_detail
    // drops its own.
    if (code != 0) {
        out += "\r\n\r\nエラー詳細：コード=";
        out += std::to_string(code);
        out += "\r\n";
        out += platform::SystemErrorText(static_cast<int>(code));
    }
}

bool CUtility::CheckBinaryFile(QIODevice& file, bool& binary) const
{
    // A false result means that the test could not be made, and binary keeps its old value. The
    // verdict itself is in binary.
    if (!file.isOpen() || !file.isReadable())
        return false;
    // The first bytes of the file, wherever the caller left its position.
    char head[1024];
    if (!file.seek(0))
        return false;
    const qint64 want = std::min<qint64>(file.size(), sizeof head);
    // An empty file is not read at all; got is then 0 and the file counts as text.
    const qint64 got = want > 0 ? file.read(head, want) : 0;
    // The file is left at its start, not where the caller had it, so a following read begins with
    // the first byte.
    if (got < 0 || !file.seek(0))
        return false;
    // One NUL among the first 1024 bytes at most makes the file binary. ASCII letters stored as
    // UTF-16 have a zero byte each, so such a text counts as binary too.
    binary = std::memchr(head, '\0', static_cast<size_t>(got)) != nullptr;
    return true;
}

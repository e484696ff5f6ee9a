/*
 * Turns masks into a list of trimmed, case-folded patterns and tests file names against them. Add
 * splits and folds once, so Match has only to fold the name and try the patterns in order until
 * one fits. Masks add up over several Add calls, and a filter without patterns matches nothing.
 */
#include "explorers/filenamefilter.h"

#include "explorers/grepsearcher.h"
#include "platform/sjistext.h"

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

void CFileNameFilter::Add(std::string_view mask)
{
    m_patterns.append(mask);
    m_patterns.push_back('|');
    size_t from = 0;
    // The "<=" lets the piece after a final "|" be looked at too; it is empty and skipped. "*.sql
    // | *.txt" gives "*.SQL" and "*.TXT".
    while (from <= mask.size()) {
        size_t bar = mask.find('|', from);
        if (bar == std::string_view::npos)
            bar = mask.size();
        const std::string_view pattern = Trim(mask.substr(from, bar - from));
        if (!pattern.empty()) {
            std::string folded;
            CGrepSearcher::FoldCase(pattern, folded);
            m_folded.push_back(std::move(folded));
        }
        from = bar + 1;
    }
}

bool CFileNameFilter::Match(std::string_view name) const
{
    std::string folded;
    CGrepSearcher::FoldCase(name, folded);
    for (const std::string& pattern : m_folded) {
        if (MatchPattern(pattern, folded))
            return true;
    }
    return false;
}

// Greedy wildcard match with one back-track point, stepping by whole characters so
// that a pattern character never meets the trail byte of a double-byte one.
bool CFileNameFilter::MatchPattern(std::string_view pattern, std::string_view name)
{
    // For "*.SQL" and "A.B.SQL" the first "." fits but "S" fails on "B", so the star takes more
    // characters until the second "." and the rest fits.
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            resume = n;
            continue;
        }
        const size_t nl = platform::CharLength(name, n);
        if (p < pattern.size()) {
            const size_t pl = platform::CharLength(pattern, p);
            if (pl == nl && pattern.compare(p, pl, name.substr(n, nl)) == 0) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (star == std::string_view::npos)
            return false;
        // Let the last "*" take one more character and try again from there.
        resume += platform::CharLength(name, resume);
        n = resume;
        p = star;
    }
    // The name is used up, so only stars, which also match nothing, may remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

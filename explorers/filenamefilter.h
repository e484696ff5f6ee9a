// File-name masks of the GREP search: a list of patterns separated by "|", blanks
// around each pattern ignored, "*" the only wildcard (any run of characters, also
// none), letters compared without regard to case. Names and patterns are internal
// text: a double-byte character is one character, and only single-byte a-z fold.
// Any thread; a filter is used by one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CFileNameFilter {
public:
    // Appends a mask; the "|" inside it separate its patterns.
    void Add(std::string_view mask);
    // True when any pattern matches the whole name.
    bool Match(std::string_view name) const;

private:
    static bool MatchPattern(std::string_view pattern, std::string_view name);

    std::string m_patterns; // each pattern followed by "|"
    std::vector<std::string> m_folded; // the trimmed, upper-cased patterns
};

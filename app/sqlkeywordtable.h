// The colours and word lists of SQL colouring: six colours (0 plain text, 1 to 5
// the keyword classes) and five word lists in the profile's form (upper-case
// words, each between single blanks: " SELECT FROM "). A word's class is the
// first list that holds " " + the word upper-cased + " "; a lookup is a hash
// probe that gives the same answer as that substring search.
//
// Owned by one CSyntaxColorEditor; UI thread only (no locking).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class CSqlKeywordTable {
public:
    static constexpr int kClassCount = 6; // 0 plain, 1..5 keyword classes

    CSqlKeywordTable();
    virtual ~CSqlKeywordTable() = default;

    // Colours are 0x00BBGGRR values, as kept in the profile.
    void SetDefaultColor(uint32_t color) { SetColor(0, color); }
    void SetColor(int index, uint32_t color);
    uint32_t GetColor(int index) const;
    // List `index` (1..5) becomes a copy of `text`; index 0 and others are ignored.
    void SetKeywordList(int index, std::string_view text);
    const std::string& GetKeywordList(int index) const;

    // Class 0..5 of the first `length` bytes of `word`.
    int GetWordClass(const char* word, int length) const;
    int GetWordClass(std::string_view word) const;
    // Class 0..5 of one character, as typed (not upper-cased).
    int GetSymbolClass(char c) const;
    // True when `word` has a class 1..5; that class's colour is then kept for
    // GetLastColor. A miss leaves the kept colour unchanged.
    bool LookupWord(const char* word);
    uint32_t GetLastColor() const { return m_last_color; }

    // "{\colortbl\red..\green..\blue..;" for the six colours, then "}".
    std::string GetRtfColorTable() const;

    // Changes with every colour or list change, so painted colours can be
    // recomputed when they are stale.
    int Generation() const { return m_generation; }

    // The 33 word separators (blank, tab, CR, LF, ASCII punctuation except
    // "-", "_" and "`") and NUL.
    static bool IsSeparator(char c);
    // Upper-cases single-byte and full-width Latin letters; trail bytes of
    // double-byte characters are left alone.
    static std::string UpperCase(std::string_view text);

private:
    void RebuildIndex();
    int ClassOfUpper(std::string_view upper) const;

    std::array<uint32_t, kClassCount> m_colors{};
    std::array<std::string, kClassCount> m_lists;
    // Blank-free word -> first class whose list holds it between blanks.
    std::unordered_map<std::string, int> m_word_class;
    std::array<uint8_t, 256> m_symbol_class{};
    uint32_t m_last_color = 0;
    int m_generation = 0;
};

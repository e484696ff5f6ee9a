/*
 * Sorts words and single characters into colour classes for SQL text and keeps the colour of each
 * class. Setting a list rebuilds two indexes, a hash map of words and a table of 256 byte values,
 * and lookups read those; just a word that itself contains a blank makes a lookup search the
 * lists. Words are upper-cased before the lookup but lists are stored as given, so a word listed
 * in lower case is not found by GetWordClass.
 */
#include "app/sqlkeywordtable.h"

#include "platform/sjistext.h"

CSqlKeywordTable::CSqlKeywordTable()
{
    // A lone blank has no second blank to close a word, so RebuildIndex takes nothing from it and
    // every word starts as class 0.
    for (auto& list : m_lists)
        list = " ";
    RebuildIndex();
}

void CSqlKeywordTable::SetColor(int index, uint32_t color)
{
    if (index < 0 || index >= kClassCount)
        return;
    m_colors[index] = color;
    ++m_generation;
}

uint32_t CSqlKeywordTable::GetColor(int index) const
{
    return (index >= 0 && index < kClassCount) ? m_colors[index] : m_colors[0];
}

void CSqlKeywordTable::SetKeywordList(int index, std::string_view text)
{
    // Class 0 is the answer for "in no list", so it cannot have a list of its own.
    if (index < 1 || index >= kClassCount)
        return;
    m_lists[index].assign(text);
    // Word lookups go through the index, so a list changed without this would keep its old
    // answers.
    RebuildIndex();
    ++m_generation;
}

const std::string& CSqlKeywordTable::GetKeywordList(int index) const
{
    return m_lists[(index >= 0 && index < kClassCount) ? index : 0];
}

bool CSqlKeywordTable::IsSeparator(char ch)
{
    // As an unsigned value a byte from 0x80 up lies outside every range below. The test sees one
    // byte without context: a double-byte trail byte such as 0x5C counts as a separator, so step
    // over whole characters before asking.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
    case 0: case ' ': case '\t': case '\r': case '\n':
        return true;
    default:
        break;
    }
    return (c >= 0x21 && c <= 0x2C) || c == 0x2E || c == 0x2F || (c >= 0x3A && c <= 0x40) ||
           (c >= 0x5B && c <= 0x5E) || (c >= 0x7B && c <= 0x7E);
}

std::string CSqlKeywordTable::UpperCase(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (platform::CharLength(out, i) == 2) {
            // Full-width a..z (0x8281..0x829A) -> A..Z (0x8260..0x8279).
            const unsigned char t = static_cast<unsigned char>(out[i + 1]);
            if (c == 0x82 && t >= 0x81 && t <= 0x9A)
                out[i + 1] = static_cast<char>(t - 0x21);
            // Skips the trail byte, which may have the value of an ASCII a..z and would otherwise
            // be changed into a different character.
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 0x20);
        }
    }
    return out;
}

// A blank-free word w matches " w " in a list exactly when w is one of the list's
// blank-delimited pieces that has a blank on both sides (the empty piece between
// two blanks included), so those pieces are the index. A list without its
// leading or trailing blank therefore never matches its first or last word.
void CSqlKeywordTable::RebuildIndex()
{
    m_word_class.clear();
    for (int cls = 1; cls < kClassCount; ++cls) {
        const std::string& list = m_lists[cls];
        size_t blank = list.find(' ');
        while (blank != std::string::npos) {
            // The blank that closes one word also opens the next: in " SELECT FROM " the blanks at
            // 0 and 7 give SELECT, those at 7 and 12 give FROM.
            const size_t next = list.find(' ', blank + 1);
            if (next == std::string::npos)
                break;
            // emplace keeps an entry that already exists, so a word in several lists stays with
            // the lowest class.
            m_word_class.emplace(list.substr(blank + 1, next - blank - 1), cls);
            blank = next;
        }
    }
    for (int c = 0; c < 256; ++c) {
        // The probe has no terminating NUL, hence the explicit length 3 in the search.
        const char probe[3] = {' ', static_cast<char>(c), ' '};
        m_symbol_class[c] = 0;
        for (int cls = 1; cls < kClassCount; ++cls)
            if (m_lists[cls].find(std::string_view(probe, 3)) != std::string::npos) {
                m_symbol_class[c] = static_cast<uint8_t>(cls);
                break;
            }
    }
}

int CSqlKeywordTable::ClassOfUpper(std::string_view upper) const
{
    if (upper.find(' ') == std::string_view::npos) {
        auto it = m_word_class.find(std::string(upper));
        return it == m_word_class.end() ? 0 : it->second;
    }
    // A word with a blank in it can only be found by the substring search itself.
    std::string probe = " ";
    probe.append(upper);
    probe += ' ';
    for (int cls = 1; cls < kClassCount; ++cls)
        if (m_lists[cls].find(probe) != std::string::npos)
            return cls;
    return 0;
}

int CSqlKeywordTable::GetWordClass(const char* word, int length) const
{
    // Null or a length below 1 counts as the empty word, which has a class if some list holds two
    // blanks in a row.
    if (!word || length <= 0)
        return ClassOfUpper({});
    return GetWordClass(std::string_view(word, static_cast<size_t>(length)));
}

int CSqlKeywordTable::GetWordClass(std::string_view word) const
{
    return ClassOfUpper(UpperCase(word));
}

int CSqlKeywordTable::GetSymbolClass(char c) const
{
    return m_symbol_class[static_cast<unsigned char>(c)];
}

bool CSqlKeywordTable::LookupWord(const char* word)
{
    const int cls = GetWordClass(std::string_view(word ? word : ""));
    if (cls == 0)
        return false;
    m_last_color = m_colors[cls];
    return true;
}

std::string CSqlKeywordTable::GetRtfColorTable() const
{
    std::string out = "{\\colortbl";
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255. Entries follow class
    // order, so a class number is also its RTF colour index.
    for (uint32_t c : m_colors) {
        out += "\\red" + std::to_string(c & 0xFF);
        out += "\\green" + std::to_string((c >> 8) & 0xFF);
        out += "\\blue" + std::to_string((c >> 16) & 0xFF);
        out += ';';
    }
    out += '}';
    return out;
}

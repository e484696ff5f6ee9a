// The formats that the cells of one grid share: text format bits, image, colours
// and font. A cell keeps only the index of its format; index 0 is the default
// (format 0, no image, the grid's colours and font). Identical formats are stored
// once. Owned by CGridCtrl; UI thread only.
#pragma once

#include "controls/griddefs.h"

#include <QFont>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

class CGridFormatTable {
public:
    struct Format {
        unsigned format = 0;
        int image = -1;
        GridColor bk = GRID_DEFAULT_COLOR;
        GridColor fg = GRID_DEFAULT_COLOR;
        int font = 0;  // index into the font list; 0: the grid's font
    };

    CGridFormatTable();

    const Format& Get(std::uint32_t index) const;
    // The index of this format, added when new.
    std::uint32_t Intern(const Format& format);
    // The index of a font (added when new); 0 is the grid's font.
    int InternFont(const QFont& font);
    // The font of a format, or nullptr for the grid's font.
    const QFont* FontOf(std::uint32_t index) const;

    // Every format goes back to the grid's font (the grid's font was set).
    void ResetFonts();
    // Back to the default format alone.
    void Clear();
    size_t Size() const { return m_formats.size(); }

private:
    using Key = std::tuple<unsigned, int, GridColor, GridColor, int>;
    static Key KeyOf(const Format& f) { return {f.format, f.image, f.bk, f.fg, f.font}; }

    std::vector<Format> m_formats;
    std::map<Key, std::uint32_t> m_index;
    std::vector<QFont> m_fonts;  // m_fonts[0] is unused (the grid's font)
};

// Measures cell texts for the grid's sizing. The grid owns one; the default
// measures with the font's metrics, and tests put in a measurer of fixed widths
// so that sizes do not depend on the fonts installed. UI thread only.
#pragma once

#include <QFont>
#include <QSize>
#include <array>
#include <string_view>

class CGridTextMeasurer {
public:
    virtual ~CGridTextMeasurer() = default;

    // Width and height of an internal (CP932) text on one line.
    virtual QSize TextExtent(const QFont& font, std::string_view text) const;
    // The average character width of the font.
    virtual int AverageCharWidth(const QFont& font) const;
    // Height of a line: character height plus external leading.
    virtual int LineHeight(const QFont& font) const;

private:
    // Printable ASCII texts (most result values) are summed from cached
    // advances: sizing a million-row column must not lay out every text. The sum
    // leaves out kerning, so it is never narrower than the drawn text.
    void CacheFont(const QFont& font) const;

    mutable QFont m_font;
    mutable bool m_cached = false;
    mutable int m_height = 0;
    mutable std::array<qreal, 128> m_advance{};
};

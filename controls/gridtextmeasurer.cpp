/*
 * Measures texts by adding up cached character widths where it can, and by a full Qt measurement
 * where it cannot. One font is cached at a time, so measuring with alternating fonts rebuilds the
 * table at each change.
 */
#include "controls/gridtextmeasurer.h"

#include "platform/sjistext.h"

#include <QFontMetrics>

void CGridTextMeasurer::CacheFont(const QFont& font) const
{
    if (m_cached && m_font == font)
        return;
    // Fractional advances, so that rounding does not add up along a text.
    const QFontMetricsF metrics(font);
    for (int c = 0x20; c < 0x7F; ++c)
        m_advance[c] = metrics.horizontalAdvance(QChar(c));
    m_height = QFontMetrics(font).height();
    m_font = font;
    m_cached = true;
}

QSize CGridTextMeasurer::TextExtent(const QFont& font, std::string_view text) const
{
    // Comes before the loop because both returns use m_height, the fallback too.
    CacheFont(font);
    qreal width = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // One byte outside 0x20-0x7E sends the whole text to Qt, and the sum so far is dropped.
        if (c < 0x20 || c >= 0x7F) {
            const QFontMetrics metrics(font);
            return QSize(metrics.horizontalAdvance(platform::ToQt(text)), m_height);
        }
        width += m_advance[c];
    }
    return QSize(qRound(width), m_height);
}

int CGridTextMeasurer::AverageCharWidth(const QFont& font) const
{
    return QFontMetrics(font).averageCharWidth();
}

int CGridTextMeasurer::LineHeight(const QFont& font) const
{
    const QFontMetrics metrics(font);
    return metrics.height() + metrics.leading();
}

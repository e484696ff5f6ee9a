/*
 * Interns cell formats and fonts, handing out list indexes in place of copies. Clear puts the
 * default format at index 0, which Get relies on for any index out of range. Font 0 means no own
 * font.
 */
#include "controls/gridformattable.h"

CGridFormatTable::CGridFormatTable()
{
    Clear();
}

const CGridFormatTable::Format& CGridFormatTable::Get(std::uint32_t index) const
{
    return index < m_formats.size() ? m_formats[index] : m_formats[0];
}

std::uint32_t CGridFormatTable::Intern(const Format& format)
{
    const Key key = KeyOf(format);
    auto it = m_index.find(key);
    if (it != m_index.end())
        return it->second;
    const auto index = static_cast<std::uint32_t>(m_formats.size());
    m_formats.push_back(format);
    m_index.emplace(key, index);
    return index;
}

int CGridFormatTable::InternFont(const QFont& font)
{
    for (size_t i = 1; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return static_cast<int>(i);
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

const QFont* CGridFormatTable::FontOf(std::uint32_t index) const
{
    const int font = Get(index).font;
    // The pointer goes into m_fonts, so it must not be kept across ResetFonts or Clear.
    return font > 0 && font < static_cast<int>(m_fonts.size()) ? &m_fonts[font] : nullptr;
}

void CGridFormatTable::ResetFonts()
{
    // Formats keep their indexes, so those already handed out stay valid. If 2 and 5 differed only
    // in font, both remain readable, but Intern now returns 2.
    m_index.clear();
    for (size_t i = 0; i < m_formats.size(); ++i) {
        m_formats[i].font = 0;
        m_index.emplace(KeyOf(m_formats[i]), static_cast<std::uint32_t>(i));  // first one wins
    }
    m_fonts.resize(1);
}

void CGridFormatTable::Clear()
{
    m_formats.assign(1, Format{});
    m_index.clear();
    m_index.emplace(KeyOf(m_formats[0]), 0);
    m_fonts.assign(1, QFont());
}

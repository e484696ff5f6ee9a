/*
 * Finds a font family to draw with and compares settings field by field. The search goes from the
 * configured face through two fixed Japanese faces to the system's fixed-width font.
 */
#include "app/fontsetting.h"

#include "platform/sjistext.h"

#include <QFontDatabase>
#include <QString>

QString CFontSetting::InstalledFamily() const { return InstalledFamily(m_font_name); }

QString CFontSetting::InstalledFamily(const std::string& face)
{
    const QString wanted = platform::ToQt(face);
    if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted))
        return wanted;
    // Cells of ASCII and of Japanese text line up only in one monospaced face.
    for (const QString& fallback : {u"Noto Sans Mono CJK JP"_qs, u"Noto Sans Mono CJK JP Regular"_qs})
        if (QFontDatabase::hasFamily(fallback))
            return fallback;
    // The last resort when no named face is installed; it need not contain Japanese characters.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

bool CFontSetting::operator==(const CFontSetting& other) const
{
    // A field added to the class must be added here too, or a change to it will compare as equal.
    return m_font_fore == other.m_font_fore && m_font_back == other.m_font_back &&
           m_font_name == other.m_font_name && m_font_size == other.m_font_size &&
           m_font_bold == other.m_font_bold && m_font_italic == other.m_font_italic;
}

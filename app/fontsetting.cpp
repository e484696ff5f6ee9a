#include "app/fontsetting.h"

bool CFontSetting::operator==(const CFontSetting& other) const
{
    return m_font_fore == other.m_font_fore && m_font_back == other.m_font_back &&
           m_font_name == other.m_font_name && m_font_size == other.m_font_size &&
           m_font_bold == other.m_font_bold && m_font_italic == other.m_font_italic;
}

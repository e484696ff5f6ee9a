// One font group of the settings: face, size, style and the two colours used
// with it (the SQL editor, the console's message log, the console's result grid).
// Plain data owned by CAppSettings; the settings dialog works on copies.
// No thread rules of its own: it follows the object that holds it.
#pragma once

#include <cstdint>
#include <string>

class QString;

class CFontSetting {
public:
    // Colours are 0x00BBGGRR values, as kept in the profile.
    uint32_t m_font_fore = 0;
    uint32_t m_font_back = 0xFFFFFF;
    std::string m_font_name;
    int m_font_size = 12;
    uint8_t m_font_bold = 0;
    uint8_t m_font_italic = 0;

    // The family to draw with: the configured face when it is installed, else a
    // monospaced Japanese face that is (the stored setting is not changed).
    QString InstalledFamily() const;
    static QString InstalledFamily(const std::string& face);

    bool operator==(const CFontSetting& other) const;
    bool operator!=(const CFontSetting& other) const { return !(*this == other); }
};

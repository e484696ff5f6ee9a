// Guesses a file's type from its first bytes, for opening a saved large object
// with the application of its type: BMP, GIF, JPEG, PNG, TIFF, WAV, MIDI, AVI,
// MPEG and QuickTime. Pure code over the first 12 bytes of the file.
#pragma once

#include <string>
#include <string_view>

class CFileTypeSniffer {
public:
    // The file to look at (internal path).
    void SetPath(const std::string& path) { m_path = path; }
    // Reads the file's first bytes; false only when it cannot be opened or read.
    // Then GetExtension is the type's extension without the dot, or empty when no
    // signature matched.
    bool Detect();
    const std::string& GetExtension() const { return m_extension; }

    // The extension for these first bytes (only the first 12 count); empty when
    // none matches.
    static std::string ExtensionOf(std::string_view head);

private:
    std::string m_path;
    std::string m_extension;
};

// Makes LHA archives and self-extracting archives and extracts archives, for the
// frame's three LHA commands: one archiver on the stack per command, configured
// from the settings, LoadDll, then Compress or Extract, which report success and
// every failure in the program's boxes themselves.
//
// Compression is this program's own (CLhaArchiveWriter); extraction uses the
// decoders of liblhasa through CLhaExtractor. Paths are the file system's bytes.
// A self-extracting archive is the self-extractor program (built with this
// program) with the archive appended. UI thread only.
#pragma once

#include "explorers/lhaextractor.h"

#include <functional>
#include <string>

class QWidget;

class CLhaArchiver {
public:
    // Shows an error box with the system error code (0: none).
    using ErrorReporter = std::function<void(const std::string& text, int code)>;

    CLhaArchiver() = default;
    virtual ~CLhaArchiver() = default;

    void SetSelfExtract(bool on) { m_self_extract = on; }
    void SetAutoCreateFolder(bool on) { m_auto_create_folder = on; }
    void SetCompressMethod(int method) { m_compress_method = method; }
    void SetErrorReporter(ErrorReporter reporter) { m_report_error = std::move(reporter); }
    // The self-extractor program to put in front of self-extracting archives.
    void SetSfxProgram(const std::string& fs_path) { m_sfx_program = fs_path; }

    bool LoadDll();
    void GetErrorText(std::string& out) const { out = m_error_text; }

    // Compresses a file, or a folder with everything below it (paths relative to it),
    // into the archive. True when the archive was written.
    bool Compress(const std::string& source_fs, const std::string& archive_fs, QWidget* owner, bool folder);
    // Extracts into destination_fs (with auto-create folder, into a folder named after
    // the archive inside it). True when every entry came out whole.
    bool Extract(const std::string& archive_fs, const std::string& destination_fs, QWidget* owner);

    // The folder an extraction writes into.
    std::string ExtractTarget(const std::string& archive_fs, const std::string& destination_fs) const;

    bool m_loaded = false;
    bool m_auto_create_folder = true;
    bool m_self_extract = false;
    int m_compress_method = 2;

private:
    void ReportError(const std::string& text, int code) const;
    std::string SfxProgram() const;

    CLhaExtractor m_extractor;
    std::string m_error_text;
    std::string m_sfx_program;
    ErrorReporter m_report_error;
};

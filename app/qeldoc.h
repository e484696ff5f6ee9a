// An SQL script: the file behind one SQL window. The file is the bytes of the
// text (Shift-JIS, lines ending CRLF), with no header and no conversion.
//
// Bytes that are not CP932 text (a NUL, a stray lead byte) are kept through the
// edit (platform::ToQtKeepBytes) and the user is warned once on load, so a save
// never silently changes them. Saves go to a temporary file renamed over the old
// one only on success. Owned by its CChildFrame; UI thread only.
#pragma once

#include <string>

class CQelView;

class CQelDoc {
public:
    explicit CQelDoc(CQelView* view) : m_view(view) {}

    // Reads `path` into the view (coloured, caret at the top, no undo history).
    // False with the system error set when the file cannot be read; the caller
    // reports it.
    bool OnOpenDocument(const std::string& path);
    // Writes the view's text to `path`; false (old file untouched) on failure.
    bool OnSaveDocument(const std::string& path);

    const std::string& GetPathName() const { return m_path; }
    // "新規SQLｽｸﾘﾌﾟﾄ" + number for a new document, else the file's name.
    std::string GetTitle() const;
    void SetUntitledNumber(int n) { m_untitled = n; }
    bool IsModified() const;
    void SetModifiedFlag(bool modified);

    // The file-format rules on their own: bytes with CRLF line ends (a bare LF or
    // CR becomes CRLF), and whether the bytes need the load warning.
    static std::string ToFileBytes(const std::string& text);
    static bool NeedsByteWarning(const std::string& bytes);

private:
    CQelView* m_view;
    std::string m_path;
    int m_untitled = 1;
};

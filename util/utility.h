// Text, SQL-scanning, file and version helpers shared by the drivers and the workspace.
//
// CUtility holds no data: every driver (CDbDriver::m_util), the application, the main
// frame, the settings object and most dialogs keep one as a member, others make one on
// the stack. All text is internal text (Shift-JIS, code page 932); a double-byte
// character is never split, and its trail byte (which may be 0x5C or a letter) never
// counts as a quote, bracket, separator or match start.
//
// Threads: every operation may run on any thread, except the widget operations
// (LoadBitmapWithPalette, ShowControl, IsChecked, SetChecked), which belong on the UI
// thread; CopyToClipboard carries itself there. Those are built into the library
// varnolt_util_ui (util/ui/utilityui.cpp), so this header pulls in no widget header and
// the drivers link without widgets (a driver that called one would fail to link).
#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamiclibrary.h"
#include "util/definitionlayout.h"

class CDriverTraits;
class QAbstractButton;
class QIODevice;
class QPixmap;
class QString;
class QWidget;

class CUtility {
public:
    CUtility() = default;
    virtual ~CUtility() = default;

    // Where the current and the companion driver are found (QuoteIdentifier and
    // GetDefinitionKind ask them). The application installs both once at start-up,
    // before any worker runs; until then no driver stands behind either.
    using DriverLocator = CDriverTraits* (*)();
    static void SetDriverLocators(DriverLocator current, DriverLocator companion);

    // ---- Text building (std::string in place of heap texts) ----
    void SetString(std::string& dst, const char* src) const; // null src clears dst
    void SetFromCString(std::string& dst, const std::string& src) const;
    void SetStringN(std::string& dst, const char* src, int n) const;  // at most n bytes
    void SetTrimmed(std::string& dst, std::string_view src) const;    // C white space trimmed
    void AppendString(std::string& dst, const char* src) const;
    void AppendFromCString(std::string& dst, const std::string& src) const;
    void AppendStringN(std::string& dst, const char* src, int n) const; // at most n bytes
    // Sets buffer to its first pos bytes (zero-filled when shorter) followed by the len
    // bytes at src, NULs included; returns pos + len.
    size_t PutBytes(std::string& buffer, const void* src, size_t pos, size_t len) const;
    void IntToString(int value, std::string& out) const;
    std::string GetSpaces(int n) const; // n blanks, "" for n < 1
    void TrimString(std::string_view text, std::string& out) const; // blank, tab, CR, LF
    const char* SkipBlanks(const char* text) const;

    // ---- Character and number tests ----
    bool IsSeparator(char c) const;
    bool IsInteger(const char* text) const;
    bool IsQuoteClosed(std::string_view text, char quote) const;
    bool IsBracketBalanced(std::string_view text, char open, char close) const;
    bool IsVersionAtLeast(int major, int minor, int req_major, int req_minor) const;
    bool IsVersionAtLeast3(int major, int minor, int patch,
                           int req_major, int req_minor, int req_patch) const;

    // ---- Searching and rewriting SQL text ----
    // Offset of pattern from start (forward) or the match's offset from the beginning
    // of the text (reverse, start counted from the end); -1 when not found.
    int FindText(const std::string& text, const std::string& pattern, int start,
                 bool reverse, bool match_case, bool whole_word) const;
    // The matches a replace-all of pattern by replacement meets in text[start, end),
    // left to right, in one pass: each search starts right after the previous
    // match, and the whole-word test of a match right there sees the character
    // the working copy has before it (the replacement's last, or with an empty
    // replacement what stood before the previous match). Offsets in text.
    std::vector<size_t> FindForReplaceAll(const std::string& text, const std::string& pattern,
                                          const std::string& replacement, size_t start, size_t end,
                                          bool match_case, bool whole_word) const;
    // The earlier of a and b (b wins at the same position); which = 1 or 2.
    const char* FindFirstOfTwo(const char* text, const char* a, const char* b, int& which) const;
    const char* FindFirstOfTwoOutsideQuotes(const char* text, const char* a, const char* b,
                                            char quote, int& which) const;
    const char* FindOutsideQuotes(const char* text, const char* pattern, char quote) const;
    const char* FindOutsideQuotesNoCase(const char* text, const char* pattern, char quote) const;
    // A keyword outside single quotes, delimited by blanks, "(" or "*", any case.
    const char* FindKeyword(const char* sql, const char* keyword) const;
    // A keyword (any case) outside single quotes and parentheses; its offset or -1.
    int FindTopLevel(std::string_view text, std::string_view keyword, bool whole_word) const;
    // Given a pointer to FROM: the word that follows it.
    bool GetWordAfterFrom(const char* at_keyword, std::string& out) const;
    void ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                    std::string& out) const;
    void ReplaceOutsideQuotes(std::string_view text, std::string_view keyword,
                              std::string_view replacement, std::string& out) const;
    void StripComments(std::string_view sql, std::string& out) const;
    // Quotes an object name for PostgreSQL when it needs it (on other connections the
    // name is left as it is); an embedded double quote is doubled.
    void QuoteIdentifier(std::string_view name, std::string& out) const;
    void QuoteIdentifierInPlace(std::string& name) const;
    // Bit-inverted bytes in reverse order; its own inverse. Only read back: the saved
    // passwords of old profiles are in this form.
    void ScrambleString(std::string_view text, std::string& out) const;

    // ---- Definition layout of an object kind ----
    int GetDefinitionKind(int object_kind) const; // a DefinitionLayout
    void GetMemberListCaption(int object_kind, std::string& out) const;

    // ---- Files and folders (internal paths) ----
    bool FileExists(const char* path) const;
    bool ShellDelete(const std::string& path) const; // a file, or a folder with its contents
    bool ShellRename(const std::string& from, const std::string& to) const; // never replaces
    void GetFileNamePart(std::string_view path, std::string& out) const;
    void GetModuleDir(std::string& out) const; // with the trailing "/"
    // Loads a client library (the program's folder first, then the search path) and
    // resolves every entry point; false with library.Error() set otherwise.
    bool LoadLibraryFromExeDir(platform::CDynamicLibrary& library, const std::string& dll_name,
                               const std::vector<platform::CDynamicLibrary::Entry>& entries) const;
    // binary = a NUL among the first 1024 bytes; the file is left at its start.
    bool CheckBinaryFile(QIODevice& file, bool& binary) const;
    // The program's error report: its heading, the text, the database's detail
    // (when there is one) and the system code with its meaning (when not 0).
    void BuildErrorReport(const char* text, const std::string& db_detail, unsigned code, std::string& out) const;

    // ---- String table ----
    std::string LoadResString(unsigned id) const;

    // ---- Clipboard and widgets (varnolt_util_ui; widgets on the UI thread) ----
    // Called from a worker, the copy is carried to the UI thread.
    bool CopyToClipboard(const char* text) const;
    bool LoadBitmapWithPalette(const QString& resource, QPixmap& bitmap) const;
    void ShowControl(QWidget* control, bool show) const;
    bool IsChecked(const QAbstractButton* box) const;
    void SetChecked(QAbstractButton* box, bool on) const;
};

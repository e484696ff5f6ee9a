// Every open and save dialog of the program.
//
// CFileDialogEx is made on the stack (or by CDocManagerEx) by its user, shown with
// DoModal and read afterwards. Whatever directory a caller set, it always opens in the
// current directory, and it is centred on its owner. Filters are given as
// "description|pattern|description|pattern||" in internal text (patterns separated by
// ";"); the description is shown as it stands, and "*.*" matches every file, with or
// without a dot in its name. Paths are internal text.
//
// UI thread only.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class CFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    enum : int { IDOK = 1, IDCANCEL = 2 };
    enum : unsigned {
        FlagHideReadOnly = 0x0004,     // kept for callers; there is no read-only box
        FlagOverwritePrompt = 0x0002,  // save: ask before replacing a file
        FlagAllowMultiSelect = 0x0200, // open: several files
        FlagPathMustExist = 0x0800,
        FlagFileMustExist = 0x1000,    // open: only an existing file
    };

    explicit CFileDialogEx(bool open, const char* default_ext = nullptr, const char* file_name = nullptr,
                           unsigned flags = FlagHideReadOnly | FlagOverwritePrompt,
                           const char* filter = nullptr, QWidget* parent = nullptr);
    ~CFileDialogEx() override;

    // Runs the dialog modally: IDOK or IDCANCEL. Virtual so that a test can answer
    // in place of the user.
    virtual int DoModal();

    void SetTitle(const std::string& title) { m_title = title; }
    const std::string& GetTitle() const { return m_title; }
    void SetFilter(const std::string& filter) { m_filter = filter; }
    const std::string& GetFilter() const { return m_filter; }
    void AddFlags(unsigned flags) { m_flags |= flags; }
    unsigned GetFlags() const { return m_flags; }
    void SetDefaultExt(const std::string& ext) { m_default_ext = ext; }
    const std::string& GetDefaultExt() const { return m_default_ext; }
    void SetFileName(const std::string& name) { m_file_name = name; }
    bool IsOpenDialog() const { return m_open; }

    // 1-based index of the filter chosen (or to preselect); 0 when there is none.
    int GetFilterIndex() const { return m_filter_index; }
    void SetFilterIndex(int index) { m_filter_index = index; }

    // After IDOK: the chosen file (full path), its name and its extension without the dot.
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;
    const std::vector<std::string>& GetPathNames() const { return m_paths; }

    // The (description, patterns) pairs of a "|"-separated filter; a "|" that is the
    // trail byte of a double-byte character does not separate.
    static std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);
    // The ";"-separated patterns of one filter for Qt, "*.*" as "*".
    static QStringList QtPatterns(const std::string& patterns);
    // Qt name filters "description (patterns)" for the pairs, "*.*" as "*".
    static QStringList BuildNameFilters(const std::string& filter);
    // 1-based position of a name filter the dialog reports; 0 when it is not one of them.
    static int FilterIndexOf(const QStringList& name_filters, const QString& selected);
    // The name to save under: `path` with "." + `ext` appended unless its file name
    // already matches one of `patterns` (the chosen filter's, "*.*" as "*"), or has an
    // extension while the filter takes every file.
    static QString WithDefaultExt(const QString& path, const QString& ext, const QStringList& patterns);

protected:
    // What DoModal reads back from the dialog (and a test's answer).
    void SetResult(std::vector<std::string> paths, int filter_index);
    void showEvent(QShowEvent* event) override;
    // Save: completes the name with the default extension before the overwrite check.
    void accept() override;
    // Centres the dialog on its owner's window once it is shown.
    void OnInitDone();

private:
    void Prepare();

    bool m_open;
    unsigned m_flags;
    std::string m_default_ext;
    std::string m_file_name;
    std::string m_filter;
    std::string m_title;
    int m_filter_index = 1;
    std::vector<std::string> m_paths;
    QStringList m_name_filters;
};

// Lets the user pick a folder of the file system.
//
// Made on the stack by its user (settings dialog, LHA compression, GREP, SQL explorer):
// set m_owner and m_title, call Browse, read m_path. Paths are internal text.
// UI thread only.
#pragma once

#include <string>

class QString;
class QWidget;

class CFolderBrowser {
public:
    CFolderBrowser() = default;
    ~CFolderBrowser() = default;

    // Runs the folder dialog modally; true with m_path set when the user chose a
    // folder, false on Cancel (m_path is then left as it was).
    bool Browse();

    std::string m_path;
    // The same folder as the file system names it (UTF-8 bytes): what opens it,
    // also when its name holds a character the internal text cannot.
    std::string m_fs_path;
    std::string m_title;
    QWidget* m_owner = nullptr;

protected:
    // Takes what the dialog returned: true with m_path set when it names a folder.
    bool Accept(const QString& chosen);
};

// The desktop side of the SQL explorer: what a path names on disk (the folder
// that holds it, or its own folder), the icon the desktop shows for it, and the
// clipboard commands copy, cut and paste of files, in the form the desktop's file
// managers exchange (text/uri-list and x-special/gnome-copied-files).
//
// Paths are the file system's bytes. Every failing operation sets the last error
// text and returns false; success leaves the text as it was. The text is kept
// under a lock of its own and handed out as a copy. The icons are cached by kind
// and file-name suffix. Owned by the SQL explorer tree; the icon and clipboard
// calls belong on the UI thread.
#pragma once

#include "explorers/shellfileoperation.h"

#include <QIcon>

class QMimeData;

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CShellNamespace {
public:
    // What ParsePath found: the folder in which the item is named, the item's name
    // in it (empty for "/" itself), and whether the item is a folder.
    struct CItem {
        std::string folder;
        std::string name;
        bool is_folder = false;
    };

    CShellNamespace() = default;
    virtual ~CShellNamespace() = default;

    // own_folder false: the folder that holds the path's last element; true: that
    // element itself when it is a folder (for a file still the holding folder).
    bool ParsePath(const std::string& fsPath, bool own_folder, CItem& item);
    // The closed and the open icon of the item; either may be null.
    bool GetIcons(const CItem& item, QIcon* closed, QIcon* open);
    // Runs the command named `verb` on the item at the path: "copy" and "cut" put
    // it on the clipboard; "paste" copies (or, after a cut, moves) the files on the
    // clipboard into the folder at the path through `operation`.
    bool InvokeVerb(const std::string& fsPath, std::string_view verb, const CShellFileOperation& operation);
    std::string GetLastErrorText() const;

    // The files on the clipboard and whether they were cut; false when none.
    static bool ClipboardFiles(std::vector<std::string>& fsPaths, bool& cut);
    // Puts the files on the clipboard as copied (or cut) files.
    static void SetClipboardFiles(const std::vector<std::string>& fsPaths, bool cut);
    // The files of a drag or the clipboard as mime data, and back. The file URLs
    // carry the path's bytes percent-encoded, so no name is changed on the way.
    static QMimeData* MimeDataForFiles(const std::vector<std::string>& fsPaths, bool cut);
    static bool FilesFromMimeData(const QMimeData* data, std::vector<std::string>& fsPaths, bool* cut);

private:
    bool SetError(const char* text);

    mutable std::mutex m_error_lock;
    std::string m_last_error; // guarded by m_error_lock
    std::map<std::string, QIcon> m_file_icons; // by suffix, UI thread only
    QIcon m_folder_icon, m_open_folder_icon;   // UI thread only
};

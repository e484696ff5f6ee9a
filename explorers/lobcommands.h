// The large-object commands (upload, save, open, delete) of the DB explorer's
// menu and of the console grid's menu. Each takes the DB explorer's fetch gate
// first, because the transfer uses the companion driver, and keeps it until the
// command has ended. The tree may be null (no DB explorer): nothing to stop then.
//
// UI thread only. Tests answer the file dialogs with SetFileChooser.
#pragma once

#include <functional>
#include <string>

class CDbExplorerTree;
class QTreeWidgetItem;
class QWidget;

class CLobCommands {
public:
    // Saves the object to a work file and opens it with its type's application.
    static bool Open(CDbExplorerTree* tree, QWidget* parent, const std::string& name);
    // Asks where to save the object, saves it, and says so.
    static bool Save(CDbExplorerTree* tree, QWidget* parent, const std::string& name);
    // Asks first; shows the error box on failure. True when the object is gone.
    static bool Delete(CDbExplorerTree* tree, QWidget* parent, const std::string& name);
    // Asks for the file and uploads it; true with the new object's name.
    static bool Upload(CDbExplorerTree* tree, QWidget* parent, std::string& name);

    // The DB explorer's items, on the item the menu was opened on: the large-object
    // folder (new) or one of its objects.
    static void OnNewLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* folder);
    static void OnDeleteLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item);
    static void OnSaveLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item);
    static void OnOpenLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item);

    // Answers a file dialog in place of the user: `open` tells an open dialog from
    // a save dialog, `title` is its title; false is Cancel, true with the path.
    using FileChooser = std::function<bool(bool open, const std::string& title, std::string& path)>;
    // Installs a chooser (an empty function puts the dialog back); returns the old one.
    static FileChooser SetFileChooser(FileChooser chooser);

private:
    static bool ChooseFile(QWidget* parent, bool open, const char* title, std::string& path);
};

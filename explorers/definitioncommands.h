// The DB explorer's definition-document commands: one object's definition sheet,
// and the object list with the definitions of every object of a folder's kind or
// of the objects the user picks. Each asks where to save the workbook, takes the
// explorer's fetch gate (so no fetch uses the companion driver meanwhile) and
// runs the output on a worker, then reports the outcome in a message box.
//
// The explorer's context menu calls them (CDbExplorerTree::OnOutputDefinition and
// OutputDefinitions). Tests answer the save dialog through SetSavePrompt. UI
// thread only.
#pragma once

#include <functional>
#include <string>

class CDbExplorerTree;
class QTreeWidgetItem;

class CDefinitionCommands {
public:
    static constexpr const char* kFilter = "Microsoft Excelﾌｧｲﾙ(*.xlsx)|*.xlsx||";
    static constexpr const char* kDefaultExt = ".xlsx";
    static constexpr const char* kSaveTitle = "ファイルの保存先を指定して下さい";

    explicit CDefinitionCommands(CDbExplorerTree& tree) : m_tree(tree) {}

    // The definition sheet of the object `item`.
    void OutputDefinition(QTreeWidgetItem* item);
    // The object list and definitions of the folder's kind; `select`: of the
    // objects chosen in the selection dialog.
    void OutputDefinitions(QTreeWidgetItem* folder, bool select);

    // Answers the save dialog in place of the user: the initial file name in,
    // the chosen internal path out; false is Cancel. Returns the previous one.
    using SavePrompt = std::function<bool(const std::string& fileName, std::string& path)>;
    static SavePrompt SetSavePrompt(SavePrompt prompt);

private:
    bool AskPath(const std::string& fileName, std::string& path);

    CDbExplorerTree& m_tree;
};

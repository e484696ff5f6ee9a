/*
 * Asks where to save a definition workbook, takes the tree's fetch gate, runs the output and tells
 * the user how it went. One object is written by a local worker under a wait cursor; a folder's
 * documents are written inside a modal progress dialog that has its own worker. Either way the
 * gate is held until that worker has ended, so no tree fetch shares the companion driver with the
 * run.
 */
#include "explorers/definitioncommands.h"

#include "controls/filedialogex.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorertree.h"
#include "explorers/definitionoutputdlg.h"
#include "explorers/definitionoutputrun.h"
#include "explorers/explorerhost.h"
#include "explorers/objectselectdlg.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "platform/workerthread.h"

#include <QApplication>

namespace {

// One prompt shared by all instances; while it is empty, AskPath shows the real dialog.
CDefinitionCommands::SavePrompt& Prompt()
{
    static CDefinitionCommands::SavePrompt prompt;
    return prompt;
}

using platform::CWaitCursor;

// An object name as the save dialog's first file name: a "/" would make it a path.
std::string FileNameOf(std::string name)
{
    // The parameter is a copy, so the caller's name stays intact: "a/b" is proposed as "a_b" but
    // still looked up as "a/b".
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return name;
}

CExcelDocumentWriter::HeaderTexts HeaderTexts()
{
    CExcelDocumentWriter::HeaderTexts texts;
    CExplorerHost::Get().DefinitionHeaderTexts(texts.system, texts.sub_system, texts.maker, texts.approver);
    return texts;
}

} // namespace

CDefinitionCommands::SavePrompt CDefinitionCommands::SetSavePrompt(SavePrompt prompt)
{
    SavePrompt old = std::move(Prompt());
    Prompt() = std::move(prompt);
    return old;
}

bool CDefinitionCommands::AskPath(const std::string& fileName, std::string& path)
{
    if (Prompt())
        return Prompt()(fileName, path);
    CFileDialogEx dialog(false, kDefaultExt, fileName.c_str(),
                         CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt, kFilter, &m_tree);
    dialog.SetTitle(kSaveTitle);
    if (dialog.DoModal() != CFileDialogEx::IDOK)
        return false;
    path = dialog.GetPathName();
    // An accepted dialog without a path counts as Cancel.
    return !path.empty();
}

void CDefinitionCommands::OutputDefinition(QTreeWidgetItem* item)
{
    CDbDriver* driver = CExplorerHost::Get().CompanionDriver();
    if (!item || !driver)
        return;
    // Kind and name are read before the save dialog, whose event loop may let the tree change;
    // `item` is not used after it.
    const int kind = m_tree.GetObjectKind(item);
    const std::string name = m_tree.GetObjectName(item);
    std::string path;
    if (!AskPath(FileNameOf(name), path))
        return;
    CDefinitionOutputRun run(*driver, kind, path);
    run.SetHeaderTexts(HeaderTexts());
    run.SetSingleObject(name);
    CDefinitionOutputRun::Result result = CDefinitionOutputRun::Result::Failed;
    {
        // This block ends before the message boxes, so the cursor and the gate are given back
        // before the user has to answer.
        CWaitCursor wait;
        CDbExplorerTree::CFetchHold hold = m_tree.StopFetch();
        // The UI thread waits with its events served, so that the tree stays drawn.
        platform::CWorkerThread worker;
        // The job refers to locals of this function, so it must be waited for before `result` is
        // read or `run` goes.
        if (worker.Start([&] { result = run.Run(); }))
            worker.Wait();
    }
    if (result == CDefinitionOutputRun::Result::Saved)
        platform::ShowMessageBox(platform::BoxKind::Information,
                                 "「" + name + "」の定義書が「" + path + "」に出力されました。");
    else if (!run.Report().empty())
        platform::ShowMessageBox(platform::BoxKind::Error, run.Report());
}

void CDefinitionCommands::OutputDefinitions(QTreeWidgetItem* folder, bool select)
{
    CDbDriver* driver = CExplorerHost::Get().CompanionDriver();
    if (!folder || !driver)
        return;
    const int kind = m_tree.GetItemData(folder);
    const std::string fileName = m_tree.GetObjectName(folder) + "定義書";
    // The selection command holds the gate from the selection dialog on, so the
    // list the user picks from is the one the run reads.
    CDbExplorerTree::CFetchHold hold;
    // Declared outside the `if` because the output dialog points at its m_names until the run has
    // ended.
    CObjectSelectDlg selection(*driver, &m_tree);
    if (select) {
        {
            CWaitCursor wait;
            hold = m_tree.StopFetch();
        }
        selection.m_kind = kind;
        if (selection.DoModal() != QDialog::Accepted)
            return;
    }
    std::string path;
    if (!AskPath(FileNameOf(fileName), path))
        return;
    // Without `select` the gate is taken only now, so tree fetches can go on while the user
    // chooses a path.
    if (!hold) {
        CWaitCursor wait;
        hold = m_tree.StopFetch();
    }
    CDefinitionOutputDlg dialog(*driver, &m_tree);
    dialog.m_kind = kind;
    dialog.m_path = path;
    dialog.m_selected = select ? 1 : 0;
    dialog.m_names = select ? &selection.m_names : nullptr;
    dialog.m_header = HeaderTexts();
    const int result = dialog.DoModal();
    // The dialog has joined its worker by now; releasing here lets waiting fetches proceed while
    // the message box is open.
    hold.Release();
    if (result == QDialog::Accepted)
        platform::ShowMessageBox(platform::BoxKind::Information, fileName + "が「" + path + "」に出力されました。");
}

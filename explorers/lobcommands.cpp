/*
 * Runs the four large-object commands for the DB explorer and for callers that have only a name.
 * The On... handlers check the tree item and pass its name to Open, Save, Delete or Upload, then
 * update the tree where an object came or went. Those commands put their questions to the user
 * first, then hold the tree's fetch for as long as they work on the companion driver. Delete calls
 * that driver directly, while the other three go through RunTransfer and its modal dialog.
 */
#include "explorers/lobcommands.h"

#include "controls/filedialogex.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorertree.h"
#include "explorers/explorerhost.h"
#include "explorers/lobprogressdlg.h"
#include "platform/fileaccess.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "util/objkinds.h"

namespace {

const char* const kAllFiles = "全てのﾌｧｲﾙ(*.*)|*.*||";
const char* const kSaveTitle = "ファイルの保存先を指定して下さい";
const char* const kUploadTitle = "登録するファイルを選択して下さい";
const char* const kDeleteError = "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄを削除中にｴﾗｰが発生しました。";

// The installed chooser lives in a function-local static, so it is built on first use and starts
// empty, which means the real dialog.
CLobCommands::FileChooser& Chooser()
{
    static CLobCommands::FileChooser chooser;
    return chooser;
}

// Callers must keep the returned hold in a named local: it lasts to the end of their scope, and a
// discarded result would end at once. Without a tree a default hold stands in, so callers need no
// branch.
CDbExplorerTree::CFetchHold StopFetch(CDbExplorerTree* tree)
{
    return tree ? tree->StopFetch() : CDbExplorerTree::CFetchHold();
}

void ShowError(const char* text, CDbDriver* driver)
{
    std::string report;
    CExplorerHost::Get().BuildErrorText(text, static_cast<unsigned>(platform::LastSystemError()), driver, report);
    platform::ShowMessageBox(platform::BoxKind::Error, report);
}

// `name` goes in as the object to read and comes back as the dialog left it, but only on IDOK;
// after a failure or cancel it is untouched.
int RunTransfer(QWidget* parent, int mode, const std::string& file, std::string& name, const std::string& status)
{
    CLobProgressDlg dialog(parent);
    dialog.m_mode = mode;
    dialog.m_file = file;
    dialog.m_object_name = name;
    dialog.m_status = status;
    const int result = dialog.DoModal();
    if (result == CLobProgressDlg::IDOK)
        name = dialog.m_object_name;
    return result;
}

// The large-object folder (level 1) or one of its objects (level 2).
bool IsLargeObjectItem(CDbExplorerTree& tree, QTreeWidgetItem* item, int level)
{
    if (!item || tree.GetItemLevel(item) != level)
        return false;
    // A level 1 folder carries the kind in its item data, while for a level 2 object the tree
    // works it out, so the level decides which lookup applies.
    const int kind = level == 1 ? CDbExplorerTree::GetItemData(item) : tree.GetObjectKind(item);
    return kind == OBJKIND_LARGE_OBJECT;
}

} // namespace

// Handing the returned chooser back to this method restores the earlier state, so replacements can
// be nested.
CLobCommands::FileChooser CLobCommands::SetFileChooser(FileChooser chooser)
{
    FileChooser old = std::move(Chooser());
    Chooser() = std::move(chooser);
    return old;
}

bool CLobCommands::ChooseFile(QWidget* parent, bool open, const char* title, std::string& path)
{
    if (Chooser())
        return Chooser()(open, title, path);
    // Opening insists on an existing file, whereas saving accepts a new name and asks before
    // overwriting.
    const unsigned flags = open ? CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagPathMustExist
                                      | CFileDialogEx::FlagFileMustExist
                                : CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt;
    CFileDialogEx dialog(open, nullptr, nullptr, flags, kAllFiles, parent);
    dialog.SetTitle(title);
    if (dialog.DoModal() != CFileDialogEx::IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

bool CLobCommands::Open(CDbExplorerTree* tree, QWidget* parent, const std::string& name)
{
    auto hold = StopFetch(tree);
    const std::string work = CLobProgressDlg::WorkFileBase();
    // An empty base means there is no work folder, so the command stops before a dialog appears.
    // No driver has been used yet, hence the null in the report.
    if (work.empty()) {
        ShowError("ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄをﾛｰｶﾙに保存中にｴﾗｰが発生しました。", nullptr);
        return false;
    }
    std::string object = name;
    return RunTransfer(parent, LOBMODE_OPEN, work, object,
                       "「" + name + "」 を 「" + work + "」 に保存中です...") == CLobProgressDlg::IDOK;
}

bool CLobCommands::Save(CDbExplorerTree* tree, QWidget* parent, const std::string& name)
{
    std::string path;
    if (!ChooseFile(parent, false, kSaveTitle, path))
        return false;
    // Taken only after the path is known, so the explorer can go on fetching while the user is
    // choosing, and a cancelled choice never interrupts it.
    auto hold = StopFetch(tree);
    std::string object = name;
    if (RunTransfer(parent, LOBMODE_SAVE, path, object, "「" + name + "」 を 「" + path + "」 に保存中です...")
        != CLobProgressDlg::IDOK)
        return false;
    platform::ShowMessageBox(platform::BoxKind::Information,
                             "「" + name + "」" + " は 「" + path + "」 に保存されました。");
    return true;
}

bool CLobCommands::Delete(CDbExplorerTree* tree, QWidget*, const std::string& name)
{
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, name + "を削除します。よろしいですか？")
        != platform::BoxAnswer::Ok)
        return false;
    platform::CWaitCursor wait;
    auto hold = StopFetch(tree);
    CDbDriver* driver = CExplorerHost::Get().CompanionDriver();
    // A missing driver and any status other than DBRES_OK both end in the error box below.
    if (driver && driver->DeleteLargeObject(name.c_str()) == DBRES_OK)
        return true;
    // The normal cursor comes back before the box, which waits for the user.
    wait.Restore();
    ShowError(kDeleteError, driver);
    return false;
}

bool CLobCommands::Upload(CDbExplorerTree* tree, QWidget* parent, std::string& name)
{
    std::string path;
    if (!ChooseFile(parent, true, kUploadTitle, path))
        return false;
    auto hold = StopFetch(tree);
    std::string object;
    if (RunTransfer(parent, LOBMODE_UPLOAD, path, object, "「" + path + "」 をサーバーに転送中です...")
        != CLobProgressDlg::IDOK)
        return false;
    // Written only after success, so the caller's string survives a cancel or an error.
    name = object;
    return true;
}

void CLobCommands::OnNewLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* folder)
{
    std::string name;
    if (!IsLargeObjectItem(tree, folder, 1) || !Upload(&tree, &tree, name))
        return;
    // An expanded folder just gains one item. A collapsed one is refreshed instead, and the name
    // to select must be set before that refresh starts. Upload has already released its hold by
    // now.
    if (folder->isExpanded()) {
        QTreeWidgetItem* item = tree.NewItem(folder, nullptr, name, OBJKIND_LARGE_OBJECT, 0);
        tree.setCurrentItem(item);
        return;
    }
    // A fresh copy of the folder is fetched, which selects the new object.
    tree.SetPendingSelectName(name);
    tree.RefreshItem(folder);
}

void CLobCommands::OnDeleteLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item)
{
    // The item leaves the tree only after Delete returns true, so a refused or failed delete keeps
    // it visible.
    if (IsLargeObjectItem(tree, item, 2) && Delete(&tree, &tree, tree.GetObjectName(item)))
        tree.DeleteItem(item);
}

void CLobCommands::OnSaveLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item)
{
    if (IsLargeObjectItem(tree, item, 2))
        Save(&tree, &tree, tree.GetObjectName(item));
}

void CLobCommands::OnOpenLargeObject(CDbExplorerTree& tree, QTreeWidgetItem* item)
{
    if (IsLargeObjectItem(tree, item, 2))
        Open(&tree, &tree, tree.GetObjectName(item));
}

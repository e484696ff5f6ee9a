/*
 * Ties one script's view and document to an MDI window: it keeps the caption in step with the
 * document and guards the close. Create prepares the document first and hands out the window once
 * the script has loaded. A close passes two gates in order, the running statement and then the
 * unsaved text, and either can stop it.
 */
#include "app/childframe.h"

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qeldoc.h"
#include "app/qelview.h"
#include "controls/docmanagerex.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QCloseEvent>
#include <QMessageBox>

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    // An accepted close deletes the window and, as its child, the view; an ignored close event
    // leaves both alive.
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new CQelView(this);
    setWidget(m_view);
    connect(m_view, &CQelView::StateChanged, this, &CChildFrame::UpdateTitle);
    // Typing and moving the selection change what the commands may do.
    connect(m_view, &CQelView::StateChanged, this, [] {
        if (CMainFrame* frame = theApp.GetMainFrame())
            frame->RequestCommandUpdate();
    });
    UpdateTitle();
}

QMdiSubWindow* CChildFrame::Create(CMainFrame&, const std::string& path, int untitled)
{
    auto* child = new CChildFrame;
    // The constructor has already set a caption, before this number was known, hence the second
    // UpdateTitle below.
    child->GetDocument()->SetUntitledNumber(untitled);
    if (!path.empty() && !child->GetDocument()->OnOpenDocument(path)) {
        // The child has no parent yet, so nothing else would free it.
        delete child;
        return nullptr;
    }
    child->UpdateTitle();
    return child;
}

CQelDoc* CChildFrame::GetDocument() const { return m_view->GetDocument(); }

void CChildFrame::UpdateTitle()
{
    QString title = platform::ToQt(GetDocument()->GetTitle());
    if (GetDocument()->IsModified())
        title += QStringLiteral("*");
    // StateChanged also comes while typing, so an unchanged caption is left alone.
    if (windowTitle() != title)
        setWindowTitle(title);
}

bool CChildFrame::Save()
{
    const std::string& path = GetDocument()->GetPathName();
    if (path.empty())
        return SaveAs();
    return GetDocument()->OnSaveDocument(path);
}

bool CChildFrame::SaveAs()
{
    std::string path;
    if (!CDocManagerEx::PromptSaveFileName(this, GetDocument()->GetTitle(), path))
        return false;
    const bool ok = GetDocument()->OnSaveDocument(path);
    UpdateTitle();
    if (ok)
        theApp.AddToRecentFileList(path);
    return ok;
}

bool CChildFrame::QuerySave()
{
    if (!GetDocument()->IsModified())
        return true;
    const auto answer = platform::ShowMessageBox(platform::BoxKind::QuestionYesNoCancel,
                                                 GetDocument()->GetTitle() + " への変更を保存しますか?");
    if (answer == platform::BoxAnswer::Cancel)
        return false;
    // "No" lets the close go on without saving; "Yes" does so only if Save succeeds, so a failed
    // write or a cancelled file dialog keeps the window open.
    return answer == platform::BoxAnswer::No || Save();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    CMainFrame* frame = theApp.GetMainFrame();
    // Any run started from this window (not only an execute) keeps using its view:
    // ask, cancel and wait before anything is torn down.
    if (frame && frame->m_executing.load() && m_view->IsRunning()) {
        if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel,
                                     "このﾄﾞｷｭﾒﾝﾄは現在SQLを実行中です。\r\n\r\n実行中のSQLをｷｬﾝｾﾙして終了しますか?") !=
            platform::BoxAnswer::Ok) {
            event->ignore();
            return;
        }
        // This comes before the save question, so answering Cancel there keeps the window but the
        // statement has already been cancelled.
        m_view->SendMessage(UM_CANCEL_SQL);
    }
    if (!QuerySave()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

/*
 * Wraps the object tree in a dock pane and passes each call straight on to it.
 */
#include "explorers/dbexplorerbar.h"

#include "platform/sjistext.h"

CDbExplorerBar::CDbExplorerBar(QWidget* parent)
    : QDockWidget(platform::ToQt("DBｴｸｽﾌﾟﾛｰﾗ"), parent)
{
    // QMainWindow's saveState and restoreState identify a dock by its object name.
    setObjectName(QStringLiteral("DbExplorerBar"));
    m_tree = new CDbExplorerTree(this);
    setWidget(m_tree);
}

void CDbExplorerBar::RefreshTree() { m_tree->BuildTree(); }

void CDbExplorerBar::ClearTree() { m_tree->ClearTree(); }

CDbExplorerTree::CFetchHold CDbExplorerBar::StopFetch() { return m_tree->StopFetch(); }

void CDbExplorerBar::SetPropertyBar(CPropertyBar* bar) { m_tree->SetPropertyBar(bar); }

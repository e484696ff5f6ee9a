/*
 * A docking pane that makes its tree at construction, which stays empty until Start sets the host
 * and builds it.
 */
#include "explorers/sqlexplorerbar.h"

#include "platform/sjistext.h"

CSqlExplorerBar::CSqlExplorerBar(QWidget* parent)
    : QDockWidget(platform::ToQt("SQLｴｸｽﾌﾟﾛｰﾗ"), parent)
{
    setObjectName(QStringLiteral("SqlExplorerBar"));
    m_tree = new CSqlExplorerTree(this);
    setWidget(m_tree);
}

void CSqlExplorerBar::Start(CSqlExplorerHost* host)
{
    m_tree->SetHost(host);
    m_tree->BuildTree();
}

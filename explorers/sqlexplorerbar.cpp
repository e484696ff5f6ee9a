#include "explorers/sqlexplorerbar.h"

#include "platform/sjistext.h"

CSqlExplorerBar::CSqlExplorerBar(QWidget* parent)
    : QDockWidget(platform::ToQt("SQLｴｸｽﾌﾟﾛｰﾗ"), parent)
{
    setObjectName(QStringLiteral("SqlExplorerBar"));
    setWidget(new QWidget(this));
}

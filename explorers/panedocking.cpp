/*
 * Finds the dock widget around a widget by climbing its parents, starting with the widget itself,
 * and uses the dock's allowed areas as the on/off state, so no separate flag is kept.
 */
#include "explorers/panedocking.h"

#include <QDockWidget>

namespace panedocking {

QDockWidget* PaneOf(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* pane = qobject_cast<QDockWidget*>(at))
            return pane;
    return nullptr;
}

bool AllowsDocking(QWidget* widget)
{
    QDockWidget* pane = PaneOf(widget);
    return pane && pane->allowedAreas() != Qt::NoDockWidgetArea;
}

void Toggle(QWidget* widget)
{
    QDockWidget* pane = PaneOf(widget);
    if (!pane)
        return;
    if (pane->allowedAreas() == Qt::NoDockWidgetArea) {
        // This only permits docking; a floating pane stays where it is.
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
    } else {
        pane->setAllowedAreas(Qt::NoDockWidgetArea);
        pane->setFloating(true);
    }
}

} // namespace panedocking

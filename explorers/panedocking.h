// The "ﾄﾞｯｷﾝｸﾞ可能" toggle of the explorers' context menus, for the docking pane
// that holds a widget. UI thread only.
#pragma once

class QDockWidget;
class QWidget;

namespace panedocking {

// The docking pane around `widget`, or null.
QDockWidget* PaneOf(QWidget* widget);
// The pane may dock to a side of the frame.
bool AllowsDocking(QWidget* widget);
// Docking on, or off (the pane then floats).
void Toggle(QWidget* widget);

} // namespace panedocking

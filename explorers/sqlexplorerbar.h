// The SQL explorer pane: a docking pane on the main frame's right that will hold
// the tree of script files under the chosen root folder. The frame owns it; UI
// thread only.
#pragma once

#include <QDockWidget>

class CSqlExplorerBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CSqlExplorerBar(QWidget* parent = nullptr);
};

// The SQL explorer pane: a docking pane on the main frame's right that holds the
// tree of script files under the chosen root folder (CSqlExplorerTree). The frame
// owns it and gives it the host through which the tree reaches the workspace;
// UI thread only.
#pragma once

#include "explorers/sqlexplorertree.h"

#include <QDockWidget>

class CSqlExplorerHost;

class CSqlExplorerBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CSqlExplorerBar(QWidget* parent = nullptr);

    // Sets the host (kept, not owned) and builds the tree from its root folder.
    void Start(CSqlExplorerHost* host);
    CSqlExplorerTree* Tree() const { return m_tree; }

private:
    CSqlExplorerTree* m_tree = nullptr;
};

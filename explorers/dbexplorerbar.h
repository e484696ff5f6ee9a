// The DB explorer pane: a docking pane on the main frame's right that holds the
// tree of the server's objects (CDbExplorerTree). The frame owns it; UI thread only.
// RefreshTree and ClearTree are how the workspace asks for the tree to be filled
// after a connect and emptied after a disconnect; StopFetch is what every user of
// the companion driver on the UI thread takes first.
#pragma once

#include "explorers/dbexplorertree.h"

#include <QDockWidget>

class CPropertyBar;

class CDbExplorerBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CDbExplorerBar(QWidget* parent = nullptr);

    // Fills the tree from the companion driver.
    void RefreshTree();
    // Empties the tree (a running fetch is stopped first).
    void ClearTree();
    // The fetch gate's hold for UI code that uses the companion driver itself.
    CDbExplorerTree::CFetchHold StopFetch();
    // The property pane that shows the selected item (the frame's by default).
    void SetPropertyBar(CPropertyBar* bar);

    CDbExplorerTree* Tree() const { return m_tree; }

private:
    CDbExplorerTree* m_tree = nullptr;
};

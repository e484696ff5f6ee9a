// The MDI child window that frames one SQL window (its CQelView and CQelDoc).
//
// Closing it while it runs a statement asks first, then cancels and waits for the
// worker; then a modified script is offered for saving, as any document window
// does. Owned by the frame's MDI area; UI thread only.
#pragma once

#include <QMdiSubWindow>

#include <string>

class CMainFrame;
class CQelView;
class CQelDoc;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr);

    // The SQL window for a new script (`path` empty, numbered `untitled`) or for the
    // script at `path`; null when the file cannot be read (the error was shown).
    static QMdiSubWindow* Create(CMainFrame& frame, const std::string& path, int untitled);

    CQelView* GetActiveView() const { return m_view; }
    CQelDoc* GetDocument() const;

    // Save under the current name (or ask for one); false when cancelled or failed.
    bool Save();
    bool SaveAs();
    // The caption from the document: file name or "新規SQLｽｸﾘﾌﾟﾄN", "*" when modified.
    void UpdateTitle();
    // The save question of a modified script; false when the close must stop.
    bool QuerySave();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CQelView* m_view = nullptr;
};

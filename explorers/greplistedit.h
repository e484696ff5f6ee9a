// The hit list of the GREP dialog: one line per hit (grey "path(line): ", the line
// in black with each occurrence in blue) or per file that could not be read (red).
//
// Every list line keeps the file and line number it stands for, so opening a hit
// never parses the shown text back (a path may hold "(" or "):"). Owned by the GREP
// dialog; UI thread only. While a search runs, clicks, double-clicks and the
// context menu are ignored.
#pragma once

#include "explorers/grepsearcher.h"

#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

class CGrepListEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CGrepListEdit(QWidget* parent = nullptr);

    // The search the list shows the hits of (the word already folded without case).
    void SetSearch(const std::string& root_folder, const std::string& word, bool case_sensitive,
                   bool whole_word);
    void Clear();
    void AppendHits(const std::vector<CGrepHit>& hits);

    // The hit at the caret, or null when the caret's line is no hit.
    const CGrepHit* HitAtCaret() const;
    int LineCount() const { return static_cast<int>(m_hits.size()); }
    // Asks the owner to open the hit at the caret (double-click, F10, menu).
    void OpenHitAtCaret();
    void SetOpenHandler(std::function<void(const CGrepHit&)> handler) { m_open = std::move(handler); }

    std::string m_root_folder;
    std::string m_search_word;
    bool m_case_sensitive = false;
    bool m_whole_word = false;
    bool m_search_running = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<CGrepHit> m_hits; // one per list line; the marks are dropped once shown
    std::function<void(const CGrepHit&)> m_open;
};

// The contents pane of the GREP dialog: the whole file of a hit, its hit line
// highlighted and every occurrence in it marked blue. Owned by the GREP dialog;
// UI thread only.
#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

class CGrepContentsEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CGrepContentsEdit(QWidget* parent = nullptr);

    // Shows the file's bytes (internal text, line breaks as the file has them), puts
    // the caret at the start of `line` (1-based) near the middle of the pane and marks
    // the occurrences of word there (folded when the search ignores case).
    void ShowFile(std::string_view bytes, size_t line, const std::string& word, bool case_sensitive,
                  bool whole_word);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The SQL editor control of every SQL window: a plain-text editor that colours
// SQL words by the five keyword lists of its CSqlKeywordTable and keeps its own
// undo and redo lists (Qt's own undo is off).
//
// Colour depends only on each word or separator character of a line, never on
// comments or literals. The colours of a line are computed when the line
// changes (the caret's line at once, others when they are next painted), so
// loading a large script costs no colouring work beyond the visible page.
//
// Every change of the text is recorded from the document's own change report,
// with the removed text read from a copy taken just before the edit, so undo
// puts back exactly what was there. Text reaches the control only through the
// paths below (typing and input-method commits, Cut, Paste, InsertText, SetText,
// middle-click paste); drops are refused. A change nobody prepared for (another
// class editing the document directly) that removes text clears the undo lists
// rather than risk restoring the wrong text.
//
// Owned by its parent widget (the SQL view); UI thread only.
#pragma once

#include "app/sqlkeywordtable.h"
#include "app/undorecord.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CAppSettings;
class CQelApp;
extern CQelApp theApp;

class CSyntaxColorEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    // One piece of text of one colour class, as coloured insertion cuts it.
    struct Run {
        int color_class = 0;
        std::string text;
        bool operator==(const Run&) const = default;
    };
    // Word extraction modes.
    enum : int { EXTRACT_WHOLE = 0, EXTRACT_AFTER = 1, EXTRACT_BEFORE = 2 };
    // Pending-key values beside Qt::Key codes.
    static constexpr int kProgrammaticKey = 0;
    static constexpr int kCutKey = 0xFFFF;
    static constexpr int kImeKey = 229;

    explicit CSyntaxColorEditor(QWidget* parent = nullptr);
    ~CSyntaxColorEditor() override;

    // Colours (0x00BBGGRR) and word lists; i is 0..4 for classes 1..5.
    void SetTextColor(uint32_t color);
    void SetKeywordColor(int i, uint32_t color);
    void SetKeywordList(int i, std::string_view text);
    const CSqlKeywordTable& KeywordTable() const { return m_table; }
    // Font, colours, tab width and keyword lists of the editor settings. The text
    // is not touched: stale colours are recomputed as lines are painted.
    void ApplySettings(const CAppSettings& settings);
    // The same from the application's settings.
    template <class App = CQelApp> void ApplySettings()
    {
        App& app = theApp;
        ApplySettings(app.m_settings);
    }

    // Replaces the selection by `text` (internal text; "\r\n", "\r" and "\n" all
    // end a line). With `record_undo` the replacement is one undo step; without
    // it the caller guarantees the text stays the same, as a re-insertion does.
    void InsertText(const std::string& text, bool record_undo = true, bool manage_redraw = true,
                    bool recolour_boundaries = true);
    void InsertTextAtCaret(const std::string& text) { InsertText(text, true, true, true); }
    // The whole text replaced (one undo step), caret at 0, scrolled to the top.
    void SetText(const std::string& text);
    // Clipboard text in place of the selection; nothing without clipboard text.
    void Paste();
    // The selection to the clipboard and removed (one undo step).
    void Cut();
    // The word at the caret (the word of the character before it; at the line
    // start or after a separator the one after it).
    void GetWordAtCaret(std::string& word) const;
    // Brackets for bulk work: no painting in between.
    void SuspendPaint();
    void ResumePaint();
    bool IsPaintSuspended() const { return m_paint_suspended; }

    // The text interface of the SQL view: internal text with CRLF line ends, and
    // selections in byte offsets of that text.
    void GetAllText(std::string& out) const;
    void SetAllText(const std::string& text) { SetText(text); }
    void GetSel(long& start, long& end) const;
    void SetSel(long start, long end);
    void GetSelText(std::string& out) const;
    // The whole text and the selection as the document gives them: GetAllText and
    // GetSelText are their conversion (platform::FromQtCrLf), which any thread
    // may do, so a huge text is converted off the UI thread.
    QString AllQText() const;
    QString SelQText() const;
    // The document's text as it holds it (U+2029 between lines), a copy without a
    // pass over it. On any thread, from that text and the selection's ends: the
    // selection as SelQText gives it and the byte offset GetSel gives for `position`.
    QString RawQText() const;
    static QString SelQText(const QString& raw, int start, int end);
    static long OffsetInText(const QString& raw, int end, int position);

    // Undo and redo.
    bool CanUndo() const { return m_undo_count > 0; }
    bool CanRedo() const { return m_redo_count > 0; }
    void Undo();
    void Redo();
    // Edits between these two are undone and redone as one step.
    void BeginUndoGroup();
    void EndUndoGroup();
    void ClearUndo();
    int UndoCount() const { return m_undo_count; }
    int RedoCount() const { return m_redo_count; }
    // Records 1..count; the redo list's last record is redone first.
    const CUndoRecord& GetUndoRecord(int index) const { return m_undo.at(index - 1); }
    const CUndoRecord& GetRedoRecord(int index) const { return m_redo.at(index - 1); }

    // Colours the words of the caret's line (and the lines beside it when they
    // changed) now instead of at the next paint.
    void ColorizeAtCaret();
    // The colour class (0..5) the character at `position` is shown in.
    int GetColorClassAt(int position);

    // Pure helpers on internal text.
    // The word of `line` around byte position `pos` (mode: EXTRACT_*); `start`
    // and `end` receive its bounds (end exclusive).
    // The keys the program's menus name. They belong to their commands, enabled
    // or not, and never reach the editor's own bindings (Qt's Ctrl+D and Ctrl+K
    // on X11); the editing keys the editor serves itself stay its own.
    static void SetCommandKeys(std::vector<QKeySequence> keys);
    static bool IsCommandKey(const QKeyEvent* e);

    static std::string ExtractWord(std::string_view line, int pos, int mode, int& start, int& end);
    static bool IsCharBoundary(std::string_view line, int index);
    // Coloured insertion's cutting of `text` into runs of one class.
    static std::vector<Run> BuildRuns(const CSqlKeywordTable& table, std::string_view text);
    // The runs as a bare RTF group with the table's colour table.
    static std::string BuildRtf(const CSqlKeywordTable& table, std::string_view text, bool at_end);

protected:
    // Called for every key press that reaches the editor; sets both to 0 when the
    // key was consumed (Ctrl+Z: undo).
    void OnKeyDown(int& key, int& modifiers);

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The edit in progress: what the next document changes belong to, and a copy
    // of the text they can remove (the selection and the lines around it).
    struct PendingEdit {
        bool active = false;
        bool record = true;
        bool window_valid = false;
        int key = 0;
        int edit_start = 0;
        int window_start = 0;
        QString window;
        int records = 0;
    };

    void PrepareEdit(int& key, int& modifiers);
    void BeginEdit(int pending_key, bool record, bool snapshot);
    void FinishEdit();
    void OnChange(int position, int removed, int added);
    // Records one reported change; false when the text did not change at all.
    bool RecordChange(int position, int removed, int added);
    void PushUndoRecord(CUndoRecord record);
    void PushRedoRecord(CUndoRecord record);
    void ApplyRecord(bool undo, const CUndoRecord& record);
    QString RemoveRange(int start, int end);
    void InsertQText(const QString& text, bool record_undo, bool manage_redraw);
    void DeleteSelection();
    void SetCaret(int position);
    QString DocText(int start, int length) const;
    int DocLength() const;

    void MarkChanged(int position, int added);
    void ColorizeBlock(const QTextBlock& block);
    void ColorizeVisibleBlocks();
    int WordClass(const QString& text, int start, int length) const;

    CSqlKeywordTable m_table;
    PendingEdit m_pending;
    int m_applying = 0;        // inside Undo/Redo: changes are not recorded
    int m_doc_length = 0;      // text length before the change being reported
    bool m_paint_suspended = false;
    bool m_drag_possible = false;

    std::vector<CUndoRecord> m_undo;
    int m_undo_count = 0;
    std::vector<CUndoRecord> m_redo;
    int m_redo_count = 0;
    bool m_grouping = false;
    bool m_next_opens_group = true;
};

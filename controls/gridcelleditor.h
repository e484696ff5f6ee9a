// The single-line editor that a CGridCtrl lays over a cell to edit it in place.
// It ends when it loses the keyboard focus (or on Tab, Enter, Escape and, unless
// the mouse started it, the arrow and page keys), hands its text and the key that
// ended it to the grid in one GRIDEDITNOTIFY, and deletes itself later.
//
// Ownership: a child of the grid's viewport, deleted by Qt (deleteLater) once it
// has ended. The grid may end it without a commit (Abandon) before it changes its
// rows or goes away; then no notification is sent. UI thread only.
#pragma once

#include "controls/griddefs.h"

#include <QLineEdit>
#include <QRect>
#include <string>

class CGridCtrl;

class CGridCellEditor : public QLineEdit {
    Q_OBJECT
public:
    // Opens over rect (grid client coordinates) with text; first_char says how it
    // was started (see CGridCtrl::BeginCellEdit), typed is what was typed when it
    // was started by typing (one character, or an input method's whole commit).
    CGridCellEditor(CGridCtrl* grid, const QRect& rect, unsigned style, unsigned id, int row, int col,
                    const std::string& text, unsigned first_char, const QString& typed);

    int Row() const { return m_row; }
    int Col() const { return m_col; }
    unsigned LastKey() const { return m_last_key; }
    bool ExitOnArrows() const { return m_exit_on_arrows; }
    bool HasEnded() const { return m_ended; }
    // The grid's row generation the edit belongs to (handed back at the end).
    void SetGeneration(unsigned generation) { m_generation = generation; }

    // Ends the edit with its text, as losing the focus does.
    void End() { EndEdit(); }
    // Ends the edit without telling the grid anything (its rows are about to change).
    void Abandon();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The key becomes the last key and the edit ends.
    void EndWithKey(unsigned vk, Qt::KeyboardModifiers modifiers);
    void EndEdit();
    void WidenToText();

    CGridCtrl* m_grid;
    int m_row;
    int m_col;
    std::string m_initial_text;
    unsigned m_last_key = 0;
    Qt::KeyboardModifiers m_last_modifiers;
    bool m_exit_on_arrows;
    bool m_ended = false;
    unsigned m_generation = 0;
    QRect m_rect;
};

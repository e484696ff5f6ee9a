// The modeless find and replace window. One serves three modes: find in the
// active SQL editor, replace in it, and find in the focus column of the console
// pane's result grid. It packs the user's choices into a CFindRequest and sends
// it with UM_FIND_REPLACE to the active view, or hands it to the console's
// column search.
//
// The main frame creates it hidden, owns it, and only shows and hides it; the
// find and replacement histories live as long as it does. UI thread only.
#pragma once

#include "app/findrequest.h"
#include "util/utility.h"

#include <QDialog>

#include <cstdint>

class CMainFrame;
class CQelView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CSearchReplaceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchReplaceDlg(CMainFrame* frame);

    // Shows the window for replace or find, aimed at the active view or at the
    // console's column, with the focus in the find text.
    void Show(bool replace, bool for_view);
    // Find next (0), replace (1) or replace all (2) with the current choices.
    void Execute(int action);

    CUtility m_util;
    uint8_t m_for_view = 1; // 1 the editor view, 0 the console pane

    QLabel* m_find_label = nullptr;
    QComboBox* m_find = nullptr;
    QPushButton* m_find_crlf = nullptr;
    QPushButton* m_find_tab = nullptr;
    QLabel* m_replace_label = nullptr;
    QComboBox* m_replace = nullptr;
    QPushButton* m_replace_crlf = nullptr;
    QPushButton* m_replace_tab = nullptr;
    QCheckBox* m_match_case = nullptr;
    QCheckBox* m_whole_word = nullptr;
    QCheckBox* m_in_selection = nullptr;
    QLabel* m_direction_label = nullptr;
    QComboBox* m_direction = nullptr;
    QPushButton* m_find_next = nullptr;
    QPushButton* m_replace_one = nullptr;
    QPushButton* m_replace_all = nullptr;
    QPushButton* m_cancel = nullptr;

private:
    // The find buttons are enabled exactly while there is a find text.
    void OnFindTextChange();
    void AppendTo(QComboBox* box, const char* text);
    // The text at the top of the history unless an entry already begins with it.
    void AddHistory(QComboBox* box);
    CQelView* ActiveView() const;

    CMainFrame* m_frame = nullptr;
};

// One step of the SQL editor's own undo or redo list. A record says what one
// edit did to the text, in editor positions (UTF-16 units, one per line break):
//  - kind 0, insertion: the text between start and end was put in where `text`
//    stood before;
//  - kind 1, removal: `text` was removed at end; the caret was at start before.
// `text` is the document's own text (lines end in "\n"), so putting it back
// restores exactly what was there.
//
// Plain data held by value in CSyntaxColorEditor's lists; UI thread only.
#pragma once

#include <QString>

#include <string>

class CUndoRecord {
public:
    enum Kind : int { kInsertion = 0, kRemoval = 1 };

    CUndoRecord() = default;
    CUndoRecord(bool group_start, int kind, int start, int end, QString text);
    virtual ~CUndoRecord() = default;

    // The text as internal text (CP932, lines ending CRLF).
    std::string TextSjis() const;

    bool m_group_start = true; // opens an undo group; false continues the one before
    int m_kind = kInsertion;
    bool m_has_text = false;   // m_text is not empty
    int m_start = 0;
    int m_end = 0;
    QString m_text;
};

/*
 * Fills an undo step and exports its text, leaving the stored form unchanged.
 */
#include "app/undorecord.h"

#include "platform/sjistext.h"

#include <utility>

// m_has_text is declared before m_text, so text is tested before the move empties it.
CUndoRecord::CUndoRecord(bool group_start, int kind, int start, int end, QString text)
    : m_group_start(group_start), m_kind(kind), m_has_text(!text.isEmpty()), m_start(start), m_end(end),
      m_text(std::move(text))
{
}

std::string CUndoRecord::TextSjis() const
{
    QString t = m_text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return platform::FromQt(t);
}

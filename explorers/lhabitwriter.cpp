/*
 * Pads the stream to a whole byte and passes buffered bytes to the sink.
 */
#include "explorers/lhabitwriter.h"

void CLhaBitWriter::Finish()
{
    if (m_bitcount > 0)
        PutBits(8 - m_bitcount, 0);
    Emit();
}

void CLhaBitWriter::Emit()
{
    if (m_out.empty())
        return;
    m_out_total += m_out.size();
    if (sink)
        sink(m_out);
    m_out.clear();
}

// The wait cursor for as long as the value lives (nested ones stack). UI thread.
#pragma once

#include <QApplication>
#include <QCursor>

namespace platform {

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { Restore(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // Back to the normal cursor before the end of the scope (a question to ask).
    void Restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace platform

// The splash window shown while the program starts: a drawn picture with the
// program's name and, below it, the start-up step that is running.
//
// CQelApp::InitInstance creates it without a parent, sets each step's text and
// destroys it at the end of start-up (or at its failure). UI thread only.
#pragma once

#include "util/utility.h"

#include <QWidget>

#include <string>

class CSplashDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);

    // Replaces the status text and repaints at once (start-up blocks the event
    // loop, so a queued paint would come too late).
    void SetStatusText(const char* text);
    const std::string& StatusText() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawPicture(class QPainter& painter) const;
    void DrawStatus(QPainter& painter) const;

    CUtility m_util;
    std::string m_status;
};

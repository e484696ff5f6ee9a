// A list whose whole content Ctrl+C copies to the clipboard, one line per entry
// ending CRLF; the property pane's member list. Owned by its parent widget; UI
// thread only.
#pragma once

#include <QListWidget>

#include <string>

class CCopyAllListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CCopyAllListBox(QWidget* parent = nullptr);

    // Every line in order, each followed by "\r\n" (internal text).
    std::string AllText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

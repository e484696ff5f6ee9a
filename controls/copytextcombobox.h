// A drop-down list whose shown text Ctrl+C copies to the clipboard; the property
// pane's index names. Owned by its parent widget; UI thread only.
#pragma once

#include <QComboBox>

class CCopyTextComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CCopyTextComboBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

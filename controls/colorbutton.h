// A push button drawn in its own face and text colours with a bevel of one or
// more rings; the About box's OK button. AttachDlgItem puts it in the place of
// a dialog's push button (found by its object name, the control id), which
// stays hidden behind it and still receives every click, so the dialog's own
// connections keep working. Owned by its parent widget; UI thread only.
#pragma once

#include <QPushButton>

#include <cstdint>

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values. False when `parent` has no push button `id`.
    bool AttachDlgItem(unsigned id, QWidget* parent, uint32_t face, uint32_t text, uint32_t disabledText,
                       int bevel);

    uint32_t m_text_color = 0;
    uint32_t m_face_color = 0xFFFFFF;
    uint32_t m_disabled_text_color = 0x808080;
    int m_bevel_width = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws |width| rings into `r` from the outside in; negative for pressed.
    void DrawBevel(class QPainter& painter, QRect r, int width) const;
};

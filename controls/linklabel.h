// A static label with its own text colour, background colour and font. Every
// setter redraws at once and returns the label, so calls chain. A label flagged
// as a link opens its text with the desktop's URL handler when clicked (never
// through a shell); others, such as the settings dialog's font sample, open
// nothing. Owned by its parent widget; UI thread only.
#pragma once

#include <QLabel>

#include <cstdint>
#include <string>

class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values.
    CLinkLabel& SetTextColor(uint32_t colour);
    CLinkLabel& SetBkColor(uint32_t colour);
    // Face name (internal text), kept whole.
    CLinkLabel& SetFontName(const std::string& face);
    // Points on this screen: the font's height is points x dots per inch / 72, rounded.
    CLinkLabel& SetFontSize(int points);
    CLinkLabel& SetFontBold(bool bold);
    CLinkLabel& SetFontItalic(bool italic);
    CLinkLabel& SetLink(bool link);
    uint32_t GetTextColor() const { return m_text_color; }
    uint32_t GetBkColor() const { return m_bk_color; }
    bool IsLink() const { return m_link; }
    // The font height as the old font record kept it: minus the pixel height.
    int FontHeight() const { return -font().pixelSize(); }

    // Pixel height of `points` at `dpi` dots per inch, rounded to nearest.
    static int PointsToPixels(int points, int dpi);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CLinkLabel& Redraw();

    uint32_t m_text_color;
    uint32_t m_bk_color;
    bool m_link = false;
};

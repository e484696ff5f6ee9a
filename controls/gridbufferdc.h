// Off-screen drawing for a paint handler: while the object exists, drawing on
// Painter() goes to an image of the target's clip box, in the target's own
// coordinates; the destructor copies the image to the target at the same place.
// On a printer it draws on the target directly. Lives for one paint, on the
// thread that paints (the UI thread).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <optional>

class CGridBufferDC {
public:
    // clip: the box to buffer, in the target's coordinates.
    CGridBufferDC(QPainter* target, const QRect& clip);
    ~CGridBufferDC();
    CGridBufferDC(const CGridBufferDC&) = delete;
    CGridBufferDC& operator=(const CGridBufferDC&) = delete;

    QPainter* Painter() { return m_offscreen ? &*m_painter : m_target; }
    bool IsOffscreen() const { return m_offscreen; }
    const QRect& Rect() const { return m_rect; }

private:
    QPainter* m_target;
    bool m_offscreen = false;
    QRect m_rect;
    QImage m_bitmap;
    std::optional<QPainter> m_painter;
};

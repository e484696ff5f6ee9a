/*
 * Routes drawing through an image at the device's pixel ratio. Without a device, on a printer or
 * with an empty clip, m_offscreen stays false, so Painter() gives the target and the destructor
 * copies nothing.
 */
#include "controls/gridbufferdc.h"

#include <QPaintDevice>

CGridBufferDC::CGridBufferDC(QPainter* target, const QRect& clip) : m_target(target), m_rect(clip)
{
    QPaintDevice* device = target ? target->device() : nullptr;
    if (!device || device->devType() == QInternal::Printer || clip.isEmpty())
        return;
    const qreal ratio = device->devicePixelRatioF();
    m_bitmap = QImage(clip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (m_bitmap.isNull())
        return;
    m_bitmap.setDevicePixelRatio(ratio);
    m_painter.emplace(&m_bitmap);
    m_painter->setFont(target->font());
    m_painter->translate(-clip.topLeft());
    m_painter->setClipRect(clip);
    m_offscreen = true;
}

CGridBufferDC::~CGridBufferDC()
{
    if (!m_offscreen)
        return;
    // Ends first, so no painter is active on the image while it is copied.
    m_painter->end();
    m_target->drawImage(m_rect.topLeft(), m_bitmap);
}

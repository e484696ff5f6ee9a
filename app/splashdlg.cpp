/*
 * Draws the start-up window wholly in code, without an image file. SetStatusText stores the text
 * and forces a paint, which reaches paintEvent; that lays down the picture first and the status
 * over it. The window has a fixed size, and the picture's coordinates are laid out for it.
 */
#include "app/splashdlg.h"

#include "platform/sjistext.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr int kWidth = 430;
constexpr int kHeight = 329;

} // namespace

CSplashDlg::CSplashDlg(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(kWidth, kHeight);
    // Qt no longer clears the background before paintEvent, so DrawPicture has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CSplashDlg::SetStatusText(const char* text)
{
    m_util.SetString(m_status, text);
    // The whole window is painted again, so a shorter text leaves nothing of the
    // longer one behind.
    repaint();
}

void CSplashDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawPicture(painter);
    DrawStatus(painter);
}

void CSplashDlg::DrawPicture(QPainter& painter) const
{
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x1d, 0x3c, 0x6e));
    sky.setColorAt(1.0, QColor(0x6f, 0x9f, 0xd8));
    painter.fillRect(rect(), sky);

    painter.setPen(QColor(255, 255, 255, 60));
    // Each line rises 60 pixels from left to right: the first runs from y 90 to 30, the last from
    // 306 to 246.
    for (int y = 90; y < kHeight; y += 24)
        painter.drawLine(0, y, kWidth, y - 60);

    QFont title = font();
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 120, kWidth, 70), Qt::AlignCenter, QStringLiteral("Varnolt"));

    QFont sub = font();
    sub.setPixelSize(15);
    painter.setFont(sub);
    painter.drawText(QRect(0, 190, kWidth, 30), Qt::AlignCenter, QString::fromUtf16(u"SQL 開発環境"));
}

void CSplashDlg::DrawStatus(QPainter& painter) const
{
    if (m_status.empty())
        return;
    QFont status = font();
    status.setPointSize(9);
    painter.setFont(status);
    // Black on an opaque white background, as a plain text output would be.
    painter.setPen(Qt::black);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
    QFontMetrics metrics(status);
    // drawText takes the baseline, so the ascent is added to put the top of the text at y 35.
    painter.drawText(15, 35 + metrics.ascent(), platform::ToQt(m_status));
}

/*
 * Builds the About box from top to bottom: a picture painted at run time, a line with the name and
 * version, and an OK button that accepts the dialog. The constructor does all the work, and
 * VersionText is static, so the same text can be had without a dialog.
 */
#include "app/aboutdlg.h"

#include "controls/colorbutton.h"
#include "controls/linklabel.h"
#include "platform/sjistext.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 430;
constexpr int kPictureHeight = 329;
// Kept equal to the project version in CMakeLists.txt.
constexpr char16_t kVersion[] = u"0.1.0";

QPixmap DrawPicture()
{
    QPixmap picture(kPictureWidth, kPictureHeight);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0.0, QColor(0x1d, 0x3c, 0x6e));
    sky.setColorAt(1.0, QColor(0x6f, 0x9f, 0xd8));
    // A new QPixmap starts with undefined content, so the gradient has to cover the whole
    // rectangle before the title is drawn on it.
    painter.fillRect(picture.rect(), sky);
    QFont title;
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Varnolt"));
    return picture;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(platform::ToQt("qelのﾊﾞｰｼﾞｮﾝ情報"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    m_picture = new QLabel(this);
    m_picture->setPixmap(DrawPicture());
    layout->addWidget(m_picture);

    m_version = new CLinkLabel(this);
    m_version->setText(VersionText());
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->SetBkColor(0xFFFFFF).SetTextColor(0);
    layout->addWidget(m_version);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    // Enter then presses OK wherever the focus is on a widget that does not take the key itself.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Drawn white with a one-ring bevel; the plain button behind it takes the clicks.
    m_ok = new CColorButton(this);
    m_ok->AttachDlgItem(1, this, 0xFFFFFF, 0, 0, 1);
    // Comes last because the size hint is computed from the widgets already in the layout.
    setFixedSize(sizeHint());
}

QString CAboutDlg::VersionText()
{
    return QString::fromUtf16(u"Varnolt バージョン %1").arg(QString::fromUtf16(kVersion));
}

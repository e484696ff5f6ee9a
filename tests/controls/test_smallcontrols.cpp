// The flat menu button's commands, the link label's setters and link rule, and
// the colour button's bevel and attachment.
#include "controls/colorbutton.h"
#include "controls/flatmenubutton.h"
#include "controls/linklabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Answers the button's menu with two commands, 501 and 502.
QMenu* TwoCommands(unsigned menuId, int subIndex, QWidget* owner)
{
    // Any other id or index gets no menu, so the menu appearing in the test shows that both
    // setters reached the loader.
    if (menuId != 243 || subIndex != 0)
        return nullptr;
    auto* menu = new QMenu(owner);
    menu->addAction(QStringLiteral("all"))->setData(501);
    menu->addAction(QStringLiteral("none"))->setData(502);
    return menu;
}

// Records the URLs the desktop is asked to open.
class CUrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by its slot name through the meta-object, so this must
    // stay a slot with exactly this name and a single QUrl parameter.
    void Open(const QUrl& url) { opened.push_back(url); }
};

} // namespace

TEST(FlatMenuButton, OneCommandForAChoiceNoneForADismissedMenu)
{
    // The loader is static and thus shared by all the buttons, which is why the test puts an empty
    // one back at its end.
    CFlatMenuButton::SetMenuLoader(&TwoCommands);
    QWidget dialog;
    auto* button = new CFlatMenuButton(&dialog);
    button->setText(QStringLiteral("&Out"));
    button->SetMenuId(243);
    button->SetSubMenuIndex(0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy commands(button, &CFlatMenuButton::Command);
    QSignalSpy clicks(button, &QPushButton::clicked);

    for (bool choose : {true, false}) {
        // The click below is expected to return after the menu has closed, so the answer must be
        // scheduled beforehand; the timer fires while the menu is waiting for input.
        QTimer::singleShot(50, [choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            if (choose) {
                // Index 1 is the second action, the one that carries 502.
                menu->setActiveAction(menu->actions().at(1));
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->IsMenuOpen());
    }
    // Both rounds are counted together: the choice gives one command, Escape adds none, and
    // neither emits the ordinary clicked signal.
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 502);
    EXPECT_EQ(clicks.count(), 0);
    CFlatMenuButton::SetMenuLoader({});
}

TEST(LinkLabel, ChainedSettersAllStickAndSizeFollowsTheScreen)
{
    CLinkLabel label;
    const std::string longFace = "ＭＳ Ｐゴシック とても長い書体名の例ですがこれは切れてはいけません";
    // Each setter returns the label, so a setter that dropped an earlier value would show in the
    // checks below.
    label.SetTextColor(0x0000FF).SetFontSize(10).SetFontBold(true).SetFontName(longFace).SetBkColor(0x00FF00);
    EXPECT_EQ(label.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(label.GetBkColor(), 0x00FF00u);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.font().family().toStdU16String(),
              QString::fromUtf8(u8"ＭＳ Ｐゴシック とても長い書体名の例ですがこれは切れてはいけません").toStdU16String());
    // The low byte of the number is red: 0x0000FF becomes QColor(0xFF, 0, 0).
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    // Pixels are points * dpi / 72, rounded to nearest: 10 * 96 / 72 = 13.3 gives 13, and 10 * 120
    // / 72 = 16.7 gives 17.
    EXPECT_EQ(CLinkLabel::PointsToPixels(10, 96), 13);
    EXPECT_EQ(CLinkLabel::PointsToPixels(9, 96), 12);
    EXPECT_EQ(CLinkLabel::PointsToPixels(10, 120), 17);
}

TEST(LinkLabel, OnlyALinkOpensAndOnlyThroughTheUrlHandler)
{
    CUrlRecorder recorder;
    // The handler takes https URLs in place of the desktop's browser. It is removed at the end
    // because the recorder is a local object.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    CLinkLabel label;
    label.setText(QStringLiteral("https://example.org/varnolt"));
    label.resize(200, 20);
    QTest::mouseClick(&label, Qt::LeftButton);
    // A URL as text is not enough; the click counts once SetLink has been called.
    EXPECT_TRUE(recorder.opened.empty());
    label.SetLink(true);
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://example.org/varnolt")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(ColorButton, AttachesInPlaceOfTheButtonAndDrawsItsBevel)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // The object name stands for the dialog item's number: AttachDlgItem finds 1 here, while 7
    // matches nothing and returns false.
    ok->setObjectName(QStringLiteral("1"));
    layout->addWidget(ok);
    QSignalSpy okClicks(ok, &QPushButton::clicked);

    CColorButton missing;
    EXPECT_FALSE(missing.AttachDlgItem(7, &dialog, 0xFFFFFF, 0, 0, 1));
    auto* button = new CColorButton;
    ASSERT_TRUE(button->AttachDlgItem(1, &dialog, 0xFFFFFF, 0, 0, 1));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(ok->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("OK"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The original button is hidden but still alive, and a click on its replacement is passed on
    // to it.
    EXPECT_EQ(okClicks.count(), 1);

    const QImage image = button->grab().toImage();
    // The samples use the image's own size, and lie at the middle of each edge, away from the
    // corners where light and dark sides meet.
    const int w = image.width(), h = image.height();
    EXPECT_EQ(QColor(image.pixel(w / 2, 0)), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(QColor(image.pixel(w / 2, h - 1)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(image.pixel(w - 1, h / 2)), QColor(0x80, 0x80, 0x80));
}

#include "test_smallcontrols.moc"

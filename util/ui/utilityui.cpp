// The members of CUtility that need widgets: they are built into varnolt_util_ui, so
// that the drivers, which hold a CUtility, link without widgets.
#include "util/utility.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

bool CUtility::CopyToClipboard(const char* text) const
{
    // Without a GUI application there is neither a clipboard nor a way to show a box.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    bool done = false;
    // The clipboard belongs to the UI thread; a worker's call is carried there.
    platform::SendToUi([&done, text] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            std::string report;
            CUtility().BuildErrorReport("ｸﾘｯﾌﾟﾎﾞｰﾄﾞOPEN時にｴﾗｰが発生しました。", {}, unsigned(platform::LastSystemError()),
                                        report);
            platform::ShowMessageBox(platform::BoxKind::Error, report);
            return;
        }
        clipboard->setText(platform::ToQt(text ? text : ""));
        done = true;
    });
    return done;
}

// Qt draws in true colour, so a bitmap needs no palette of its own.
bool CUtility::LoadBitmapWithPalette(const QString& resource, QPixmap& bitmap) const
{
    QPixmap loaded(resource);
    if (loaded.isNull())
        return false;
    bitmap = loaded;
    return true;
}

void CUtility::ShowControl(QWidget* control, bool show) const
{
    if (control)
        control->setVisible(show);
}

bool CUtility::IsChecked(const QAbstractButton* box) const
{
    return box && box->isChecked();
}

void CUtility::SetChecked(QAbstractButton* box, bool on) const
{
    if (box)
        box->setChecked(on);
}

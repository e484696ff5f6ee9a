/*
 * Hands a path to an installed hook or, when there is none, to QDesktopServices as a file URL.
 */
#include "platform/ui/desktopopen.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace platform {
namespace {

DesktopOpenHook& Hook()
{
    static DesktopOpenHook hook;
    return hook;
}

} // namespace

DesktopOpenHook SetDesktopOpenHook(DesktopOpenHook hook)
{
    DesktopOpenHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

bool OpenWithDesktop(const std::string& fsPath)
{
    if (Hook())
        return Hook()(fsPath);
    // fromLocalFile keeps a "#" in a file name as part of the path instead of starting a fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(fsPath))));
}

} // namespace platform

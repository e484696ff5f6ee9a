/*
 * Turns a help file name into the path of an HTML page, checks that the page can be read and
 * passes its URL to the help window. OpenHelpPage gets the path from HelpPagePath, which asks
 * HelpFolder for the folder on each call.
 */
#include "platform/ui/helpviewer.h"

#include "platform/dynamiclibrary.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"

#include "platform/ui/helpwindow.h"

#include <QUrl>

#ifndef VARNOLT_SOURCE_DIR
#define VARNOLT_SOURCE_DIR ""
#endif

namespace platform {

std::string HelpFolder()
{
    std::string own = CDynamicLibrary::ProgramFolder() + "help/";
    if (IsFolder(own))
        return own;
    return std::string(VARNOLT_SOURCE_DIR) + "/res/help/";
}

std::string HelpPagePath(const std::string& helpFile)
{
    // The folder and the last extension are cut off: "docs/a.b.hlp" gives "a.b", so the page is
    // "a.b.html".
    std::string base = helpFile;
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return HelpFolder() + base + ".html";
}

bool OpenHelpPage(const std::string& helpFile, const std::string& keyword, std::string* error)
{
    const std::string page = HelpPagePath(helpFile);
    // Read only to catch a missing or unreadable page here; the browser loads the page itself from
    // the URL.
    std::string bytes;
    if (!ReadFileBytes(page, bytes)) {
        if (error)
            *error = page + "\r\n" + SystemErrorText(LastSystemError());
        return false;
    }
    QUrl url = QUrl::fromLocalFile(ToQt(page));
    if (!keyword.empty())
        url.setFragment(ToQt(keyword));
    CHelpWindow::Instance().ShowPage(url);
    return true;
}

} // namespace platform

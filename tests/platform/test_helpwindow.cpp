// Help pages open in the program's own window, whatever the desktop offers.
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/helpviewer.h"
#include "platform/ui/helpwindow.h"

#include <gtest/gtest.h>

#include <QTextBrowser>

#include <cerrno>

using namespace platform;

// Each step builds on the one before, since all pages load into the browser of one shared window.
TEST(HelpWindow, PagesOpenInTheOwnWindowAndMissingOnesNameThePage)
{
    ASSERT_TRUE(OpenHelpPage("qel.hlp"));
    CHelpWindow& w = CHelpWindow::Instance();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Browser()->source().toLocalFile().endsWith(u"/qel.html"_qs));
    EXPECT_FALSE(w.Browser()->toPlainText().isEmpty());
    ASSERT_TRUE(OpenHelpPage("psql.hlp", "SELECT"));
    EXPECT_EQ(w.Browser()->source().fragment(), u"SELECT"_qs);
    // Going back is possible only because qel.hlp was opened first in this same browser.
    EXPECT_TRUE(w.Browser()->isBackwardAvailable());

    std::string error;
    EXPECT_FALSE(OpenHelpPage("nope.hlp", "", &error));
    // The message must give the full path with the extension mapped, so nope.hlp is reported as
    // nope.html, plus the system's text for ENOENT.
    EXPECT_NE(error.find(HelpFolder() + "nope.html"), std::string::npos) << error;
    EXPECT_NE(error.find(SystemErrorText(ENOENT)), std::string::npos) << error;
    w.hide();
}

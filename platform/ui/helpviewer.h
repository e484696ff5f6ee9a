// Help pages: HTML files under the program's help folder, opened in the
// desktop's browser (there is no WinHelp here). A name such as "qel.hlp" maps to
// "qel.html"; a keyword becomes the page's anchor. UI thread only.
#pragma once

#include <string>

namespace platform {

// Folder of the help pages: the program's folder + "help/", or the source tree's
// res/help when run from a build folder.
std::string HelpFolder();
// Opens the page for `helpFile` (and `keyword`, if any); false if not found.
bool OpenHelpPage(const std::string& helpFile, const std::string& keyword = "");

} // namespace platform

// Help pages: HTML files under the program's help folder, shown in the
// program's own help window (CHelpWindow). A name such as "qel.hlp" maps to
// "qel.html"; a keyword becomes the page's anchor. UI thread only.
#pragma once

#include <string>

namespace platform {

// Folder of the help pages: the program's folder + "help/", or the source tree's
// res/help when run from a build folder.
std::string HelpFolder();
// The page that stands for `helpFile`.
std::string HelpPagePath(const std::string& helpFile);
// Shows the page for `helpFile` (at `keyword`, if any). False when it cannot,
// with `error` (if given) naming the page and the cause.
bool OpenHelpPage(const std::string& helpFile, const std::string& keyword = "", std::string* error = nullptr);

} // namespace platform

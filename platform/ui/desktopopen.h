// Opening a file or a folder with the desktop's own handler (the application
// associated with the file's type, the file manager for a folder), through the
// desktop's URL handler: no command string is ever built. Paths are the file
// system's bytes. Tests replace the handler with SetDesktopOpenHook. UI thread only.
#pragma once

#include <functional>
#include <string>

namespace platform {

// False when the desktop could not open it.
bool OpenWithDesktop(const std::string& fsPath);

using DesktopOpenHook = std::function<bool(const std::string& fsPath)>;
// Installs a hook (an empty function removes it); returns the previous one.
DesktopOpenHook SetDesktopOpenHook(DesktopOpenHook hook);

} // namespace platform

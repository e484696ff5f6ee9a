// The program's private folder for work files of this run (an opened large
// object, for example): made on first use under $TMPDIR (or /tmp) with a name no
// other process can guess, and mode 0700, so no other user may read, replace or
// plant files in it. Never the program's own folder.
#pragma once

#include <string>

namespace platform {

// The folder as an internal path with a trailing "/"; empty when it could not be
// made (LastSystemError says why). `create` false: empty unless it exists already.
std::string PrivateWorkFolder(bool create = true);
// Removes the folder when it is empty; the next PrivateWorkFolder makes a new one.
void RemovePrivateWorkFolder();

} // namespace platform

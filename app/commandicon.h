// The icons of the frame's commands and of the program's windows: a name of the
// icon theme ("edit-cut-symbolic") or a picture of our own in the resources
// (":/icons/commit.svg"), each with a disabled look of its own, so a button that
// is off shows it whatever the style does with the picture.
//
// UI thread only.
#pragma once

#include <QIcon>

class CCommandIcon {
public:
    // The icon named, with its disabled mode; a null icon for "" or a name that
    // neither the theme nor the resources have.
    static QIcon Get(const char* name);
    // `icon`'s pictures at the toolbar and menu sizes, with greyed, faded copies
    // as its disabled mode.
    static QIcon WithDisabledMode(const QIcon& icon);
    // The program's own icon, for its windows.
    static QIcon Program();
    // The icon theme the commands' names are looked up in: the desktop's, or
    // Adwaita (installed with the program) when the platform names none.
    static void ChooseTheme();
};

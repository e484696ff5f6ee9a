// Entry point: the Qt application, then the application object's start-up, the
// event loop and its end. The settings are written here, after the loop and
// before the drivers disconnect, never from a static destructor.
#include "app/appcommandlineinfo.h"
#include "app/qelapp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<std::string> args = CAppCommandLineInfo::TakeArguments(argc, argv);
    if (!theApp.InitInstance(args)) {
        theApp.ExitInstance();
        return 1;
    }
    int rc = app.exec();
    theApp.ExitInstance();
    return rc;
}

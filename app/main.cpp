// Entry point: the Qt application, then the application object's start-up, the
// event loop and its end. The settings are written here, after the loop and
// before the drivers disconnect, never from a static destructor.
#include "app/appcommandlineinfo.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/qelapp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    // First of all, so a password on the command line is visible as briefly as can be.
    std::vector<std::string> args = CAppCommandLineInfo::TakeArguments(argc, argv);
    QApplication app(argc, argv);
    // Qt's own texts (standard buttons, file and print dialogs) in Japanese.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), u"qtbase"_qs, u"_"_qs,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    // SQL windows are script documents.
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    if (!theApp.InitInstance(args)) {
        theApp.ExitInstance();
        return 1;
    }
    int rc = app.exec();
    theApp.ExitInstance();
    return rc;
}

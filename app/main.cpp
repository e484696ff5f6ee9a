// Entry point. The application object does the start-up; this only makes the
// Qt application and runs it.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral(u"Varnolt"));
    w.resize(400, 200);
    w.show();
    return app.exec();
}

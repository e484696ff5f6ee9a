// Test entry point: a Qt application object (offscreen for widget tests), the
// profile in a private temporary folder, then every GoogleTest test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef VARNOLT_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never read or write the user's own profile.
    char tmpl[] = "/tmp/varnolt-test-XXXXXX";
    if (const char* dir = ::mkdtemp(tmpl)) {
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        ::setenv("HOME", dir, 1);
        // unixODBC reads its driver and data-source lists from files here, which
        // the tests write; never the machine's own.
        const std::string odbc = std::string(dir) + "/odbc";
        ::mkdir(odbc.c_str(), 0700);
        ::setenv("ODBCSYSINI", odbc.c_str(), 1);
        ::setenv("ODBCINI", (odbc + "/odbc.ini").c_str(), 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApplication app(argc, argv);
    int rc = RUN_ALL_TESTS();
    std::string cleanup = std::string("rm -rf '") + tmpl + "'";
    if (std::system(cleanup.c_str()) != 0) {}
    return rc;
}

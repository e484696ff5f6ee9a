// Replace all in the SQL editor against what a plain editor would do: 100,000
// matches in a 10 MB script (CP932, CRLF), through the view's replace-all, and
// QPlainTextEdit::setPlainText of QString::replace's result.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_replace
#include "app/findrequest.h"
#include "app/qelview.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 100,000 lines of about 100 bytes, each with one "status_code" to replace.
std::string MakeScript()
{
    // The size is tested before each line is added, so the script ends with a whole line, at or
    // just past 10,000,000 bytes. In CP932 both ソ and 表 have 0x5C, the backslash code, as their
    // second byte.
    std::string out;
    for (int i = 0; out.size() < 10'000'000; ++i)
        out += "UPDATE 注文 SET status_code = 'ソ表" + std::to_string(i) +
               "' WHERE id = " + std::to_string(i) + " AND amount > 0 /* padding text */;\r\n";
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The hook answers OK at once, so no message box can hold up the timed replace waiting for a
    // click; its text is printed instead.
    platform::SetMessageBoxHook([](platform::BoxKind, const std::string& text, const std::string&) {
        std::printf("box: %s\n", platform::ToUtf8(text).c_str());
        return platform::BoxAnswer::Ok;
    });
    const std::string script = MakeScript();
    double plain = 1e9;
    double view = 1e9;
    // Both widgets are built anew in each run, since a text already replaced would have no
    // status_code left to find. The fastest of the three runs counts; the starting 1e9 gives way
    // to the first.
    for (int run = 0; run < 3; ++run) {
        {
            QPlainTextEdit edit;
            edit.resize(800, 600);
            edit.setPlainText(platform::ToQt(script));
            // Loading the script stays outside the clock; reading the text back, replacing in it
            // and setting it again are inside.
            const auto start = Clock::now();
            QString text = edit.toPlainText();
            text.replace(QStringLiteral("status_code"), QStringLiteral("state"));
            edit.setPlainText(text);
            plain = std::min(plain, Seconds(Clock::now() - start));
        }
        {
            CQelView v;
            v.resize(800, 600);
            v.SetAllText(script);
            const CFindRequest request{CFindRequest::ACTION_REPLACE_ALL, "status_code", "state",
                                       CFindRequest::DIR_DOWN, 1, 0, 0};
            const auto start = Clock::now();
            v.OnFindReplace(request);
            view = std::min(view, Seconds(Clock::now() - start));
        }
    }
    std::printf("script: %zu bytes\n", script.size());
    std::printf("QPlainTextEdit setPlainText(QString::replace): %.3f s\n", plain);
    std::printf("CQelView replace all: %.3f s\n", view);
    // Below 1 the view is the faster: 0.3 s against 0.6 s prints 0.50.
    std::printf("ratio: %.2f (target <= 2, under 2 s)\n", view / plain);
    return 0;
}

// The SQL editor against a plain QPlainTextEdit: loading a generated 10 MB SQL
// script (Japanese comments and literals, CP932, CRLF) and painting the first
// page, and the time from a key press to the coloured, repainted line in a
// 50,000-line script. Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_editor
#include "app/appsettings.h"
#include "app/syntaxcoloreditor.h"
#include "platform/sjistext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A script of `lines` lines (about 35 bytes each on average).
std::string MakeScript(size_t targetBytes, size_t maxLines)
{
    static const char* const pieces[] = {
        "-- 顧客別の売上を集計する\r\n",
        "SELECT c.customer_id, c.name, SUM(o.amount) AS total\r\n",
        "  FROM customers c INNER JOIN orders o ON o.customer_id = c.customer_id\r\n",
        " WHERE o.status = '出荷済み' AND o.created_at >= CURRENT_DATE - 30\r\n",
        " GROUP BY c.customer_id, c.name ORDER BY total DESC;\r\n",
        "INSERT INTO 顧客表 (id, 名前, 備考) VALUES (1, '山田太郎', 'ｶﾀｶﾅ ソ表');\r\n",
        "UPDATE orders SET status = 'キャンセル' WHERE amount IS NULL;\r\n",
        "\r\n",
    };
    std::string out;
    size_t lines = 0;
    for (size_t i = 0; out.size() < targetBytes && lines < maxLines; ++i, ++lines)
        out += pieces[i % (sizeof pieces / sizeof pieces[0])];
    return out;
}

void Flush(QWidget& w)
{
    w.repaint();
    QApplication::processEvents();
}

double LoadEditor(CSyntaxColorEditor& ed, const std::string& script)
{
    ed.SetText("");
    ed.ClearUndo();
    Flush(*ed.viewport());
    const auto t0 = Clock::now();
    ed.SetText(script);
    ed.ClearUndo(); // as after a document load
    ed.viewport()->repaint();
    return Ms(Clock::now() - t0);
}

double LoadPlain(QPlainTextEdit& plain, const std::string& script)
{
    plain.clear();
    Flush(*plain.viewport());
    const auto t0 = Clock::now();
    QString text = platform::ToQt(script);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.setPlainText(text);
    plain.viewport()->repaint();
    return Ms(Clock::now() - t0);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CAppSettings settings; // the default keyword lists and colours

    CSyntaxColorEditor ed;
    ed.ApplySettings(settings);
    ed.resize(1000, 800);
    ed.show();
    QPlainTextEdit plain;
    plain.setFont(ed.font());
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.resize(1000, 800);
    plain.show();
    QApplication::processEvents();

    const std::string big = MakeScript(10u << 20, size_t(-1));
    std::printf("script: %zu bytes, %zu lines\n", big.size(), size_t(std::count(big.begin(), big.end(), '\n')));

    std::vector<double> edTimes, plainTimes;
    for (int run = 0; run < 3; ++run) {
        plainTimes.push_back(LoadPlain(plain, big));
        edTimes.push_back(LoadEditor(ed, big));
    }
    const double e = Median(edTimes), p = Median(plainTimes);
    std::printf("load + first paint, median of 3: editor %.1f ms, plain QPlainTextEdit %.1f ms, ratio %.2f (target <= 2)\n",
                e, p, e / p);
    {
        // Where the time goes on the editor's side.
        const auto t0 = Clock::now();
        QString q = platform::ToQt(big);
        const auto t1 = Clock::now();
        std::string back;
        ed.GetAllText(back);
        const auto t2 = Clock::now();
        std::printf("  CP932 -> QString of the script %.1f ms; GetAllText (QString -> CP932, CRLF) %.1f ms%s\n",
                    Ms(t1 - t0), Ms(t2 - t1), back == big ? "" : " (TEXT DIFFERS)");
        // A save's text in its two steps: the document's text, then its conversion
        // back, which is the load's conversion run the other way. The conversions
        // are each timed as the median of three runs, so both find the allocator
        // in the same state.
        const auto t3 = Clock::now();
        const QString text = ed.document()->toPlainText();
        const double documentText = Ms(Clock::now() - t3);
        std::vector<double> load, save;
        bool same = true;
        for (int run = 0; run < 3; ++run) {
            const auto a = Clock::now();
            const QString decoded = platform::ToQt(big);
            const auto b = Clock::now();
            const std::string saved = platform::FromQtCrLf(text);
            const auto c = Clock::now();
            load.push_back(Ms(b - a));
            save.push_back(Ms(c - b));
            same = same && saved == big;
        }
        std::printf("  a save's text: the document's %.1f ms, then QString -> CP932 with CRLF %.1f ms "
                    "against the load's CP932 -> QString %.1f ms (medians of 3): %.2fx (target <= 2)%s\n",
                    documentText, Median(save), Median(load), Median(save) / Median(load),
                    same ? "" : " (TEXT DIFFERS)");
    }

    // Keystrokes in the middle of a 50,000-line script.
    const std::string script = MakeScript(size_t(-1), 50000);
    ed.SetText(script);
    ed.ClearUndo();
    QTextCursor c(ed.document()->findBlockByNumber(25000));
    ed.setTextCursor(c);
    ed.centerCursor();
    Flush(*ed.viewport());
    std::vector<double> keys;
    const QString typed = QStringLiteral("select x from t where ");
    for (int round = 0; round < 10; ++round)
        for (QChar ch : typed) {
            const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
            const auto t0 = Clock::now();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&ed, &press);
            ed.viewport()->repaint();
            keys.push_back(Ms(Clock::now() - t0));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&ed, &release);
        }
    std::printf("keystroke -> coloured repaint, 50,000 lines, %zu keys: median %.2f ms, max %.2f ms (target < 16)\n",
                keys.size(), Median(keys), *std::max_element(keys.begin(), keys.end()));
    std::printf("  class at the typed SELECT: %d (1 expected)\n",
                ed.GetColorClassAt(ed.document()->findBlockByNumber(25000).position()));
    return 0;
}

// GREP against grep: a generated corpus of CP932 files searched for a rare token by
// the search worker and by `LC_ALL=C grep -rn --binary-files=without-match -F`
// (the C locale, or grep takes the CP932 files for binary), then 50,000 hit lines
// through the GREP window into its list pane, and how long a cancel takes.
#include "benchsupport.h"

#include "explorers/grepdlg.h"
#include "explorers/greplistedit.h"
#include "explorers/grepsearcher.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

// files x about `bytes` each of SQL and Japanese lines with CRLF; every `hit_every`-th
// line holds `token`.
void MakeCorpus(const std::string& dir, int files, size_t bytes, const std::string& token, long hit_every)
{
    const char* lines[] = {
        "SELECT 顧客番号, 氏名, 住所 FROM 顧客マスタ WHERE 地域 = '東京' ORDER BY 顧客番号;",
        "-- 売上集計の一時表を作成する（月次バッチ用）",
        "INSERT INTO sales (id, amount, note) VALUES (1001, 25000, 'ソフトウェア保守');",
        "UPDATE 在庫 SET 数量 = 数量 - 1 WHERE 商品コード = 'A-0001';",
        "    AND t.created_at >= DATE '2020-01-01'",
    };
    std::mt19937 rng(7);
    long line_no = 0;
    std::vector<std::string> sjis;
    for (const char* l : lines)
        sjis.push_back(platform::FromQt(QString::fromUtf8(l)));
    for (int f = 0; f < files; ++f) {
        std::string path = dir + "/d" + std::to_string(f % 50) + "/";
        std::filesystem::create_directories(path);
        std::ofstream out(path + "f" + std::to_string(f) + ".sql", std::ios::binary);
        size_t written = 0;
        while (written < bytes) {
            std::string line = sjis[rng() % sjis.size()];
            if (hit_every > 0 && ++line_no % hit_every == 0)
                line += " " + token;
            line += "\r\n";
            out << line;
            written += line.size();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const std::string rare_dir = tmp.path().toStdString() + "/rare";
    const std::string many_dir = tmp.path().toStdString() + "/many";
    MakeCorpus(rare_dir, 5000, 20000, "ZQXJTOKEN", 150000);
    MakeCorpus(many_dir, 500, 40000, "HITWORD", 6);

    // grep, warm cache, best of three.
    double grep_s = 1e9;
    for (int i = 0; i < 3; ++i) {
        bench::ChildRun run = bench::RunChild(
            {"grep", "-rn", "--binary-files=without-match", "-F", "ZQXJTOKEN", rare_dir}, {"LC_ALL=C"});
        grep_s = std::min(grep_s, run.seconds);
    }
    auto search = [&](const std::string& dir, const std::string& word, bool case_sensitive, size_t& hits) {
        CGrepSearcher::Params p;
        p.fs_folder = dir + "/";
        p.folder = p.fs_folder;
        p.mask = "*.*";
        p.word = word;
        p.case_sensitive = case_sensitive;
        CGrepSearcher s(p);
        hits = 0;
        s.on_hits = [&hits](std::vector<CGrepHit>&& b) { hits += b.size(); };
        std::atomic<bool> cancel{false};
        const auto t0 = bench::Clock::now();
        s.Run(cancel);
        return std::chrono::duration<double>(bench::Clock::now() - t0).count();
    };
    double ours_s = 1e9, ours_ci_s = 1e9;
    size_t hits = 0, hits_ci = 0;
    for (int i = 0; i < 3; ++i) {
        ours_s = std::min(ours_s, search(rare_dir, "ZQXJTOKEN", true, hits));
        ours_ci_s = std::min(ours_ci_s, search(rare_dir, "ZQXJTOKEN", false, hits_ci));
    }
    std::printf("rare token, 5000 files: grep %.3f s, search %.3f s (ratio %.2f), case-folded %.3f s (%.2f); hits %zu/%zu\n",
                grep_s, ours_s, ours_s / grep_s, ours_ci_s, ours_ci_s / grep_s, hits, hits_ci);

    // The window: every hit line into the list pane.
    CGrepDlg dlg;
    dlg.show();
    dlg.FolderBox()->setCurrentText(QString::fromStdString(many_dir));
    dlg.WordBox()->setCurrentText(QStringLiteral("HITWORD"));
    dlg.CaseBox()->setChecked(true);
    auto t0 = bench::Clock::now();
    dlg.OnSearch();
    platform::WaitWithEvents([&dlg] { return !dlg.IsSearching(); });
    app.processEvents();
    const double pane_s = std::chrono::duration<double>(bench::Clock::now() - t0).count();
    std::printf("window: %d list lines in %.3f s, peak memory %ld MB\n", dlg.List()->LineCount(), pane_s,
                bench::SelfPeakKb() / 1024);

    // Cancel mid-search.
    dlg.OnSearch();
    platform::WaitWithEvents([] { return false; }, 300);
    t0 = bench::Clock::now();
    dlg.CancelSearch();
    const double cancel_s = std::chrono::duration<double>(bench::Clock::now() - t0).count();
    std::printf("cancel after 0.3 s: ended in %.4f s with %d lines listed\n", cancel_s, dlg.List()->LineCount());
    return 0;
}

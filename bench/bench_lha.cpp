// LHA against gzip and lha: a generated corpus of CP932 files (about 100 MB) is
// compressed by the archiver with -lh1-, -lh5- and -lh7- and, for comparison, put
// in a tar that `gzip -6` compresses; then the -lh5- archive is extracted by the
// archiver and by `lha xq` (Debian's lhasa). Times are best of three, the cache warm.
#include "benchsupport.h"

#include "explorers/lhaarchiver.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Lines of SQL and Japanese with varying numbers and names, so that the corpus
// compresses like real scripts rather than like one repeated line.
void MakeCorpus(const std::string& dir, int files, size_t bytes)
{
    const char* words[] = {"SELECT", "FROM", "WHERE", "AND", "OR", "ORDER BY", "GROUP BY", "INSERT INTO",
                           "VALUES", "UPDATE", "SET", "顧客", "売上", "在庫", "商品コード", "数量", "金額",
                           "東京", "大阪", "株式会社", "備考", "ソフトウェア", "表示", "検索", "日付"};
    // The literals are UTF-8 in this source; converting them once here lets the loop below append
    // ready CP932 bytes.
    std::vector<std::string> sjis;
    for (const char* w : words)
        sjis.push_back(platform::FromQt(QString::fromUtf8(w)));
    // The fixed seed gives the same word and number sequence on every run, so sizes and times can
    // be compared between runs.
    std::mt19937 rng(11);
    for (int f = 0; f < files; ++f) {
        // Spreads the files over 40 folders: files 0, 40 and 80 all go to d0, so 2000 files make
        // 50 per folder.
        const std::string path = dir + "/d" + std::to_string(f % 40) + "/";
        std::filesystem::create_directories(path);
        std::ofstream out(path + "s" + std::to_string(f) + ".sql", std::ios::binary);
        size_t written = 0;
        // The size is tested only between whole lines, so a file ends at or slightly above `bytes`
        // and no line or double-byte character is cut.
        while (written < bytes) {
            std::string line;
            // Gives 4 to 13 words a line.
            const int n = 4 + static_cast<int>(rng() % 10);
            for (int i = 0; i < n; ++i) {
                line += sjis[rng() % sjis.size()];
                // About one word in three is followed by a number below 100000, which keeps lines
                // from repeating exactly.
                line += (rng() % 3 == 0) ? " " + std::to_string(rng() % 100000) + " " : " ";
            }
            line += "\r\n";
            out << line;
            written += line.size();
        }
    }
}

// Calls `run` three times and returns the smallest of the seconds it reports; 1e9 is just a start
// value above any real time.
double Best(const std::function<double()>& run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, run());
    return best;
}

double Seconds(bench::Clock::time_point since)
{
    return std::chrono::duration<double>(bench::Clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Answers every message box with Ok at once, so a run does not wait for a user; error texts
    // are converted to UTF-8 for the terminal.
    platform::SetMessageBoxHook([](platform::BoxKind kind, const std::string& text, const std::string&) {
        if (kind == platform::BoxKind::Error)
            std::fprintf(stderr, "%s\n", platform::ToUtf8(text).c_str());
        return platform::BoxAnswer::Ok;
    });
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string corpus = root + "/corpus";
    MakeCorpus(corpus, 2000, 50000);
    const std::string tar = root + "/corpus.tar";
    // With -C the names in the tar start at "corpus" instead of the temporary path.
    bench::RunChild({"tar", "cf", tar, "-C", root, "corpus"});
    const uint64_t original = std::filesystem::file_size(tar);

    // -k keeps the tar for the next of the three runs, and -f lets each run overwrite the .gz left
    // by the one before.
    const double gzip_s = Best([&] {
        return bench::RunChild({"gzip", "-6", "-k", "-f", tar}).seconds;
    });
    const uint64_t gzip_size = std::filesystem::file_size(tar + ".gz");

    CLhaArchiver archiver;
    if (!archiver.LoadDll()) {
        std::fprintf(stderr, "liblhasa could not be loaded\n");
        return 1;
    }
    // Times the archiver inside this process, while the gzip figure comes from a child process.
    auto compress = [&](int method, const std::string& archive) {
        archiver.SetCompressMethod(method);
        return Best([&] {
            const auto t0 = bench::Clock::now();
            archiver.Compress(corpus, archive, nullptr, true);
            return Seconds(t0);
        });
    };
    const std::string lh1 = root + "/c1.lzh", lh5 = root + "/c5.lzh", lh7 = root + "/c7.lzh";
    const double lh1_s = compress(1, lh1);
    const double lh5_s = compress(2, lh5);
    const double lh7_s = compress(4, lh7);
    const uint64_t lh1_size = std::filesystem::file_size(lh1);
    const uint64_t lh5_size = std::filesystem::file_size(lh5), lh7_size = std::filesystem::file_size(lh7);
    std::printf("corpus %.1f MB (tar)\n", original / 1e6);
    std::printf("gzip -6 of the tar: %.3f s, %.2f MB\n", gzip_s, gzip_size / 1e6);
    // Ratios are relative to gzip: 2.00 x in time means twice as long, 0.900 x in size means 10%
    // smaller.
    std::printf("-lh1-: %.3f s (%.2f x gzip), %.2f MB (%.3f x gzip)\n", lh1_s, lh1_s / gzip_s, lh1_size / 1e6,
                double(lh1_size) / gzip_size);
    std::printf("-lh5-: %.3f s (%.2f x gzip), %.2f MB (%.3f x gzip)\n", lh5_s, lh5_s / gzip_s, lh5_size / 1e6,
                double(lh5_size) / gzip_size);
    std::printf("-lh7-: %.3f s (%.2f x gzip), %.2f MB (%.3f x gzip)\n", lh7_s, lh7_s / gzip_s, lh7_size / 1e6,
                double(lh7_size) / gzip_size);

    // Shared by both extractions, so each run gets a new, empty folder: lha0 to lha2, then ours3
    // to ours5.
    int run = 0;
    const double lha_x_s = Best([&] {
        const std::string out = root + "/lha" + std::to_string(run++);
        std::filesystem::create_directories(out);
        return bench::RunChild({"lha", "xq2w=" + out, lh5}).seconds;
    });
    archiver.SetAutoCreateFolder(false);
    const double ours_x_s = Best([&] {
        const std::string out = root + "/ours" + std::to_string(run++) + "/";
        std::filesystem::create_directories(out);
        // Started after the folder is made, so only the extraction is timed.
        const auto t0 = bench::Clock::now();
        archiver.Extract(lh5, out, nullptr);
        return Seconds(t0);
    });
    std::printf("extract -lh5-: lha x %.3f s, archiver %.3f s (%.2f x)\n", lha_x_s, ours_x_s, ours_x_s / lha_x_s);
    return 0;
}

// Grid sort and copy benchmark. Sorts 1,000,000 rows of a console-shaped grid by a
// text column and by a numeric column, against GNU sort (-s, byte order) on the
// same data written as a TSV file; then selects all of a 100,000 x 10 grid and
// copies it to the clipboard, against psql -At writing the same cells to a file.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_gridsort [rows]
// (the copy part starts its own server with tests/servers/pg_server.sh).
#include "benchsupport.h"

#include "controls/gridctrl.h"

#include <QApplication>
#include <QClipboard>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

double Seconds(bench::Clock::time_point since)
{
    return std::chrono::duration<double>(bench::Clock::now() - since).count();
}

// Fills the grid: marker column, the key column, a row name; writes "name\tkey" lines.
void Build(CGridCtrl& grid, const std::vector<std::string>& keys, const std::string& tsv)
{
    grid.DeleteAllItems();
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    std::vector<std::string> names(keys.size());
    std::vector<std::string_view> views;
    views.reserve(keys.size() * 3);
    std::FILE* out = std::fopen(tsv.c_str(), "w");
    for (size_t i = 0; i < keys.size(); ++i) {
        names[i] = "row" + std::to_string(i);
        views.insert(views.end(), {std::string_view(), keys[i], names[i]});
        std::fprintf(out, "%s\t%s\n", names[i].c_str(), keys[i].c_str());
    }
    std::fclose(out);
    grid.AppendRows(views.data(), static_cast<int>(keys.size()));
}

void CompareSort(CGridCtrl& grid, const std::vector<std::string>& keys, bool numeric, const std::string& dir)
{
    const std::string tsv = dir + (numeric ? "/numbers.tsv" : "/texts.tsv");
    Build(grid, keys, tsv);
    const auto start = bench::Clock::now();
    grid.SortColumn(1, true, numeric);
    const double ours = Seconds(start);
    const bench::ChildRun gnu = bench::RunChild(
        {"sort", "-s", "-t", "\t", numeric ? "-k2,2n" : "-k2,2", "-o", tsv + ".sorted", tsv}, {"LC_ALL=C"});
    std::printf("sort by %-7s grid %.3f s   GNU sort %.3f s   ratio %.2f (target <= 2)\n",
                numeric ? "number" : "text", ours, gnu.seconds, ours / gnu.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    char dir_template[] = "/tmp/bench_gridsort.XXXXXX";
    const std::string dir = mkdtemp(dir_template);

    std::mt19937 random(42);
    std::vector<std::string> texts(rows), numbers(rows);
    const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < 8; ++k)
            texts[i] += letters[random() % 26];
        numbers[i] = std::to_string(static_cast<long long>(random() % 2000000000) - 1000000000);
    }
    CGridCtrl grid;
    CompareSort(grid, texts, false, dir);
    CompareSort(grid, numbers, true, dir);

    // Select all and copy: 100,000 x 10 cells.
    const int copy_rows = 100000;
    grid.DeleteAllItems();
    grid.SetColumnCount(11);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    std::vector<std::string> cells;
    cells.reserve(size_t(copy_rows) * 11);
    for (int r = 1; r <= copy_rows; ++r) {
        cells.emplace_back();
        for (int c = 1; c <= 10; ++c)
            cells.push_back("v" + std::to_string(r) + "_" + std::to_string(c));
    }
    std::vector<std::string_view> views(cells.begin(), cells.end());
    grid.AppendRows(views.data(), copy_rows);
    const auto start = bench::Clock::now();
    grid.OnEditSelectAll();
    grid.OnEditCopy();
    const double copy = Seconds(start);
    const size_t chars = QGuiApplication::clipboard()->text().size();
    std::printf("select all + copy of %d x 10: %.3f s (%zu characters; target < 1 s)\n", copy_rows, copy, chars);

    const std::string state = dir + "/pg";
    const bench::ServerStop serverStop{bench::kServerScript, state};
    std::map<std::string, std::string> login = bench::StartServer(state.c_str());
    if (login.empty())
        return 1;
    std::string query = "SELECT ";
    for (int c = 1; c <= 10; ++c)
        query += std::string(c > 1 ? ", " : "") + "'v' || g || '_" + std::to_string(c) + "'";
    query += " FROM generate_series(1, " + std::to_string(copy_rows) + ") g";
    const bench::ChildRun psql = bench::RunChild(
        {"psql", "-X", "-At", "-F", "\t", "-h", login["host"], "-p", login["port"], "-U", login["user"], "-d",
         login["db_utf8"], "-c", query, "-o", dir + "/psql.txt"},
        {"PGPASSWORD=" + login["password"]});
    std::printf("psql -At of the same cells to a file: %.3f s   ratio copy / psql %.2f\n", psql.seconds,
                copy / psql.seconds);
    return 0;
}

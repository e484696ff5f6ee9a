// SQL explorer against the shell tools.
//
// In a temporary folder (under $TMPDIR, default /tmp):
// - expanding a folder of `files` files (default 10,000) in the tree, from the
//   expansion until the folder is listed, sorted and shown, against
//   `ls -1 -f DIR | sort > /dev/null`; three runs each, best kept (target: ratio
//   <= 3 and under 0.5 s);
// - a file created outside in that expanded folder: the time until the tree has
//   its item (target: under 1 s);
// - pasting a tree of `files` files of 100 KB (1 GB by default) copied to the
//   clipboard, against `cp -r`; two runs each, alternating, best kept (target:
//   ratio <= 1.3).
//
// usage: bench_sqlexplorer [files]
#include "bench/benchsupport.h"
#include "explorers/sqlexplorerhost.h"
#include "explorers/sqlexplorertree.h"
#include "platform/uicall.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace bench;
namespace fs = std::filesystem;

class BenchHost : public CSqlExplorerHost {
public:
    explicit BenchHost(std::string root) : m_root(std::move(root)) {}
    std::string RootFolder() const override { return m_root; }
    void SetRootFolder(const std::string& path) override { m_root = path; }
    bool ConfirmOpenBinary() const override { return false; }
    void SetConfirmOpenBinary(bool) override {}
    bool IsConnected() const override { return false; }
    bool OpenDocument(const std::string&) override { return false; }
    bool HasActiveSqlWindow() const override { return false; }
    bool IsExecuting() const override { return false; }
    void CancelRun() override {}
    void RunScript(const std::string&) override {}
    void ErrorBox(const std::string& text, int code) override { std::fprintf(stderr, "error %d: %s\n", code, text.c_str()); }
    bool BrowseFolder(QWidget*, const std::string&, std::string&) override { return false; }
    void ActivatePane() override {}
    void HidePane() override {}

private:
    std::string m_root;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    const long files = argc > 1 ? std::atol(argv[1]) : 10000;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp ? tmp : "/tmp") + "/varnolt-bench-sqlexp-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return 1;
    const std::string dir = tmpl;
    const std::string big = dir + "/big";
    fs::create_directory(big);
    for (long i = 0; i < files; ++i)
        std::ofstream(big + "/script_" + std::to_string(i * 7919 % files) + ".sql");

    BenchHost host(dir);
    CSqlExplorerTree tree;
    tree.SetHost(&host);
    tree.resize(300, 800);
    tree.show();
    tree.BuildTree();
    QTreeWidgetItem* folder = tree.FindItemByPath(big);

    double best_ls = 1e9, best_tree = 1e9;
    for (int run = 0; run < 3; ++run) {
        best_ls = std::min(best_ls, RunChild({"bash", "-c", "ls -1 -f \"$1\" | sort > /dev/null", "_", big}).seconds);
        folder->setExpanded(false);
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        folder->setExpanded(true); // every expansion reads the folder anew
        QCoreApplication::processEvents();
        best_tree = std::min(best_tree, Seconds(start));
    }
    std::printf("expand %ld files: tree %.3f s, ls -1 -f | sort %.3f s, ratio %.2f (target <= 3, < 0.5 s)\n", files,
                best_tree, best_ls, best_tree / best_ls);

    double worst_change = 0;
    for (int run = 0; run < 5; ++run) {
        const std::string name = "outside_" + std::to_string(run) + ".sql";
        const auto start = Clock::now();
        std::ofstream(big + "/" + name);
        platform::WaitWithEvents([&] { return tree.FindItemByPath(big + "/" + name) != nullptr; }, 5000);
        worst_change = std::max(worst_change, Seconds(start));
    }
    std::printf("outside change visible after at most %.3f s of 5 (target < 1 s)\n", worst_change);

    // The paste source: `files` files of 100 KB in folders of 1,000.
    const std::string source = dir + "/source";
    const std::string block(100 * 1024, 'x');
    for (long i = 0; i < files; ++i) {
        const std::string sub = source + "/part" + std::to_string(i / 1000);
        if (i % 1000 == 0)
            fs::create_directories(sub);
        std::ofstream(sub + "/f" + std::to_string(i) + ".sql", std::ios::binary) << block;
    }
    fs::create_directory(dir + "/pasted");
    // The root's watch brings both folders in.
    platform::WaitWithEvents(
        [&] { return tree.FindItemByPath(dir + "/pasted") && tree.FindItemByPath(source); }, 5000);
    QTreeWidgetItem* target = tree.FindItemByPath(dir + "/pasted");
    QTreeWidgetItem* from = tree.FindItemByPath(source);
    if (!target || !from)
        return 1;
    double best_cp = 1e9, best_paste = 1e9;
    for (int run = 0; run < 2; ++run) {
        const std::string cpTarget = dir + "/cp" + std::to_string(run);
        ::sync();
        best_cp = std::min(best_cp, RunChild({"cp", "-r", source, cpTarget}).seconds);
        fs::remove_all(dir + "/pasted/source");
        ::sync();
        tree.SetTargetItem(from);
        tree.RunCommand(CSqlExplorerTree::ID_COPY);
        tree.SetTargetItem(target);
        const auto start = Clock::now();
        tree.RunCommand(CSqlExplorerTree::ID_PASTE);
        best_paste = std::min(best_paste, Seconds(start));
        long pasted = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir + "/pasted"))
            pasted += entry.is_regular_file() ? 1 : 0;
        if (pasted != files) {
            std::fprintf(stderr, "paste gave %ld files of %ld\n", pasted, files);
            return 1;
        }
        fs::remove_all(cpTarget);
    }
    std::printf("paste %ld files of 100 KB: tree %.3f s, cp -r %.3f s, ratio %.2f (target <= 1.3)\n", files,
                best_paste, best_cp, best_paste / best_cp);
    tree.StopFolderWatchers();
    fs::remove_all(dir);
    return 0;
}

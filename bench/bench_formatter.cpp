// The statement formatter on one large SELECT: 20,000 list items, 5,000 AND
// terms with nested sub-queries (about 1 MB), and the same statement twice as
// large, to show the time grows linearly. Run: build/bench/bench_formatter
#include "app/sqlformatter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// `scale` times 20,000 items and 5,000 terms; every 50th term holds a sub-query
// with a sub-query of its own.
std::string MakeStatement(int scale)
{
    std::string sql = "select ";
    for (int i = 0; i < 20000 * scale; ++i) {
        if (i)
            sql += ", ";
        sql += "t.column_" + std::to_string(i) + " as 列_" + std::to_string(i) + "_name_ab";
    }
    sql += "\r\nfrom table_a t, table_b u\r\nwhere ";
    for (int i = 0; i < 5000 * scale; ++i) {
        if (i)
            sql += " and ";
        if (i % 50 == 0)
            sql += "t.k in (select k, 'a,b' from u where u.x = " + std::to_string(i) +
                   " and u.y in (select y from v where v.z = 'ソ表' or v.w = 1))";
        else
            sql += "t.value_" + std::to_string(i) + " = '値 " + std::to_string(i) + ", text padding here and more'";
    }
    sql += "\r\norder by 1, 2";
    return sql;
}

double BestSeconds(const std::string& sql, size_t& out_size)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        CSqlFormatter f;
        f.SetIndent("\t", 4);
        f.SetSQL(sql);
        f.Format();
        std::string out;
        f.GetResult(out);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        out_size = out.size();
    }
    return best;
}

} // namespace

int main()
{
    const std::string one = MakeStatement(1);
    const std::string two = MakeStatement(2);
    size_t out1 = 0, out2 = 0;
    const double t1 = BestSeconds(one, out1);
    const double t2 = BestSeconds(two, out2);
    std::printf("1x: %zu bytes in, %zu out, %.3f s\n", one.size(), out1, t1);
    std::printf("2x: %zu bytes in, %zu out, %.3f s\n", two.size(), out2, t2);
    std::printf("ratio 2x / 1x: %.2f (linear: <= 2.5)\n", t2 / t1);
    return 0;
}

// Definition documents of a whole folder against pg_dump --schema-only.
//
// Starts a private server with tests/servers/pg_server.sh and creates `tables`
// tables (10 columns, a primary key and one more index each) in a schema of their
// own. Then, once each: `pg_dump --schema-only` of that schema to /dev/null, and the
// folder command's run (CDefinitionOutputRun: every table's definition sheet and the
// object list, saved as one workbook) through CPostgreSQLDriver. Prints both times,
// their ratio, the peak memory of each, how long a Cancel one second into a second
// run takes to end it, and the time of the writer alone: `tables` sheets of 40 rows
// from an in-memory catalogue, built and saved.
//
// usage: bench_definitions [tables]     # default 1000
#include "bench/benchsupport.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/definitionoutputrun.h"
#include "explorers/exceldocumentwriter.h"
#include "util/objkinds.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace bench;

// A catalogue of `objects` tables of 40 columns, held in memory.
class CMemoryCatalog : public CDbDriver {
public:
    explicit CMemoryCatalog(int objects) : m_objects(objects) {}
    int GetDbKind() override { return DBKIND_POSTGRESQL; }
    void SelectObject(const char*) override { m_column = 0; }
    int NextColumnDefinition(CDbColumnDef& col) override
    {
        if (m_column >= 40)
            return DBRES_END_OF_LIST;
        col.m_name = "column_" + std::to_string(m_column);
        col.m_type = "varchar";
        col.m_length = "20";
        col.m_not_null = m_column % 2 ? "NOT NULL" : "";
        ++m_column;
        return DBRES_OK;
    }
    int GetObjectProperties(CDbPropertyList& list) override
    {
        list.Clear();
        list.Add("所有者", "bench");
        return DBRES_OK;
    }
    void GetObjectKindName(int, std::string& out) override { out = "テーブル"; }
    bool HasColumnLength() override { return true; }

    int m_objects;
    int m_column = 0;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char** argv)
{
    const int tables = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string state;
    const ServerStop serverStop{kServerScript, state};
    auto server = StartServerInNewFolder(state);
    if (server.empty())
        return 1;
    const std::vector<std::string> login = {"-h", server["host"], "-p", server["port"], "-U", server["user"]};
    const std::vector<std::string> env = {"PGPASSWORD=" + server["password"]};
    auto psql = [&](const std::string& sql) {
        std::vector<std::string> args = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"};
        args.insert(args.end(), login.begin(), login.end());
        args.insert(args.end(), {"-d", server["db_utf8"], "-c", sql});
        return RunChild(args, env, true).status == 0;
    };
    const std::string make =
        "DROP SCHEMA IF EXISTS bench_def CASCADE; CREATE SCHEMA bench_def; "
        "DO $$ BEGIN FOR i IN 1.." + std::to_string(tables) + " LOOP "
        "EXECUTE format('CREATE TABLE bench_def.t%s (id integer PRIMARY KEY, c1 varchar(20) NOT NULL, "
        "c2 integer DEFAULT 0, c3 numeric(10,2), c4 date, c5 text, c6 boolean, c7 varchar(40), "
        "c8 timestamp, c9 integer)', i); "
        "EXECUTE format('CREATE INDEX t%s_c1_c2 ON bench_def.t%s (c1, c2)', i, i); "
        "EXECUTE format('COMMENT ON TABLE bench_def.t%s IS %L', i, 'table ' || i); "
        "END LOOP; END $$";
    if (!psql(make)) {
        std::fprintf(stderr, "could not create the tables\n");
        return 1;
    }

    std::vector<std::string> dump = {"pg_dump", "--schema-only", "-n", "bench_def"};
    dump.insert(dump.end(), login.begin(), login.end());
    dump.insert(dump.end(), {"-d", server["db_utf8"]});
    const ChildRun pgDump = RunChild(dump, env, true);
    if (pgDump.status != 0) {
        std::fprintf(stderr, "pg_dump failed\n");
        return 1;
    }

    CPostgreSQLDriver driver;
    if (!ConnectDriver(driver, server))
        return 1;
    driver.SetSQL("SET search_path TO bench_def");
    driver.Execute();
    const std::string path = state + "/definitions.xlsx";
    const long basePeak = SelfPeakKb();
    auto start = Clock::now();
    CDefinitionOutputRun run(driver, OBJKIND_TABLE, path);
    // The save step's start splits the run into catalogue reads and saving.
    Clock::time_point saving = start;
    CDefinitionOutputRun::Progress progress;
    progress.step = [&saving](const std::string& step) {
        if (step == "ﾜｰｸﾌﾞｯｸを保存中です...")
            saving = Clock::now();
    };
    run.SetProgress(progress);
    if (run.Run() != CDefinitionOutputRun::Result::Saved) {
        std::fprintf(stderr, "the run failed: %s\n", run.Report().c_str());
        return 1;
    }
    const double runSeconds = Seconds(start);
    const double saveShare = Seconds(saving);
    const long runPeak = SelfPeakKb();

    // Cancel one second into a second run.
    CDefinitionOutputRun second(driver, OBJKIND_TABLE, path + ".2");
    std::atomic<bool> ended{false};
    Clock::time_point cancelled;
    std::thread worker([&] {
        second.Run();
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cancelled = Clock::now();
    second.Cancel();
    while (!ended.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cancelSeconds = Seconds(cancelled);
    worker.join();
    driver.Disconnect();

    // The writer alone.
    CMemoryCatalog memory(tables);
    start = Clock::now();
    CExcelDocumentWriter writer(memory);
    writer.StartExcel();
    writer.SetObjectKind(OBJKIND_TABLE);
    std::vector<std::string> names;
    for (int i = 1; i <= tables; ++i)
        names.push_back("t" + std::to_string(i));
    writer.WriteObjectList(names);
    for (const std::string& name : names) {
        writer.AddSheet();
        writer.SetObjectName(name.c_str());
        writer.WriteDefinition();
    }
    const double buildSeconds = Seconds(start);
    const auto saveStart = Clock::now();
    const bool saved = writer.SaveWorkbook((state + "/memory.xlsx").c_str());
    const double saveSeconds = Seconds(saveStart);

    RunChild({"bash", kServerScript, "stop", state}, {}, true);
    std::printf("tables                      %d (10 columns, 2 indexes each)\n", tables);
    std::printf("pg_dump --schema-only       %.2f s, peak %ld MB\n", pgDump.seconds, pgDump.peakKb / 1024);
    std::printf("definition run (whole kind) %.2f s (saving %.2f s), peak %ld MB (%ld MB before)\n", runSeconds,
                saveShare, runPeak / 1024, basePeak / 1024);
    std::printf("ratio run / pg_dump         %.2f (target <= 5)\n", runSeconds / pgDump.seconds);
    std::printf("cancel 1 s into a run       %.3f s to its end (target <= 0.5)\n", cancelSeconds);
    std::printf("writer alone, %d x 40 rows  build %.2f s + save %.2f s = %.2f s (target <= 2)%s\n", tables,
                buildSeconds, saveSeconds, buildSeconds + saveSeconds, saved ? "" : " SAVE FAILED");
    RunChild({"rm", "-rf", state}, {}, true);
    return saved ? 0 : 1;
}

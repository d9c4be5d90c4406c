// Reading the score list of 10,000 handed-in examinees from server.mdb, in the
// table's order and ranked, and writing it into the export workbook.
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/ui/Messages.h"
#include "server/scores/ScoreExport.h"
#include "server/scores/ScoreList.h"

namespace fs = std::filesystem;

namespace {

// A working folder with a server.mdb holding `count` examinees who handed in.
class Folder : public vm::bench::BenchFolder {
public:
    // Starts from a copy of the shipped server.mdb in the new folder, then adds the examinees.
    explicit Folder(int count) {
        fs::copy_file(fs::path(VELMORA_SHIPPED_DIR) / "server.mdb", Dir() / "server.mdb");
        Fill(count);
    }

private:
    // All rows go in one transaction, and any failed step throws with the connection's last error.
    static void Fill(int count) {
        // A fixed seed gives the same scores and times on every run, so the ranked and table-order
        // timings read identical data.
        std::mt19937 random(20240601);
        // Scores are drawn as tenths from 0 to 1000, that is, 0.0 to 100.0.
        std::uniform_int_distribution<int> tenths(0, 1000);
        std::uniform_int_distribution<int> seconds(600, 5400);
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        if (!db.BeginTransaction()) throw std::runtime_error(db.LastError());
        for (int i = 1; i <= count; ++i) {
            const int t = tenths(random);
            // Whole scores drop the decimal: t=855 gives "85.5" and t=850 gives "85".
            const std::string score = t % 10 ? std::to_string(t / 10) + "." + std::to_string(t % 10)
                                             : std::to_string(t / 10);
            const int s = seconds(random);
            char used[16];
            // The time used is written as hours:minutes:seconds. For example, s=5400 gives
            // "01:30:00" and s=600 gives "00:10:00".
            std::snprintf(used, sizeof used, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
            const std::string seat = std::to_string(i);
            if (!db.ExecuteStatement(
                    "insert into examinee(编号,姓名,姓别,单位,部门,座位号,得分,用时,状态,交卷时间) "
                    "values(?,?,?,?,?,?,?,?,?,?)",
                    vm::kServerDb,
                    {static_cast<long long>(i), "考生" + seat, std::string(i % 2 ? "男" : "女"),
                     std::string("第一中学"), std::string("教务处"), seat, score, std::string(used),
                     std::string(vm::kStatusDone), std::string("2024-06-01 10:30:00")})) {
                throw std::runtime_error(db.LastError());
            }
        }
        if (!db.CommitTransaction()) throw std::runtime_error(db.LastError());
        db.CloseConnection();
    }
};

// The shared body of both list benchmarks. A failed read, or a list whose size is not the inserted
// count, ends the run as an error. One item is one examinee row.
void LoadList(benchmark::State& state, vm::scores::ScoreOrder order) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = vm::scores::LoadScoreList(order);
        if (!list || list->size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the list could not be read");
            break;
        }
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScoreListRanked(benchmark::State& state) { LoadList(state, vm::scores::ScoreOrder::Ranked); }
void BM_ScoreListTableOrder(benchmark::State& state) { LoadList(state, vm::scores::ScoreOrder::Table); }

void BM_ExportWorkbook(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    // The ranked list is read once before the loop, so only the workbook writing is timed. Each
    // iteration writes to the same path inside the working folder.
    const auto list = vm::scores::LoadScoreList(vm::scores::ScoreOrder::Ranked);
    if (!list) {
        state.SkipWithError("the list could not be read");
        return;
    }
    for (auto _ : state) {
        // Any result other than Written ends the run as an error.
        if (vm::scores::ExportScores(*list, "期末考试", folder.Dir() / "scores.xlsx") !=
            vm::scores::ExportResult::Written) {
            state.SkipWithError("the workbook could not be written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// All three benchmarks run with 10,000 examinees and report in milliseconds.
BENCHMARK(BM_ScoreListRanked)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoreListTableOrder)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWorkbook)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

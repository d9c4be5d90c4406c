// The question import on a generated bank of 10,000 rows, next to FreeXL's own
// read of the same workbook (what reading alone costs).
//
//   build/bin/import_bench [--benchmark_repetitions=5]
//   VELMORA_BENCH_WORKBOOK=DIR/questions.xls build/bin/import_bench
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <freexl.h>

#include "bench/BenchFolder.h"
#include "common/ui/Messages.h"
#include "server/admin/Imports.h"
#include "server/admin/Workbook.h"

namespace fs = std::filesystem;

namespace {

// The workbook: VELMORA_BENCH_WORKBOOK from the environment when set (for
// example the questions.xls of `bench/make_exam_data.py workbooks DIR`), else
// the one written at build time. Absolute, since each import runs elsewhere.
const fs::path kWorkbook = [] {
    const char* chosen = std::getenv("VELMORA_BENCH_WORKBOOK");
    return fs::absolute(chosen && *chosen ? fs::path(chosen) : fs::path(VELMORA_BENCH_WORKBOOK));
}();
const fs::path kShipped = VELMORA_SHIPPED_DIR;

// A working folder of its own with a fresh server.mdb and default settings.
class Folder : public vm::bench::BenchFolder {
public:
    void FreshDatabase() const {
        fs::copy_file(kShipped / "server.mdb", Dir() / "server.mdb",
                      fs::copy_options::overwrite_existing);
    }
};

// FreeXL alone: open the workbook, select Sheet1 and fetch every cell.
void BM_FreeXlReadOnly(benchmark::State& state) {
    long cells = 0;
    for (auto _ : state) {
        const void* handle = nullptr;
        if (freexl_open(kWorkbook.c_str(), &handle) != FREEXL_OK) {
            state.SkipWithError("freexl_open failed");
            break;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_select_active_worksheet(handle, 0);
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                freexl_get_cell_value(handle, r, c, &value);
                benchmark::DoNotOptimize(value);
                ++cells;
            }
        freexl_close(handle);
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FreeXlReadOnly)->Unit(benchmark::kMillisecond);

// The import's reading step: FreeXL plus the cells as texts (General numbers).
void BM_ReadWorksheet(benchmark::State& state) {
    for (auto _ : state) {
        vm::SheetTable table;
        std::string reason;
        if (!vm::ReadWorksheet(kWorkbook, "Sheet1", table, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ReadWorksheet)->Unit(benchmark::kMillisecond);

// The whole import into an empty bank: read, check, append 10,000 rows in one
// transaction, remove duplicates, renumber, commit.
void BM_ImportIntoEmptyBank(benchmark::State& state) {
    Folder folder;
    vm::RecordingSink sink;
    vm::ScopedMessageSink scope(&sink);
    for (auto _ : state) {
        state.PauseTiming();
        folder.FreshDatabase();
        state.ResumeTiming();
        const auto outcome = vm::ImportQuestions(kWorkbook);
        if (!outcome.imported) {
            state.SkipWithError(outcome.message.text.c_str());
            break;
        }
    }
    state.counters["rows"] = 10000;
}
BENCHMARK(BM_ImportIntoEmptyBank)->Unit(benchmark::kMillisecond);

// The same workbook again on a bank that holds it: 20,000 rows grouped, the
// 10,000 new copies deleted, 10,000 renumbered.
void BM_ImportSameWorkbookAgain(benchmark::State& state) {
    Folder folder;
    vm::RecordingSink sink;
    vm::ScopedMessageSink scope(&sink);
    for (auto _ : state) {
        state.PauseTiming();
        folder.FreshDatabase();
        vm::ImportQuestions(kWorkbook);
        state.ResumeTiming();
        const auto outcome = vm::ImportQuestions(kWorkbook);
        if (!outcome.imported || outcome.deleted != outcome.rows) {
            state.SkipWithError("second import did not delete every row");
            break;
        }
    }
}
BENCHMARK(BM_ImportSameWorkbookAgain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Random paper assembly alone: papers of 100 questions (60 single choice, 20
// true/false, 20 multiple choice) drawn from a bank of 10,000 questions, as
// the exam service makes one for every login confirmation of a "随机卷" exam.
//
//   build/bin/paper_bench [--benchmark_repetitions=5]
//
// The bank and 10,000 examinees are written by bench/make_exam_data.py into a
// fresh server.mdb (made like `velmora-cli init`) in a private folder. The
// figure is papers per second (items_per_second) of one thread; BM_RandomPaper
// /threads:2 draws on both cores at once; BM_PaperThroughInterim stages the
// same draw through `interim`, for comparison.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "common/db/CADOConn.h"
#include "common/db/ConnectionReuse.h"
#include "common/db/DatabaseFile.h"
#include "server/service/PaperAssembly.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = VELMORA_SOURCE_DIR;

// One folder for the whole run: a server.mdb with the generated data.
class Bank : public vm::bench::BenchFolder {
public:
    Bank() {
        if (!vm::CreateShippedDatabases(Dir().string())) throw std::runtime_error("init failed");
        const std::string fill = "/usr/bin/python3 '" + (kSource / "bench/make_exam_data.py").string() +
                                 "' db server.mdb --questions 10000 --examinees 10000";
        if (std::system(fill.c_str()) != 0) throw std::runtime_error("make_exam_data.py failed");
    }
};

Bank& TheBank() {
    static Bank bank;
    return bank;
}

// The service's paper assembly, opened the way the service opens it.
struct Service {
    vm::KeepConnections keep{"server.mdb"};
    std::unique_ptr<vm::PaperAssembly> papers;
    Service() {
        TheBank();
        vm::PrepareInterim("server.mdb");
        papers = std::make_unique<vm::PaperAssembly>("server.mdb", vm::QuestionCounts{60, 20, 20},
                                                     vm::PaperType::Random);
    }
};

Service& TheService() {
    static Service service;
    return service;
}

void BM_RandomPaper(benchmark::State& state) {
    auto& papers = *TheService().papers;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto paper = papers.PaperForConnection(nullptr);
        if (!paper) {
            state.SkipWithError(paper.error().c_str());
            break;
        }
        bytes = (*paper)->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paper_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_RandomPaper)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RandomPaper)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(2);

// The same draw staged through `interim` (insert, read back, delete, commit
// under the paper lock): how papers A and B are made once per exam, and how
// every random paper was made before the snapshot.
void BM_PaperThroughInterim(benchmark::State& state) {
    TheService();
    vm::PaperAssembly papers("server.mdb", vm::QuestionCounts{60, 20, 20}, vm::PaperType::Unified);
    for (auto _ : state) {
        auto paper = papers.Assemble();
        if (!paper) {
            state.SkipWithError(paper.error().c_str());
            break;
        }
        benchmark::DoNotOptimize((*paper)->size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaperThroughInterim)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

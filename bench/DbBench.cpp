// Cost of the database work every request of the system does: open the file
// (with the password check), run a query or a statement, close.
//
// Arguments: the number of examinees in the table (60: a room; 10000: the
// exam-day benchmarks) and whether another connection to the file stays open
// meanwhile (1), as the exam service keeps one while it is open: the last
// connection to close checkpoints and removes the write-ahead log, the next
// open makes it again; or (2) whether closed connections are kept for reuse
// (vm::KeepConnections, as the exam service does while it is open).
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "common/db/CADOConn.h"
#include "common/db/ConnectionReuse.h"
#include "common/db/DatabaseFile.h"
#include "common/db/Tables.h"
#include "common/settings/Settings.h"
#include "server/service/ExamineeTable.h"

namespace fs = std::filesystem;

namespace {

// A private folder with fresh database files and default settings.
struct Folder : vm::bench::BenchFolder {
    std::unique_ptr<vm::CADOConn> keeper;
    std::unique_ptr<vm::KeepConnections> reuse;
    explicit Folder(const benchmark::State& state) {
        vm::CreateShippedDatabases(Dir().string());
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.BeginTransaction();
        for (int i = 1; i <= state.range(0); ++i) {
            db.ExecuteStatement("insert into examinee(编号,姓名,座位号) values(?,?,?)", vm::kServerDb,
                                {static_cast<long long>(i), "examinee " + std::to_string(i),
                                 std::to_string(i)});
        }
        db.CommitTransaction();
        db.CloseConnection();
        if (state.range(1) == 2) reuse = std::make_unique<vm::KeepConnections>(vm::kServerDb);
        if (state.range(1) == 1) {
            keeper = std::make_unique<vm::CADOConn>();
            keeper->OpenConnection(vm::kServerDb);
        }
    }
    ~Folder() {
        keeper.reset();  // before the guard of the kept connections
        reuse.reset();
    }
};

void BM_OpenClose(benchmark::State& state) {
    Folder folder(state);
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.CloseConnection();
    }
}
BENCHMARK(BM_OpenClose)->ArgsProduct({{60, 10000}, {0, 1, 2}});

// The login check: open, find the examinee by seat and name, close.
void BM_LoginLookup(benchmark::State& state) {
    Folder folder(state);
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        auto rs = db.QueryRows("select * from examinee where 座位号=? and 姓名=?", vm::kServerDb,
                               {std::to_string(state.range(0) / 2), "examinee " + std::to_string(state.range(0) / 2)});
        benchmark::DoNotOptimize(rs->RecordCount());
        db.CloseConnection();
    }
}
BENCHMARK(BM_LoginLookup)->ArgsProduct({{60, 10000}, {0, 1, 2}});

// The login check of the running exam service: the names in memory, after
// asking SQLite whether another connection has changed the file.
void BM_LoginFromMemory(benchmark::State& state) {
    Folder folder(state);
    vm::ExamineeTable table(vm::kServerDb);
    const std::string seat = std::to_string(state.range(0) / 2);
    const std::string name = "examinee " + seat;
    for (auto _ : state) benchmark::DoNotOptimize(table.FindLogin(name, seat));
}
BENCHMARK(BM_LoginFromMemory)->ArgsProduct({{60, 10000}, {0, 1, 2}});

// The hand-in: open, write the result of one examinee, close.
void BM_HandInUpdate(benchmark::State& state) {
    Folder folder(state);
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.ExecuteStatement("update examinee set 得分=?,用时=?,状态=? where 座位号=?", vm::kServerDb,
                            {std::string("85.5"), std::string("00:30:34"),
                             std::string(vm::kStatusDone), std::to_string(state.range(0) / 2)});
        db.CloseConnection();
    }
}
BENCHMARK(BM_HandInUpdate)->ArgsProduct({{60, 10000}, {0, 1, 2}});

// Reading the whole list of examinees (service window, score list).
void BM_SelectAllExaminees(benchmark::State& state) {
    Folder folder(state);
    vm::CADOConn db;
    db.OpenConnection(vm::kServerDb);
    for (auto _ : state) {
        auto rs = db.QueryRows(vm::kSqlSelectExaminees, vm::kServerDb);
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    db.CloseConnection();
}
BENCHMARK(BM_SelectAllExaminees)->Args({60, 0})->Args({10000, 0});

}  // namespace

BENCHMARK_MAIN();

// Cost of the database work every request of the system does: open the file
// (with the password check), run a query or a statement, close.
#include <filesystem>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/settings/Settings.h"

namespace fs = std::filesystem;

namespace {

// A private folder with fresh database files and default settings.
struct Folder {
    fs::path dir;
    fs::path previous = fs::current_path();
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        fs::current_path(dir);
        vm::CreateShippedDatabases(dir.string());
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        for (int i = 1; i <= 60; ++i) {
            db.ExecuteStatement("insert into examinee(编号,姓名,座位号) values(?,?,?)", vm::kServerDb,
                                {static_cast<long long>(i), "examinee " + std::to_string(i),
                                 std::to_string(i)});
        }
        db.CloseConnection();
    }
    ~Folder() {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
};

void BM_OpenClose(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.CloseConnection();
    }
}
BENCHMARK(BM_OpenClose);

// The login check: open, find the examinee by seat and name, close.
void BM_LoginLookup(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        auto rs = db.QueryRows("select * from examinee where 座位号=? and 姓名=?", vm::kServerDb,
                               {std::string("30"), std::string("examinee 30")});
        benchmark::DoNotOptimize(rs->RecordCount());
        db.CloseConnection();
    }
}
BENCHMARK(BM_LoginLookup);

// The hand-in: open, write the result of one examinee, close.
void BM_HandInUpdate(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.ExecuteStatement("update examinee set 得分=?,用时=?,状态=? where 座位号=?", vm::kServerDb,
                            {std::string("85.5"), std::string("00:30:34"),
                             std::string(vm::kStatusDone), std::string("30")});
        db.CloseConnection();
    }
}
BENCHMARK(BM_HandInUpdate);

// Reading the whole list of 60 examinees (service window, score list).
void BM_SelectAllExaminees(benchmark::State& state) {
    Folder folder;
    vm::CADOConn db;
    db.OpenConnection(vm::kServerDb);
    for (auto _ : state) {
        auto rs = db.QueryRows(vm::kSqlSelectExaminees, vm::kServerDb);
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    db.CloseConnection();
}
BENCHMARK(BM_SelectAllExaminees);

}  // namespace

BENCHMARK_MAIN();

// The administrator's windows at the size of a large exam, on Qt's offscreen
// platform: the score window opened and drawn with 10,000 handed-in
// examinees, re-ranked, and the count check of a count box against a bank of
// 10,000 questions (one database query per keystroke).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "common/settings/Settings.h"
#include "common/ui/Messages.h"
#include "server/admin/AdminActions.h"
#include "server/admin/gui/CVelmoraDlg.h"
#include "server/scores/gui/CAchievement.h"

namespace fs = std::filesystem;

namespace {

// A working folder with the shipped server.mdb; settings of its own.
class Folder : public vm::bench::BenchFolder {
public:
    // Copies the shipped server.mdb into the new, empty working folder, so every benchmark starts
    // from the same database file and none of them touches the shipped copy.
    Folder() { fs::copy_file(fs::path(VELMORA_SHIPPED_DIR) / "server.mdb", Dir() / "server.mdb"); }

    // Runs `sql` once for each i from 1 to count, with the values that row(i) returns. All rows
    // share one transaction and one commit, and any failed step throws with the connection's last
    // error.
    template <typename Row>
    static void Insert(int count, const std::string& sql, Row row) {
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        if (!db.BeginTransaction()) throw std::runtime_error(db.LastError());
        for (int i = 1; i <= count; ++i) {
            if (!db.ExecuteStatement(sql, vm::kServerDb, row(i))) throw std::runtime_error(db.LastError());
        }
        if (!db.CommitTransaction()) throw std::runtime_error(db.LastError());
        db.CloseConnection();
    }
};

// Adds `count` examinees in the done state. The seat is the number written as text, and the name
// is "考生" followed by that seat.
void AddHandedIn(int count) {
    Folder::Insert(count,
                   "insert into examinee(编号,姓名,姓别,单位,部门,座位号,得分,用时,状态,交卷时间) "
                   "values(?,?,?,?,?,?,?,?,?,?)",
                   [](int i) {
                       char used[16];
                       // The time used runs from 600 to 5399 seconds. For example, i=1 gives 600 +
                       // 7919 % 4800 = 3719 seconds, written as "01:01:59".
                       const int s = 600 + (i * 7919) % 4800;
                       std::snprintf(used, sizeof used, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
                       const std::string seat = std::to_string(i);
                       // The score is (i*37) % 101 written as text, so it lies between 0 and 100.
                       // For example, i=3 gives "10".
                       return std::vector<vm::DbValue>{static_cast<long long>(i), "考生" + seat,
                                                       std::string(i % 2 ? "男" : "女"), std::string("第一中学"),
                                                       std::string("教务处"), seat,
                                                       std::to_string((i * 37) % 101), std::string(used),
                                                       std::string(vm::kStatusDone),
                                                       std::string("2024-06-01 10:30:00")};
                   });
}

void AddBank(int count) {
    // The lambda captures the array by reference, which holds because it runs only inside the
    // Insert call. Question types cycle with i % 3, so i=1 is true/false and i=3 is single choice.
    const char* types[] = {vm::kTypeSingle, vm::kTypeTrueFalse, vm::kTypeMultiple};
    Folder::Insert(count, "insert into question(编号,题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?,?)",
                   [&types](int i) {
                       return std::vector<vm::DbValue>{static_cast<long long>(i), std::string(types[i % 3]),
                                                       "第" + std::to_string(i) + "题的题干", std::string("A"),
                                                       std::string("甲"), std::string("乙"), std::string("丙"),
                                                       std::string("丁"), std::string("2")};
                   });
}

// Opening the window: the unranked list and the name read, the list laid out
// and drawn once.
void BM_ScoreWindowOpen(benchmark::State& state) {
    // Each benchmark gets its own folder and its own data, built before timing starts.
    Folder folder;
    AddHandedIn(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new window each iteration puts construction, the unranked read and the first layout
        // and draw inside the timing. processEvents runs the events that show() queued.
        vm::CAchievement dlg(vm::gui::DesktopHooks{});
        dlg.show();
        QApplication::processEvents();
        // A list whose row count differs from the inserted count ends the run as an error rather
        // than timing a half-empty window.
        if (dlg.Model().rowCount() != state.range(0)) {
            state.SkipWithError("the list was not filled");
            break;
        }
    }
    // One item is one examinee row, so items_per_second reads as rows shown per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// "按排名" on an open window: the ranked list read and drawn.
void BM_ScoreWindowRank(benchmark::State& state) {
    Folder folder;
    AddHandedIn(static_cast<int>(state.range(0)));
    // The window is opened once outside the loop, so each iteration times only the ranking click
    // and the redraw it causes.
    vm::CAchievement dlg(vm::gui::DesktopHooks{});
    dlg.show();
    QApplication::processEvents();
    auto* ranked = vm::gui::FindControl<QPushButton>(&dlg, vm::CAchievement::IDC_RANKED);
    for (auto _ : state) {
        ranked->click();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One keystroke in a count box: the window's whole handler with its query.
void BM_CountCheckKeystroke(benchmark::State& state) {
    Folder folder;
    AddBank(static_cast<int>(state.range(0)));
    // The dialog logs in with the default administrator name and password before the count box is
    // looked up and typed into.
    vm::CVelmoraDlg dlg(vm::gui::DesktopHooks{});
    dlg.show();
    vm::gui::FindControl<QLineEdit>(&dlg, vm::CVelmoraDlg::IDC_USER)->setText(vm::kDefaultAdminUserName);
    vm::gui::FindControl<QLineEdit>(&dlg, vm::CVelmoraDlg::IDC_PASSWORD)->setText(vm::kDefaultAdminPassword);
    dlg.OnLogin();
    auto* box = vm::gui::FindControl<QLineEdit>(&dlg, vm::CVelmoraDlg::IDC_SINGLE_COUNT);
    // The text cycles through "10" to "59": k=0 gives "10", k=49 gives "59", k=50 gives "10"
    // again. Two consecutive values never match.
    int k = 0;
    for (auto _ : state) {
        box->setText(QString::number(10 + (k++ % 50)));
        // A box found empty after setText is reported as a refused count and ends the run.
        if (box->text().isEmpty()) {
            state.SkipWithError("the count was refused");
            break;
        }
    }
}

// Each benchmark runs once with 10,000 rows and reports in milliseconds.
BENCHMARK(BM_ScoreWindowOpen)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoreWindowRank)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCheckKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument, 0, keeps any platform already chosen in the environment. The variable
    // must be set before QApplication is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    vm::RecordingSink quiet;  // a refusal would show up as a skipped run
    // The sink is installed before any benchmark runs and cleared at the end of main, before
    // `quiet` goes out of scope.
    vm::SetMessageSink(&quiet);
    // This follows QApplication, which gets argc and argv first. The benchmark library then reads
    // its own flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vm::SetMessageSink(nullptr);
    return 0;
}

// How quickly the examinee's windows answer, against the real exam service on
// loopback with a paper of 190 questions (100 single choice, 40 true/false,
// 50 multiple choice), on Qt's offscreen platform:
//
//   LoginToExamWindowReady  "登录" pressed -> the exam window shown and painted:
//                           the login conversation, the paper stored in
//                           client.mdb, the 190-cell grid and the controls.
//   NextQuestion            "下一题" pressed with an answer chosen -> the next
//                           question shown and painted: the answer saved, the
//                           question read, the grid marks updated.
//
// Each login uses its own seat, so the service never sees a seat twice.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "client/gui/CClientDlg.h"
#include "client/gui/CExam.h"
#include "common/db/CADOConn.h"
#include "common/db/DatabaseFile.h"
#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "common/ui/Messages.h"
#include "server/service/ExamService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExaminees = 2000;

// A private folder with fresh database files, a bank of 300 questions, the
// examinees, and the exam service open on a free port.
struct ServiceFolder : vm::bench::BenchFolder {
    std::unique_ptr<vm::ExamService> service;
    vm::RecordingSink messages;
    std::unique_ptr<vm::ScopedMessageSink> scope;

    ServiceFolder() {
        scope = std::make_unique<vm::ScopedMessageSink>(&messages);
        vm::CreateShippedDatabases(Dir().string());
        vm::CADOConn db;
        db.OpenConnection(vm::kServerDb);
        db.BeginTransaction();
        const char* types[] = {vm::kTypeSingle, vm::kTypeTrueFalse, vm::kTypeMultiple};
        for (int i = 0; i < 300; ++i) {
            const char* type = types[i % 3];
            const bool multiple = i % 3 == 2;
            db.ExecuteStatement("insert into question(题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?)",
                                vm::kServerDb,
                                {type, "第" + std::to_string(i) + "题：下列说法中哪一项是正确的？请仔细阅读后作答。",
                                 multiple ? "AC" : "A", "选项甲的内容", "选项乙的内容", "选项丙的内容",
                                 "选项丁的内容", "2"});
        }
        for (int i = 1; i <= kExaminees; ++i) {
            db.ExecuteStatement("insert into examinee(编号,姓名,座位号) values(?,?,?)", vm::kServerDb,
                                {static_cast<long long>(i), "考生" + std::to_string(i), std::to_string(i)});
        }
        db.CommitTransaction();
        db.CloseConnection();
        service = std::make_unique<vm::ExamService>();
        if (!service->Open({"100", "40", "50", "期末考试", "60", "统一卷"}) || !service->Start(0)) service.reset();
    }
    ~ServiceFolder() {
        if (service) service->Stop();
        service.reset();
        scope.reset();
    }
    vm::ExamOptions Options() const {
        vm::ExamOptions options;
        options.connection.port = service->Port();
        options.keyboardLock = [] { return std::shared_ptr<void>(); };  // no display to grab keys on
        return options;
    }
};

int g_nextSeat = 1;

void LoginToExamWindowReady(benchmark::State& state) {
    ServiceFolder folder;
    if (!folder.service) {
        state.SkipWithError("the exam service did not start");
        return;
    }
    for (auto _ : state) {
        if (g_nextSeat > kExaminees) {
            state.SkipWithError("out of examinees");
            break;
        }
        const std::string seat = std::to_string(g_nextSeat++);
        vm::CClientDlg login;
        login.show();
        vm::gui::FindControl<QLineEdit>(&login, vm::CClientDlg::IDC_IP)->setText("127.0.0.1");
        vm::gui::FindControl<QLineEdit>(&login, vm::CClientDlg::IDC_NAME)->setText(QString::fromStdString("考生" + seat));
        vm::gui::FindControl<QLineEdit>(&login, vm::CClientDlg::IDC_SEAT)->setText(QString::fromStdString(seat));
        QApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        login.OnLogin();
        vm::CExam exam(login.Request(), folder.Options());
        const bool ok = exam.Initialise();
        exam.show();
        exam.repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!ok || vm::gui::FindControl(&exam, 1101 + 189) == nullptr) {
            state.SkipWithError("the exam window did not open with 190 questions");
            break;
        }
        exam.OnReturn();  // answering ended: the seat is free again
    }
}
BENCHMARK(LoginToExamWindowReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void NextQuestion(benchmark::State& state) {
    ServiceFolder folder;
    if (!folder.service) {
        state.SkipWithError("the exam service did not start");
        return;
    }
    const std::string seat = std::to_string(g_nextSeat++);
    vm::CExam exam(vm::LoginRequest{0x7F000001, "考生" + seat, seat}, folder.Options());
    if (!exam.Initialise()) {
        state.SkipWithError("login failed");
        return;
    }
    exam.show();
    exam.OnStart();
    QApplication::processEvents();
    for (auto _ : state) {
        if (exam.ShownQuestion() == 190) {
            exam.OnCellClicked(1);  // back to the start, outside the measured step
            QApplication::processEvents();
        }
        // An answer chosen for the shown question: the first option of its kind.
        const int n = exam.ShownQuestion();
        const int option = n <= 100 ? vm::CExam::IDC_SINGLE_A : n <= 140 ? vm::CExam::IDC_TRUE
                                                                          : vm::CExam::IDC_MULTIPLE_A;
        vm::gui::FindControl<QAbstractButton>(&exam, option)->click();
        const auto start = std::chrono::steady_clock::now();
        exam.OnNext();
        QApplication::processEvents();  // the changed controls painted
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (exam.ShownQuestion() != n + 1) {
            state.SkipWithError("the next question was not shown");
            break;
        }
    }
    exam.OnExit();
}
BENCHMARK(NextQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The exam service window under load: run in a folder whose server.mdb holds
// the exam data, it opens CServerDlg, presses its start button, prints
// "listening on PORT" and runs until SIGTERM or SIGINT while exam-load plays
// the examinees. Then it writes one JSON object:
//
//   open_ms         constructing the window: status table, interim, papers, list model
//   fill_ms         from the start of the construction to the list shown on screen
//   stall_*         gaps between the ticks of a 5 ms probe timer on the window's
//                   thread while the service ran: how long the window could not
//                   react (max, p99, median, count over 50 / 100 ms)
//   busy_*          the CPU time the window's thread itself used within each of
//                   those gaps (max, p99), and within the longest gap: on a shared
//                   machine a long gap with little CPU is the scheduler's, not the
//                   window's work
//   rows, rows_matching_service, statuses   the list at the end against the
//                   service's status table, and how many rows show each status
//   last_done_unix_ms   when the list showed the last "已考试"
//
// and, with --rows, the list's seat, status, score and time used per row
// (tab-separated) for a check against server.mdb.
//
//   service_window_bench --single 30 --judge 10 --multi 10 --minutes 60
//                        --paper-type 随机卷 --port 0 --json out.json [--rows rows.tsv]
#include <signal.h>
#include <time.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "common/gui/QtMessageSink.h"
#include "server/service/gui/CServerDlg.h"
#include "server/service/gui/ExamineeListModel.h"

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Nearest rank of a sorted list.
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(q * sorted.size()));
    return sorted[std::min(sorted.size() - 1, rank ? rank - 1 : 0)];
}

long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    int single = 30, judge = 10, multi = 10, minutes = 60, port = 0;
    std::string paperType = "随机卷", name = "基准考试", jsonPath, rowsPath;
    CLI::App app{"The exam service window under load (see the source for the figures)."};
    app.add_option("--single", single);
    app.add_option("--judge", judge);
    app.add_option("--multi", multi);
    app.add_option("--minutes", minutes);
    app.add_option("--paper-type", paperType);
    app.add_option("--name", name);
    app.add_option("--port", port)->check(CLI::Range(0, 65535));
    app.add_option("--json", jsonPath, "write the figures here")->required();
    app.add_option("--rows", rowsPath, "write the list's rows here");
    CLI11_PARSE(app, argc, argv);

    QApplication qapp(argc, argv);
    vm::SetProgramName("Velmora");
    vm::gui::QtMessageSink sink;
    vm::SetMessageSink(&sink);
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);

    auto text = [](int n) { return n > 0 ? std::to_string(n) : std::string(); };
    const vm::ExamSettings settings{text(single), text(judge), text(multi), name, std::to_string(minutes),
                                    paperType};
    QElapsedTimer clock;
    clock.start();
    vm::CServerDlg window(settings, static_cast<std::uint16_t>(port));
    const double openMs = clock.nsecsElapsed() / 1e6;
    if (!window.Opened()) return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 30000)) return 1;
    QApplication::processEvents();
    const double fillMs = clock.nsecsElapsed() / 1e6;

    auto* start = vm::gui::FindControl<QPushButton>(&window, vm::CServerDlg::kIdStart);
    start->click();
    if (!window.Service().IsRunning()) return 1;
    std::cout << "listening on " << window.Service().Port() << std::endl;

    // The list's "已考试" count, followed as the batches arrive.
    auto* model = window.ListModel();
    long long lastDoneUnixMs = 0;
    int shownDone = 0;
    QObject::connect(model, &vm::gui::ExamineeListModel::RowsChanged, [&] {
        int done = 0;
        for (int r = 0; r < model->rowCount(); ++r) done += model->Row(r).status == vm::kStatusDone;
        if (done > shownDone) lastDoneUnixMs = UnixMs();
        shownDone = done;
    });

    // The probe: a tick every 5 ms; a longer gap is a stall of the window.
    std::vector<double> gaps, busy;
    gaps.reserve(1 << 20);
    busy.reserve(1 << 20);
    double longestGap = 0, busyInLongest = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = ThreadCpuMs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        sinceTick.restart();
        const double cpu = ThreadCpuMs();
        gaps.push_back(gap);
        busy.push_back(cpu - cpuAtTick);
        if (gap > longestGap) {
            longestGap = gap;
            busyInLongest = cpu - cpuAtTick;
        }
        cpuAtTick = cpu;
        // exit(), not quit(): quit() would ask the window to close, and it asks first.
        if (stopRequested) QApplication::exit(0);
    });
    probe.start(5);
    QApplication::exec();
    probe.stop();

    // Whatever is still queued, then the list against the service's table.
    model->Drain();
    const auto serviceRows = window.Service().Rows();
    int matching = 0;
    std::map<std::string, int> statuses;
    std::ofstream rows;
    if (!rowsPath.empty()) rows.open(rowsPath);
    for (int r = 0; r < model->rowCount(); ++r) {
        const vm::StatusRow& row = model->Row(r);
        matching += r < static_cast<int>(serviceRows.size()) && serviceRows[r] == row;
        ++statuses[row.status];
        if (rows) rows << row.seat << '\t' << row.status << '\t' << row.score << '\t' << row.timeUsed << '\n';
    }
    window.done(QDialog::Rejected);  // the service stops

    std::sort(gaps.begin(), gaps.end());
    std::sort(busy.begin(), busy.end());
    auto at = [&](double q) { return Quantile(gaps, q); };
    const auto over = [&](double ms) {
        return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; });
    };
    std::ofstream json(jsonPath);
    json << "{\"open_ms\": " << openMs << ", \"fill_ms\": " << fillMs << ", \"ticks\": " << gaps.size()
         << ", \"stall_max_ms\": " << (gaps.empty() ? 0.0 : gaps.back()) << ", \"stall_p99_ms\": " << at(0.99)
         << ", \"stall_median_ms\": " << at(0.5) << ", \"stalls_over_50ms\": " << over(50)
         << ", \"stalls_over_100ms\": " << over(100) << ", \"busy_max_ms\": " << (busy.empty() ? 0.0 : busy.back())
         << ", \"busy_p99_ms\": " << Quantile(busy, 0.99) << ", \"busy_in_longest_stall_ms\": " << busyInLongest
         << ", \"rows\": " << model->rowCount()
         << ", \"rows_matching_service\": " << matching << ", \"last_done_unix_ms\": " << lastDoneUnixMs
         << ", \"statuses\": {";
    bool first = true;
    for (const auto& [status, n] : statuses) {
        json << (first ? "" : ", ") << JsonText(status.empty() ? "(empty)" : status) << ": " << n;
        first = false;
    }
    json << "}}\n";
    return 0;
}

// velmora-cli serve: runs the exam service in the working folder until
// interrupted, printing one tab-separated line per status change.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#include "common/db/Tables.h"
#include "common/ui/Messages.h"
#include "server/service/ExamService.h"
#include "server/service/ServiceEntry.h"
#include "server/service/ServiceTiming.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// The seventh field of a hand-in's line when its result is not in server.mdb
// (the notice on stderr says what to write down).
constexpr const char* kNotStoredMark = "未存入server.mdb";

struct ServeOptions {
    int single = 0;
    int trueFalse = 0;
    int multiple = 0;
    int minutes = 0;
    std::string paperType;
    std::string name;
    int port = 5561;
};

// SIGINT and SIGTERM are taken by the main thread alone: blocked here, before
// any worker thread exists, so every thread inherits the mask.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

int Serve(const ServeOptions& o) {
    // The count check of each count box, as the administration window makes it.
    const std::pair<const char*, int> counts[] = {
        {kTypeSingle, o.single}, {kTypeTrueFalse, o.trueFalse}, {kTypeMultiple, o.multiple}};
    for (const auto& [word, n] : counts) {
        if (!CheckQuestionCount(word, n)) return 2;
    }
    auto text = [](int n) { return n > 0 ? std::to_string(n) : std::string(); };
    const ExamSettings settings{text(o.single), text(o.trueFalse), text(o.multiple),
                                o.name,         std::to_string(o.minutes), o.paperType};
    if (!CheckServiceEntry(settings).ok) return 2;

    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex outputMutex;
    ExamService service;
    // The lines of one run of status events are written out together, at
    // the end of the run: one write instead of one per line.
    std::string lines;  // touched by the one delivering thread only
    service.SetStatusListener(
        [&](const StatusEvent& e) {
            lines += std::to_string(e.row + 1);
            for (const std::string* field : {&e.values.seat, &e.values.name, &e.values.status,
                                             &e.values.score, &e.values.timeUsed}) {
                lines += '\t';
                lines += *field;
            }
            // A hand-in that could not be written is never shown like a stored one.
            if (e.code == kConnHandedIn && !e.stored) {
                lines += '\t';
                lines += kNotStoredMark;
            }
            lines += '\n';
        },
        [&] {
            std::lock_guard lock(outputMutex);
            std::cout.write(lines.data(), static_cast<std::streamsize>(lines.size()));
            std::cout.flush();
            lines.clear();
        });
    service.SetNoticeListener([&](const std::string& notice) {
        std::lock_guard lock(outputMutex);
        std::cerr << notice << std::endl;
    });
    if (!service.Open(settings)) return 1;
    if (!service.Start(static_cast<std::uint16_t>(o.port))) return 1;
    {
        std::lock_guard lock(outputMutex);
        std::cout << "listening on " << service.Port() << std::endl;
    }
    for (;;) {
        const timespec minute{60, 0};
        const int signal = sigtimedwait(&signals, nullptr, &minute);
        if (signal == SIGINT || signal == SIGTERM) break;
        if (signal < 0 && errno == EAGAIN) service.CheckHeartbeats();
    }
    service.Stop();
    service.RemoveInterim();
    // Builds that count where the time goes say it at the end.
    if (const std::string timing = timing::Report(); !timing.empty())
        std::cerr << "service timing: " << timing << std::endl;
    return 0;
}

CommandRegistrar registrar(40, [](CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    auto* serve = app.add_subcommand(
        "serve",
        "Runs the exam service on server.mdb in the current folder until SIGINT or SIGTERM: "
        "prints \"listening on PORT\", then one tab-separated line per status change "
        "(row, seat number, name, status, score, time used; a hand-in that could not be "
        "written to server.mdb has a seventh field, 未存入server.mdb, and a notice on stderr).");
    serve->add_option("--single", options->single, "单选题 per paper")
        ->required()
        ->check(CLI::NonNegativeNumber);
    serve->add_option("--judge", options->trueFalse, "判断题 per paper")
        ->required()
        ->check(CLI::NonNegativeNumber);
    serve->add_option("--multi", options->multiple, "多选题 per paper")
        ->required()
        ->check(CLI::NonNegativeNumber);
    serve->add_option("--minutes", options->minutes, "time limit in minutes")
        ->required()
        ->check(CLI::NonNegativeNumber);
    serve->add_option("--paper-type", options->paperType, "统一卷, AB卷 or 随机卷")
        ->required()
        ->check(CLI::IsMember({"统一卷", "AB卷", "随机卷"}));
    serve->add_option("--name", options->name, "exam name (optional; remembered)");
    serve->add_option("--port", options->port, "TCP port (0: any free port)")
        ->check(CLI::Range(0, 65535));
    serve->callback([options] { SetExitCode(Serve(*options)); });
});

}  // namespace
}  // namespace vm::cli

// exam-load: plays N examinees at once against a running exam service and
// prints one JSON line with the counts and the times of their conversations.
#include <chrono>
#include <clocale>
#include <iostream>

#include <CLI/CLI.hpp>

#include "common/system/OpenFileLimit.h"
#include "common/ui/Messages.h"
#include "tools/exam-load/Conversation.h"
#include "tools/exam-load/ExamineeList.h"
#include "tools/exam-load/LoadReport.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    vm::SetProgramName("exam-load");

    CLI::App app{
        "exam-load: plays many examinees at once against a running exam service over TCP "
        "(log in, take the paper, start, heartbeats every 7 s, answer, hand in) and prints one "
        "JSON line: examinees served, refused and failed, and min/median/p99/max of the connect, "
        "login-answer, paper, connect-to-paper and whole-conversation times in milliseconds, "
        "and the wall-clock times (ms since 1970) of the first and last hand-in written. "
        "Exit code 0 when "
        "every examinee was served, 1 when some were refused or failed, 2 on bad input."};
    vm::load::Options options;
    int examinees = 0;
    std::string from = "server.mdb";
    std::string exam = "formal";
    app.add_option("--port", options.port, "port of the exam service")->required();
    app.add_option("--host", options.host, "IPv4 address of the exam service")
        ->capture_default_str();
    // Only the first N examinees of the list are played, in list order.
    app.add_option("--examinees", examinees, "number of examinees played at once")
        ->required()
        ->check(CLI::Range(1, 1000000));
    app.add_option("--from", from,
                   "server.mdb to take the examinees from (table examinee, in list order), "
                   "or a list file with one seat|name per line")
        ->capture_default_str();
    app.add_option("--exam", exam, "formal: hand in (code 3); mock: end the answering (code 5)")
        ->check(CLI::IsMember({"formal", "mock"}))
        ->capture_default_str();
    app.add_option("--answer-seconds", options.answerSeconds,
                   "seconds each examinee spends answering, with a heartbeat every 7 s")
        ->check(CLI::Range(0, 24 * 3600))
        ->capture_default_str();
    app.add_option("--threads", options.threads,
                   "threads playing the examinees (each plays every n-th examinee)")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--step-timeout", options.stepTimeoutSeconds,
                   "seconds one step may take before the examinee counts as failed")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    // On a parse error or --help, CLI11_PARSE returns from main with CLI11's own exit code.
    CLI11_PARSE(app, argc, argv);
    // Any value other than "mock" means formal, and IsMember has already limited --exam to those
    // two.
    options.mock = exam == "mock";

    auto list = vm::load::ReadExaminees(from);
    if (!list) {
        std::cerr << "exam-load: " << list.error() << std::endl;
        return 2;
    }
    // A list shorter than the count asked for is bad input, and the program exits with 2 before
    // anything connects.
    if (list->size() < static_cast<std::size_t>(examinees)) {
        std::cerr << "exam-load: " << from << " holds " << list->size() << " examinees, "
                  << examinees << " asked for" << std::endl;
        return 2;
    }
    // Keeps only the first N entries of the list.
    list->resize(static_cast<std::size_t>(examinees));

    // One socket per examinee plus the process's own files.
    const std::size_t wanted = static_cast<std::size_t>(examinees) + 64;
    // RaiseOpenFileLimit returns the limit in force afterwards. Falling short of the wanted count
    // only brings a warning, and the run goes ahead.
    const std::uint64_t limit = vm::RaiseOpenFileLimit(wanted);
    if (limit < wanted) {
        std::cerr << "exam-load: open-file limit " << limit << " is below the " << wanted
                  << " needed; examinees beyond it will fail to connect" << std::endl;
    }

    // The wall time spans the whole run, every examinee's answering time included, but not the
    // reading of the list.
    const auto start = std::chrono::steady_clock::now();
    const auto results = vm::load::RunLoad(*list, options);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << vm::load::SummaryJson(results, options, wallMs) << std::endl;
    // The report is always printed first. The exit code is 1 if any examinee was refused or
    // failed, and 0 only when all were served.
    for (const auto& r : results)
        if (r.outcome != vm::load::Outcome::Served) return 1;
    return 0;
}

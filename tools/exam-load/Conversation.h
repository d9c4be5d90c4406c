// exam-load: many examinees at once against a running exam service, over
// real TCP, on asynchronous sockets (one thread, no thread per examinee).
//
// Each examinee connects, logs in, confirms, receives the paper, starts,
// sends a heartbeat every 7 seconds while answering, answers every question
// with its reference answer, hands in (formal) or ends the answering (mock),
// and closes; the conversation ends when the service has closed its side.
// Every examinee ends as served, refused (a login answer without "|") or
// failed (anything else, with its reason); none is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/exam-load/ExamineeList.h"

namespace vm::load {

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    bool mock = false;           // answering ended (code 5) instead of the hand-in (code 3)
    int answerSeconds = 0;       // time spent answering, with heartbeats every 7 s
    int stepTimeoutSeconds = 120;  // longest wait for one step before the examinee fails
    int threads = 1;               // threads playing the examinees, each its share
};

enum class Outcome { Served, Refused, Failed };

struct ExamineeResult {
    Outcome outcome = Outcome::Failed;
    std::string reason;  // refusal text or failure reason
    // Milliseconds; set for the steps the examinee got through.
    std::optional<double> connectMs, loginAnswerMs, paperMs, conversationMs;
    // From the start of the connect to the complete paper.
    std::optional<double> toPaperMs;
    // Wall-clock time (milliseconds since 1970) at which the hand-in or the
    // answering-ended request had been written.
    std::optional<long long> lastSentUnixMs;
    int heartbeats = 0;
};

// Plays the examinees at once and returns one result per examinee, in order.
std::vector<ExamineeResult> RunLoad(const std::vector<Examinee>& examinees, const Options& options);

}  // namespace vm::load

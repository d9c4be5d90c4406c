/*
 * Turns the per-examinee results into the one-line JSON report. SummaryJson walks the results
 * once: it tallies outcomes, groups refusal and failure reasons by their exact text, gathers each
 * timing that was recorded, and keeps the earliest and latest final-request wall-clock times. It
 * then writes the fields in a fixed order. AppendStats reduces each timing list through Summarise
 * to count, min, median, p99 and max, and AppendCounts writes the reason tallies.
 */
#include "tools/exam-load/LoadReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "common/text/JsonText.h"

namespace vm::load {
namespace {

// Every number is written with three decimals, inside a buffer sized for the fixed field names
// plus five such numbers.
void AppendStats(std::string& json, const char* name, const std::vector<double>& values) {
    const Stats st = Summarise(values);
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "\"%s\":{\"count\":%zu,\"min\":%.3f,\"median\":%.3f,\"p99\":%.3f,\"max\":%.3f}",
                  name, st.count, st.min, st.median, st.p99, st.max);
    json += buf;
}

// Keys come out in std::map order, that is sorted by reason text, each escaped by JsonString; an
// empty map writes {}.
void AppendCounts(std::string& json, const char* name, const std::map<std::string, int>& counts) {
    json += "\"";
    json += name;
    json += "\":{";
    bool first = true;
    for (const auto& [text, n] : counts) {
        if (!first) json += ",";
        first = false;
        json += JsonString(text) + ":" + std::to_string(n);
    }
    json += "}";
}

}  // namespace

// Nearest rank: the q-quantile is the k-th smallest value, with k = ceil(q*n) clamped to 1..n. For
// n = 10 the median is values[4] (k = 5) and p99 is values[9] (k = ceil(9.9) = 10), the maximum;
// for n = 1 every field is that one value. The vector is taken by value, so sorting leaves the
// caller's copy alone.
Stats Summarise(std::vector<double> values) {
    Stats st;
    st.count = values.size();
    // Empty input keeps the zero defaults, so the report shows count 0 with min, median, p99 and
    // max all 0.
    if (values.empty()) return st;
    std::sort(values.begin(), values.end());
    auto rank = [&](double q) {
        const auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        return values[std::clamp<std::size_t>(k, 1, values.size()) - 1];
    };
    st.min = values.front();
    st.median = rank(0.5);
    st.p99 = rank(0.99);
    st.max = values.back();
    return st;
}

std::string SummaryJson(const std::vector<ExamineeResult>& results, const Options& options,
                        double wallMs) {
    int served = 0, refused = 0, failed = 0, heartbeats = 0;
    std::vector<double> connect, login, paper, whole, toPaper;
    std::optional<long long> firstSent, lastSent;
    std::map<std::string, int> refusals, failures;
    // A reason counts towards the tally keyed by its exact text, so two failures that differ only
    // in an error message form two entries.
    for (const auto& r : results) {
        switch (r.outcome) {
            case Outcome::Served: ++served; break;
            case Outcome::Refused: ++refused; ++refusals[r.reason]; break;
            case Outcome::Failed: ++failed; ++failures[r.reason]; break;
        }
        heartbeats += r.heartbeats;
        if (r.connectMs) connect.push_back(*r.connectMs);
        if (r.loginAnswerMs) login.push_back(*r.loginAnswerMs);
        if (r.paperMs) paper.push_back(*r.paperMs);
        if (r.conversationMs) whole.push_back(*r.conversationMs);
        if (r.toPaperMs) toPaper.push_back(*r.toPaperMs);
        if (r.lastSentUnixMs) {
            // value_or seeds each bound with the first timestamp met, so after the loop firstSent
            // is the earliest and lastSent the latest write of a final request.
            firstSent = std::min(firstSent.value_or(*r.lastSentUnixMs), *r.lastSentUnixMs);
            lastSent = std::max(lastSent.value_or(*r.lastSentUnixMs), *r.lastSentUnixMs);
        }
    }
    std::string json = "{";
    json += "\"examinees\":" + std::to_string(results.size());
    json += ",\"served\":" + std::to_string(served);
    json += ",\"refused\":" + std::to_string(refused);
    json += ",\"failed\":" + std::to_string(failed);
    json += ",\"exam\":";
    json += options.mock ? "\"mock\"" : "\"formal\"";
    json += ",\"answer_seconds\":" + std::to_string(options.answerSeconds);
    json += ",\"heartbeats\":" + std::to_string(heartbeats);
    char wall[64];
    std::snprintf(wall, sizeof wall, ",\"wall_ms\":%.3f,", wallMs);
    json += wall;
    AppendStats(json, "connect_ms", connect);
    json += ",";
    AppendStats(json, "login_answer_ms", login);
    json += ",";
    AppendStats(json, "paper_ms", paper);
    json += ",";
    AppendStats(json, "conversation_ms", whole);
    json += ",";
    AppendStats(json, "to_paper_ms", toPaper);
    // count is the number of results holding a timestamp; with none, count, first and last are all
    // 0.
    json += ",\"last_request_sent_unix_ms\":{\"count\":" +
            std::to_string(firstSent ? std::count_if(results.begin(), results.end(),
                                                     [](const ExamineeResult& r) {
                                                         return r.lastSentUnixMs.has_value();
                                                     })
                                     : 0) +
            ",\"first\":" + std::to_string(firstSent.value_or(0)) +
            ",\"last\":" + std::to_string(lastSent.value_or(0)) + "},";
    AppendCounts(json, "refusals", refusals);
    json += ",";
    AppendCounts(json, "failures", failures);
    json += "}";
    return json;
}

}  // namespace vm::load

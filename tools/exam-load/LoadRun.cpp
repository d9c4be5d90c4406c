/*
 * Plays every examinee as a coroutine over asio's asynchronous sockets. RunLoad builds one
 * single-threaded io_context per thread, gives each examinee a heap-held Slot with its socket,
 * watchdog timer, pause timer and result, and spawns Play on the context picked by the examinee's
 * index. Play walks the conversation in order: connect, login, confirmation and paper, start,
 * heartbeats while answering, the hand-in or end request, then a half-close and a wait for the
 * service's close. Before each step it arms the watchdog, so a stalled step closes the socket and
 * fails as "timed out". Results are moved out of the slots once every context has run dry, and
 * ReadExaminees, Summarise and SummaryJson read the examinee list and build the report.
 */
#include "tools/exam-load/LoadRun.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "client/core/ExamSession.h"
#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/text/JsonText.h"
#include "common/text/LeadingNumber.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Requests.h"
#include "common/text/TextFormat.h"

namespace vm::load {
namespace {

using asio::awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Also sets the first wait: the first heartbeat is due 7 s after the start request is written.
constexpr auto kHeartbeatPeriod = std::chrono::seconds(7);

// Milliseconds measured on the steady clock, so changes to the wall clock do not bend the step
// times.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Suffix test that ignores case, so "server.MDB" is read as a database.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// One examinee's socket and timers; lives for the whole run.
struct Slot {
    // All three members are bound to the context of the thread that plays this examinee, so its
    // handlers run on that thread only. The Slot must stay at one address because the watchdog
    // handler captures this.
    explicit Slot(asio::io_context& io) : socket(io), watchdog(io), pause(io) {}
    tcp::socket socket;
    asio::steady_timer watchdog;  // closes the socket when a step takes too long
    asio::steady_timer pause;     // answering time
    // Set only by the watchdog; fail() reads it to report "timed out" instead of the error that
    // the close itself caused.
    bool timedOut = false;
    // Written by Play and, for an escaped exception, by the completion handler in RunLoad; moved
    // out after the run.
    ExamineeResult result;

    // Re-arming replaces any earlier expiry: expires_after cancels the pending wait, whose handler
    // then sees operation_aborted and does nothing. When the time runs out the socket is closed,
    // which makes whatever operation Play is awaiting complete with an error.
    void Arm(int seconds) {
        watchdog.expires_after(std::chrono::seconds(seconds));
        watchdog.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            timedOut = true;
            asio::error_code ignored;
            socket.close(ignored);
        });
    }
    // A cancelled wait reaches the handler with an error, so timedOut stays false.
    void Disarm() { watchdog.cancel(); }
};

// Errors land in ec instead of being thrown, so each step can name itself in the failure reason.
auto Checked(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// A frame is a fixed-size header followed by the number of payload bytes it declares, and both
// reads wait for every byte. Returns false with ec set when either read fails, including when the
// watchdog has closed the socket. A zero length leaves payload empty without a second read.
awaitable<bool> ReadFrame(Slot& s, std::string& payload, asio::error_code& ec) {
    char header[proto::kHeaderSize];
    co_await asio::async_read(s.socket, asio::buffer(header), Checked(ec));
    if (ec) co_return false;
    const auto h = proto::DecodeHeader(std::string_view(header, sizeof header));
    // assign resizes the reused string to exactly the declared length before the payload read
    // fills it.
    payload.assign(h->length, '\0');
    if (h->length > 0) {
        co_await asio::async_read(s.socket, asio::buffer(payload.data(), payload.size()), Checked(ec));
        if (ec) co_return false;
    }
    co_return true;
}

// Each step records its time only after it has succeeded, so a failed examinee carries timings up
// to its last good step. start is taken just before the connect, so toPaperMs and conversationMs
// include the connect time.
awaitable<void> Play(Slot& s, const Examinee& e, const Options& o, tcp::endpoint endpoint) {
    auto& r = s.result;
    asio::error_code ec;
    // Every failure path ends here: the reason becomes "step: why", the watchdog is cancelled so
    // it cannot fire after the examinee is done, and the socket is closed.
    auto fail = [&](const std::string& step, const std::string& why) {
        r.outcome = Outcome::Failed;
        r.reason = step + ": " + (s.timedOut ? std::string("timed out") : why);
        s.Disarm();
        asio::error_code ignored;
        s.socket.close(ignored);
    };
    // Both texts are built before connecting, so a seat or name the protocol cannot carry fails
    // the examinee without touching the service.
    const auto login = proto::BuildLoginRequest(e.seat, e.name);
    if (!login) co_return fail("login text", login.error());
    const auto confirmation = proto::BuildLoginConfirmation(*login);
    if (!confirmation) co_return fail("login text", confirmation.error());

    const auto start = Clock::now();
    // One watchdog period covers the connect and the no_delay option together.
    s.Arm(o.stepTimeoutSeconds);
    co_await s.socket.async_connect(endpoint, Checked(ec));
    if (ec) co_return fail("connect", ec.message());
    r.connectMs = MsSince(start);
    // Nagle's algorithm is switched off so each small request goes out at once, and the step times
    // are not stretched by send coalescing.
    s.socket.set_option(tcp::no_delay(true), ec);
    if (ec) co_return fail("connect", ec.message());

    auto step = Clock::now();
    // One arming covers the login write and the whole answer frame.
    s.Arm(o.stepTimeoutSeconds);
    co_await asio::async_write(s.socket, asio::buffer(*login), Checked(ec));
    if (ec) co_return fail("send login", ec.message());
    std::string payload;
    if (!co_await ReadFrame(s, payload, ec)) co_return fail("login answer", ec.message());
    r.loginAnswerMs = MsSince(step);
    const auto answer = proto::ParseLoginAnswer(payload);
    if (!answer) co_return fail("login answer", answer.error());
    // A refusal is its own outcome, not a failure: the refusal text is kept as the reason and no
    // later step runs.
    if (answer->refused) {
        r.outcome = Outcome::Refused;
        r.reason = answer->refusal;
        s.Disarm();
        s.socket.close(ec);
        co_return;
    }

    // The confirmation and the paper share one watchdog period, and payload is overwritten with
    // the paper.
    step = Clock::now();
    s.Arm(o.stepTimeoutSeconds);
    co_await asio::async_write(s.socket, asio::buffer(*confirmation), Checked(ec));
    if (ec) co_return fail("send confirmation", ec.message());
    if (!co_await ReadFrame(s, payload, ec)) co_return fail("paper", ec.message());
    r.paperMs = MsSince(step);
    r.toPaperMs = MsSince(start);  // the whole paper has arrived
    // Every question will be answered with its reference answer: only the
    // total of the points is kept, not the paper. The paper is read once the
    // first answering pause is over, not while the other examinees are still
    // waiting for theirs: on exam day each client reads its paper on its own
    // machine, here the reading would take the service's cores away from the
    // start being measured.
    double total = 0;
    // counted makes the parse happen once, at whichever comes first: the first heartbeat pause or
    // the final pause.
    bool counted = false;
    // Returns an error text if the paper does not parse, otherwise nothing. LeadingNumber takes
    // the numeric start of each question's points text, so "1.5" counts 1.5, and the sum is the
    // score claimed at hand-in. Swapping with an empty string frees the paper's memory instead of
    // only clearing it.
    auto countPoints = [&]() -> std::optional<std::string> {
        if (counted) return std::nullopt;
        const auto paper = proto::ParsePaperPayload(payload);
        if (!paper) return paper.error();
        for (const auto& q : paper->questions) total += LeadingNumber(q.points);
        std::string().swap(payload);
        counted = true;
        return std::nullopt;
    };

    // The start request is written under the watchdog armed for the confirmation, and no answer to
    // it is read.
    const std::string startRequest = proto::BuildStartRequest();
    co_await asio::async_write(s.socket, asio::buffer(startRequest), Checked(ec));
    if (ec) co_return fail("send start", ec.message());

    // Answering: a heartbeat every 7 seconds until the answering time is over.
    s.Disarm();
    // Answering is not under the watchdog; the watchdog is re-armed only around each heartbeat
    // write.
    const auto answerEnd = Clock::now() + std::chrono::seconds(o.answerSeconds);
    auto nextBeat = Clock::now() + kHeartbeatPeriod;
    const std::string heartbeat = proto::BuildHeartbeat();
    // Heartbeats fall at 7, 14, 21 s and so on, strictly before answerEnd. 8 seconds of answering
    // gives one, 20 gives two (at 7 and 14), and 0 gives none, since the first beat already lies
    // past the end.
    while (nextBeat < answerEnd) {
        s.pause.expires_at(nextBeat);
        co_await s.pause.async_wait(Checked(ec));
        // The first wakeup parses the paper, so parsing happens after this examinee's start
        // request and not while papers are still being delivered.
        if (auto why = countPoints()) co_return fail("paper", *why);
        s.Arm(o.stepTimeoutSeconds);
        co_await asio::async_write(s.socket, asio::buffer(heartbeat), Checked(ec));
        if (ec) co_return fail("heartbeat", ec.message());
        s.Disarm();
        ++r.heartbeats;
        nextBeat += kHeartbeatPeriod;
    }
    // Waits out the rest of the answering time after the last heartbeat; if answerEnd has already
    // passed, the wait completes at once.
    s.pause.expires_at(answerEnd);
    co_await s.pause.async_wait(Checked(ec));
    // Parses the paper here when no heartbeat fell inside the answering time.
    if (auto why = countPoints()) co_return fail("paper", *why);

    // Every question answered with its reference answer.
    std::string last;
    if (o.mock) {
        last = proto::BuildEndedRequest();
    } else {
        // The hand-in carries the seat, the summed points, the configured answering seconds and
        // the local date and time at this moment.
        const auto handIn = proto::BuildHandIn(e.seat, total, o.answerSeconds,
                                               FormatLocalDateTime(std::time(nullptr)));
        if (!handIn) co_return fail("hand-in text", handIn.error());
        last = *handIn;
    }
    // The final request gets a fresh watchdog period, which also covers the wait for the service
    // to close.
    s.Arm(o.stepTimeoutSeconds);
    co_await asio::async_write(s.socket, asio::buffer(last), Checked(ec));
    if (ec) co_return fail(o.mock ? "send end" : "send hand-in", ec.message());
    // This is wall-clock time, unlike the steady times above, so the report can give the spread of
    // final requests as absolute times.
    r.lastSentUnixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();

    // Close our side and wait until the service has closed its side: only
    // then is the conversation over.
    s.socket.shutdown(tcp::socket::shutdown_send, ec);
    char sink[256];
    // Whatever the service still sends is read and thrown away until a read fails. Only end of
    // file, the service's orderly close, counts as served; a watchdog close or a reset ends as a
    // "closing" failure.
    for (;;) {
        co_await s.socket.async_read_some(asio::buffer(sink), Checked(ec));
        if (ec) break;
    }
    if (ec != asio::error::eof) co_return fail("closing", ec.message());
    // conversationMs runs from just before the connect to the service's close.
    r.conversationMs = MsSince(start);
    r.outcome = Outcome::Served;
    s.Disarm();
    s.socket.close(ec);
}

// Writes "name":{count,min,median,p99,max} with three decimals each; an empty list gives all
// zeros.
void AppendStats(std::string& json, const char* name, const std::vector<double>& values) {
    const Stats st = Summarise(values);
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "\"%s\":{\"count\":%zu,\"min\":%.3f,\"median\":%.3f,\"p99\":%.3f,\"max\":%.3f}",
                  name, st.count, st.min, st.median, st.p99, st.max);
    json += buf;
}

// Keys come in std::map order, sorted by text and escaped by JsonString; an empty map writes {}.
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

// A name ending in ".mdb", in any case, is read as a database with rows in the query's order; any
// other name is read as a text file of "seat|name" lines.
Result<std::vector<Examinee>> ReadExaminees(const std::string& from) {
    std::vector<Examinee> examinees;
    if (EndsWith(from, ".mdb")) {
        ScopedConnection db(from);
        if (!db.IsOpen()) return Fail("cannot open " + from + ": " + db.LastError());
        try {
            auto rows = db.QueryRows(kSqlSelectExaminees, from);
            if (!rows->IsOpen()) return Fail("cannot read the examinees of " + from);
            for (; !rows->IsEOF(); rows->MoveNext())
                examinees.push_back({rows->GetCollect(kColSeat), rows->GetCollect(kColName)});
        } catch (const DbError& e) {
            return Fail(std::string("cannot read the examinees of ") + from + ": " + e.what());
        }
        return examinees;
    }
    std::ifstream in(from);
    if (!in) return Fail("cannot open " + from);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Strips a trailing carriage return, so a file with CRLF line ends gives the same seats
        // and names.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and comment lines are skipped but still counted, so an error message names
        // the file's real line number.
        if (line.empty() || line[0] == '#') continue;
        const auto bar = line.find('|');
        if (bar == std::string::npos)
            return Fail(from + ":" + std::to_string(number) + ": expected seat|name");
        // The seat is the text before the first "|" and the name everything after it, so "a|b|c"
        // yields seat "a" and name "b|c".
        examinees.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return examinees;
}

// results starts with one default entry per examinee (Failed, empty reason), so a bad address
// fails them all without any connect.
std::vector<ExamineeResult> RunLoad(const std::vector<Examinee>& examinees, const Options& options) {
    std::vector<ExamineeResult> results(examinees.size());
    asio::error_code ec;
    // Only a literal address is accepted; no name lookup is done.
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) {
        for (auto& r : results) r.reason = "connect: bad address " + options.host;
        return results;
    }
    const tcp::endpoint endpoint(address, options.port);
    // One single-threaded io_context per thread; examinee i plays on context
    // i mod threads, so no examinee's handlers ever run on two threads.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, options.threads));
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // The concurrency hint 1 tells asio that each context is run by a single thread.
    for (std::size_t t = 0; t < threads; ++t) contexts.push_back(std::make_unique<asio::io_context>(1));
    // Slots are held by unique_ptr so their addresses stay fixed as the vector grows. Play, the
    // watchdog handler and the completion handler all keep references to them.
    std::vector<std::unique_ptr<Slot>> slots;
    slots.reserve(examinees.size());
    for (std::size_t i = 0; i < examinees.size(); ++i) {
        asio::io_context& io = *contexts[i % threads];
        slots.push_back(std::make_unique<Slot>(io));
        Slot& s = *slots.back();
        // Replaced when Play reaches an outcome or when the completion handler records an escaped
        // exception.
        s.result.reason = "not finished";
        // co_spawn only queues the coroutine; nothing runs until the contexts are run below.
        asio::co_spawn(io, Play(s, examinees[i], options, endpoint),
                       [&s](std::exception_ptr error) {
                           if (!error) return;
                           s.result.outcome = Outcome::Failed;
                           try {
                               std::rethrow_exception(error);
                           } catch (const std::exception& e) {
                               s.result.reason = std::string("internal: ") + e.what();
                           } catch (...) {
                               s.result.reason = "internal: unknown error";
                           }
                       });
    }
    std::vector<std::thread> running;
    // Contexts 1 onward run on new threads and context 0 runs on the calling thread. Each run
    // returns once all its examinees are done and no timer is pending. With 3 threads and 10
    // examinees, context 0 plays examinees 0, 3, 6 and 9.
    for (std::size_t t = 1; t < threads; ++t) running.emplace_back([&io = *contexts[t]] { io.run(); });
    contexts[0]->run();
    for (auto& t : running) t.join();
    // After the joins no handler runs any more, so the results can be moved out of the slots
    // without locking.
    for (std::size_t i = 0; i < slots.size(); ++i) results[i] = std::move(slots[i]->result);
    return results;
}

// Nearest-rank quantile: k = ceil(q*n) clamped to 1..n, then the k-th smallest value. For n = 4
// the median is values[1] (k = 2) and p99 is values[3] (k = ceil(3.96) = 4).
Stats Summarise(std::vector<double> values) {
    Stats st;
    st.count = values.size();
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

// One pass tallies outcomes, reasons and timings. The output fields then follow in a fixed order,
// with the timing blocks and the reason maps last.
std::string SummaryJson(const std::vector<ExamineeResult>& results, const Options& options,
                        double wallMs) {
    int served = 0, refused = 0, failed = 0, heartbeats = 0;
    std::vector<double> connect, login, paper, whole, toPaper;
    std::optional<long long> firstSent, lastSent;
    std::map<std::string, int> refusals, failures;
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
            // value_or seeds each bound with the first timestamp met, which gives the earliest and
            // the latest final-request writes.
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
    // count is the number of results holding a timestamp; count, first and last are all 0 when
    // none does.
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

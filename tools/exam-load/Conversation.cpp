#include "tools/exam-load/Conversation.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Requests.h"
#include "common/text/LeadingNumber.h"
#include "common/text/TextFormat.h"

namespace vm::load {
namespace {

using asio::awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kHeartbeatPeriod = std::chrono::seconds(7);

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One examinee's socket and timers; lives for the whole run.
struct Slot {
    explicit Slot(asio::io_context& io) : socket(io), watchdog(io), pause(io) {}
    tcp::socket socket;
    asio::steady_timer watchdog;  // closes the socket when a step takes too long
    asio::steady_timer pause;     // answering time
    bool timedOut = false;
    ExamineeResult result;

    void Arm(int seconds) {
        watchdog.expires_after(std::chrono::seconds(seconds));
        watchdog.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            timedOut = true;
            asio::error_code ignored;
            socket.close(ignored);
        });
    }
    void Disarm() { watchdog.cancel(); }
};

auto Checked(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

awaitable<bool> ReadFrame(Slot& s, std::string& payload, asio::error_code& ec) {
    char header[proto::kHeaderSize];
    co_await asio::async_read(s.socket, asio::buffer(header), Checked(ec));
    if (ec) co_return false;
    const auto h = proto::DecodeHeader(std::string_view(header, sizeof header));
    payload.assign(h->length, '\0');
    if (h->length > 0) {
        co_await asio::async_read(s.socket, asio::buffer(payload.data(), payload.size()), Checked(ec));
        if (ec) co_return false;
    }
    co_return true;
}

awaitable<void> Play(Slot& s, const Examinee& e, const Options& o, tcp::endpoint endpoint) {
    auto& r = s.result;
    asio::error_code ec;
    auto fail = [&](const std::string& step, const std::string& why) {
        r.outcome = Outcome::Failed;
        r.reason = step + ": " + (s.timedOut ? std::string("timed out") : why);
        s.Disarm();
        asio::error_code ignored;
        s.socket.close(ignored);
    };
    const auto login = proto::BuildLoginRequest(e.seat, e.name);
    if (!login) co_return fail("login text", login.error());
    const auto confirmation = proto::BuildLoginConfirmation(*login);
    if (!confirmation) co_return fail("login text", confirmation.error());

    const auto start = Clock::now();
    s.Arm(o.stepTimeoutSeconds);
    co_await s.socket.async_connect(endpoint, Checked(ec));
    if (ec) co_return fail("connect", ec.message());
    r.connectMs = MsSince(start);
    s.socket.set_option(tcp::no_delay(true), ec);
    if (ec) co_return fail("connect", ec.message());

    auto step = Clock::now();
    s.Arm(o.stepTimeoutSeconds);
    co_await asio::async_write(s.socket, asio::buffer(*login), Checked(ec));
    if (ec) co_return fail("send login", ec.message());
    std::string payload;
    if (!co_await ReadFrame(s, payload, ec)) co_return fail("login answer", ec.message());
    r.loginAnswerMs = MsSince(step);
    const auto answer = proto::ParseLoginAnswer(payload);
    if (!answer) co_return fail("login answer", answer.error());
    if (answer->refused) {
        r.outcome = Outcome::Refused;
        r.reason = answer->refusal;
        s.Disarm();
        s.socket.close(ec);
        co_return;
    }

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
    bool counted = false;
    auto countPoints = [&]() -> std::optional<std::string> {
        if (counted) return std::nullopt;
        const auto paper = proto::ParsePaperPayload(payload);
        if (!paper) return paper.error();
        for (const auto& q : paper->questions) total += LeadingNumber(q.points);
        std::string().swap(payload);
        counted = true;
        return std::nullopt;
    };

    const std::string startRequest = proto::BuildStartRequest();
    co_await asio::async_write(s.socket, asio::buffer(startRequest), Checked(ec));
    if (ec) co_return fail("send start", ec.message());

    // Answering: a heartbeat every 7 seconds until the answering time is over.
    s.Disarm();
    const auto answerEnd = Clock::now() + std::chrono::seconds(o.answerSeconds);
    auto nextBeat = Clock::now() + kHeartbeatPeriod;
    const std::string heartbeat = proto::BuildHeartbeat();
    while (nextBeat < answerEnd) {
        s.pause.expires_at(nextBeat);
        co_await s.pause.async_wait(Checked(ec));
        if (auto why = countPoints()) co_return fail("paper", *why);
        s.Arm(o.stepTimeoutSeconds);
        co_await asio::async_write(s.socket, asio::buffer(heartbeat), Checked(ec));
        if (ec) co_return fail("heartbeat", ec.message());
        s.Disarm();
        ++r.heartbeats;
        nextBeat += kHeartbeatPeriod;
    }
    s.pause.expires_at(answerEnd);
    co_await s.pause.async_wait(Checked(ec));
    if (auto why = countPoints()) co_return fail("paper", *why);

    // Every question answered with its reference answer.
    std::string last;
    if (o.mock) {
        last = proto::BuildEndedRequest();
    } else {
        const auto handIn = proto::BuildHandIn(e.seat, total, o.answerSeconds,
                                               FormatLocalDateTime(std::time(nullptr)));
        if (!handIn) co_return fail("hand-in text", handIn.error());
        last = *handIn;
    }
    s.Arm(o.stepTimeoutSeconds);
    co_await asio::async_write(s.socket, asio::buffer(last), Checked(ec));
    if (ec) co_return fail(o.mock ? "send end" : "send hand-in", ec.message());
    r.lastSentUnixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();

    // Close our side and wait until the service has closed its side: only
    // then is the conversation over.
    s.socket.shutdown(tcp::socket::shutdown_send, ec);
    char sink[256];
    for (;;) {
        co_await s.socket.async_read_some(asio::buffer(sink), Checked(ec));
        if (ec) break;
    }
    if (ec != asio::error::eof) co_return fail("closing", ec.message());
    r.conversationMs = MsSince(start);
    r.outcome = Outcome::Served;
    s.Disarm();
    s.socket.close(ec);
}

}  // namespace

std::vector<ExamineeResult> RunLoad(const std::vector<Examinee>& examinees, const Options& options) {
    std::vector<ExamineeResult> results(examinees.size());
    asio::error_code ec;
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
    for (std::size_t t = 0; t < threads; ++t) contexts.push_back(std::make_unique<asio::io_context>(1));
    std::vector<std::unique_ptr<Slot>> slots;
    slots.reserve(examinees.size());
    for (std::size_t i = 0; i < examinees.size(); ++i) {
        asio::io_context& io = *contexts[i % threads];
        slots.push_back(std::make_unique<Slot>(io));
        Slot& s = *slots.back();
        s.result.reason = "not finished";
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
    for (std::size_t t = 1; t < threads; ++t) running.emplace_back([&io = *contexts[t]] { io.run(); });
    contexts[0]->run();
    for (auto& t : running) t.join();
    for (std::size_t i = 0; i < slots.size(); ++i) results[i] = std::move(slots[i]->result);
    return results;
}

}  // namespace vm::load

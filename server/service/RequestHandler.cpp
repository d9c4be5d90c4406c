/*
 * Dispatches each client request by its code to login, paper confirm, start, hand-in or end
 * handling, and turns each into a Reply that tells the engine what to send and what to do next. A
 * connection's seat is set only by an accepted login, and both Confirm and HandIn need it. Status
 * changes other than hand-ins go through Record and are queued in the status table until
 * DeliverStatus. Hand-ins are gathered under handInMutex_ and committed in groups by whichever
 * thread finds no commit running. The clock and the notice listener are copied out under
 * listenersMutex_ and called after that lock is released.
 */
#include "server/service/RequestHandler.h"

#include <map>

#include "common/protocol/Answers.h"
#include "common/protocol/Protocol.h"
#include "common/protocol/Requests.h"
#include "common/text/LeadingNumber.h"
#include "common/text/TextFormat.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/service/ServiceTiming.h"

namespace vm {
namespace {

// The login answers that never change, built once.
std::shared_ptr<const std::string> Refusal(std::string_view text) {
    // Logins of different connections run on different worker threads, so the cache needs its own
    // lock. Each distinct refusal text is built once and then shared for the life of the process.
    // The std::less<> comparator lets find take the string_view without first building a string.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::string>, std::less<>> built;
    std::lock_guard lock(mutex);
    auto it = built.find(text);
    if (it == built.end()) {
        auto message = proto::BuildLoginAnswer(text);
        it = built.emplace(std::string(text), std::make_shared<const std::string>(message.value())).first;
    }
    return it->second;
}

}  // namespace

// examinees_ is initialised from databaseFile_, not from the moved-from parameter. This depends on
// databaseFile_ being declared before examinees_ in the class. The default clock reads
// steady_clock, so a change of wall-clock time does not move heartbeat time-outs.
RequestHandler::RequestHandler(std::string databaseFile, PaperAssembly& papers,
                               std::shared_ptr<const std::string> settingsAnswer)
    : databaseFile_(std::move(databaseFile)),
      papers_(papers),
      settingsAnswer_(std::move(settingsAnswer)),
      examinees_(databaseFile_),
      clock_([] { return ServiceClock::now(); }) {}

// The error of proto::BuildLoginAnswer is returned unchanged. CheckServiceEntry runs the same
// build on the same texts before the service opens.
Result<std::shared_ptr<const std::string>> RequestHandler::BuildSettingsAnswer(
    const std::string& timeLimit, const std::string& examName) {
    auto message = proto::BuildLoginAnswer(proto::LoginSettingsText(timeLimit, examName));
    if (!message) return Fail(message.error());
    return std::make_shared<const std::string>(std::move(message).value());
}

void RequestHandler::SetStatusListener(StatusListener listener, StatusRunEnd runEnd) {
    status_.SetListener(std::move(listener), std::move(runEnd));
}

void RequestHandler::SetNoticeListener(NoticeListener listener) {
    std::lock_guard lock(listenersMutex_);
    noticeListener_ = std::move(listener);
}

void RequestHandler::SetClock(ClockFunction clock) {
    std::lock_guard lock(listenersMutex_);
    clock_ = std::move(clock);
}

// The clock is called outside the lock, so a clock that blocks does not hold up SetNoticeListener,
// SetClock or Notice.
ServiceClock::time_point RequestHandler::Now() const {
    ClockFunction clock;
    {
        std::lock_guard lock(listenersMutex_);
        clock = clock_;
    }
    return clock();
}

bool RequestHandler::LoadStatusTable() { return status_.Load(databaseFile_); }

std::vector<StatusRow> RequestHandler::Rows() const { return status_.Rows(); }

void RequestHandler::HandleHeartbeat(ConnectionState& conn) {
    conn.lastHeartbeat = Now();
    // heartbeatSeen gates TimeOutIfSilent. A connection that never sent a heartbeat never times
    // out, because its lastHeartbeat is still the default time point.
    conn.heartbeatSeen = true;
}

Reply RequestHandler::HandleRequest(ConnectionState& conn, std::uint16_t code,
                                    std::string_view wireText) {
    switch (code) {
        case proto::kRequestLogin: {
            timing::Span span(timing::Phase::RequestLogin);
            return Login(conn, wireText);
        }
        case proto::kRequestLoginConfirm: {
            timing::Span span(timing::Phase::RequestConfirm);
            return Confirm(conn);
        }
        case proto::kRequestStart: {
            timing::Span span(timing::Phase::RequestStart);
            // Start sends nothing back and reading goes on; only the connection's status and its
            // row change.
            conn.status = kConnAnswering;
            Record(conn.seat, kConnAnswering);
            return {};
        }
        case proto::kRequestHandIn: {
            timing::Span span(timing::Phase::RequestHandIn);
            return HandIn(conn, wireText);
        }
        case proto::kRequestEnded:
            // Record does nothing for a connection that has no accepted login, so only the
            // connection's own status changes then.
            conn.status = kConnNew;
            Record(conn.seat, kConnNew);
            return {};
        default:
            // A code no client sends: nothing to do, keep reading.
            return {};
    }
}

Reply RequestHandler::Login(ConnectionState& conn, std::string_view wireText) {
    auto login = proto::SplitLoginText(wireText);
    // A text that cannot be split is treated by the engine as a lost connection, not as a refused
    // login.
    if (!login) return {nullptr, NextStep::Lost};  // not a text at all
    const std::string refusal = CheckLogin(login->seat, login->name);
    // The status turns to answered even for a refused login. ConnectionLost then applies the
    // lost-connection rules if the final read fails.
    conn.status = kConnAnswered;
    if (!refusal.empty()) {
        // Clears the row only when this connection had an accepted login before.
        Record(conn.seat, kConnAnswered);
        return {Refusal(refusal), NextStep::FinalRead};
    }
    // The seat is stored only after acceptance. A refused connection therefore keeps the seat of
    // any earlier accepted login on it, or none.
    conn.seat = login->seat;
    Record(conn.seat, kConnAnswered);
    return {settingsAnswer_, NextStep::ReadHeader};
}

Reply RequestHandler::Confirm(ConnectionState& conn) {
    // The paper carries the reference answers: only an accepted login gets it.
    if (!conn.seat) return {nullptr, NextStep::Close};
    auto paper = [&] {
        timing::Span span(timing::Phase::PaperDraw);
        // The paper is drawn with the stored seat text of the accepted login, not with any text
        // sent in this request.
        return papers_.PaperForConnection(&*conn.seat);
    }();
    if (!paper) {
        // Without a paper the client gets nothing, and the connection closes without the
        // lost-connection rules.
        Notice("座位号" + *conn.seat + "的考卷未能生成：" + paper.error());
        return {nullptr, NextStep::Close};
    }
    conn.status = kConnPaperSent;
    Record(conn.seat, kConnPaperSent);
    return {*paper, NextStep::ReadHeader};
}

Reply RequestHandler::HandIn(ConnectionState& conn, std::string_view wireText) {
    auto handIn = proto::SplitHandInText(wireText);
    // Only the seat of this connection's accepted login can hand in.
    if (!handIn || !conn.seat || handIn->seat != *conn.seat) return {nullptr, NextStep::FinalRead};
    // The client's seconds text is reduced to its leading integer and formatted by FormatSeconds
    // before it is stored.
    const std::string timeUsed = FormatSeconds(LeadingInteger(handIn->seconds));
    conn.status = kConnHandedIn;
    // Unlike other requests, a hand-in goes through StatusChange. It is committed and delivered
    // inside HandInChange rather than waiting for DeliverStatus.
    StatusChange(conn.seat, kConnHandedIn, handIn->score, timeUsed, handIn->time);
    return {nullptr, NextStep::FinalRead};
}

void RequestHandler::ConnectionLost(ConnectionState& conn) {
    // Only answered or answering connections become lost. A connection that was sent its paper,
    // has handed in, or is new keeps its status.
    if (conn.status == kConnAnswered || conn.status == kConnAnswering) {
        conn.status = kConnLost;
        StatusChange(conn.seat, kConnLost);
    }
}

bool RequestHandler::TimeOutIfSilent(ConnectionState& conn, ServiceClock::time_point now) {
    if (conn.status != kConnAnswering || !conn.heartbeatSeen) return false;
    const auto silent = now - conn.lastHeartbeat;
    // Example: with the last heartbeat at 0 s and now at 119.6 s, the silence rounds to 120 s.
    // That is not below kHeartbeatTimeout, so the connection times out; at 119.4 s it rounds to
    // 119 s and stays.
    const auto rounded = std::chrono::round<std::chrono::seconds>(silent);
    if (rounded < kHeartbeatTimeout) return false;
    conn.status = kConnLost;
    StatusChange(conn.seat, kConnLost);
    return true;
}

std::string RequestHandler::CheckLogin(const std::string& seat, const std::string& name) {
    LoginMatch found;
    {
        timing::Span span(timing::Phase::LoginQuery);
        found = examinees_.FindLogin(name, seat);
    }
    // The status table is asked only after the examinee table has confirmed the seat and name
    // pair. An unreadable list or an unknown pair is refused first.
    if (found == LoginMatch::Unreadable) return std::string(kRefusalNoExamineeList);
    if (found == LoginMatch::NotFound) return std::string(proto::kRefusalWrongSeatOrName);
    return status_.LoginRefusal(seat);
}

void RequestHandler::StatusChange(const std::optional<std::string>& seat, ConnectionStatus code,
                                  const std::string& score, const std::string& timeUsed,
                                  const std::string& handInTime) {
    // Without a seat nothing changes, e.g. a connection lost before any accepted login.
    if (!seat) return;
    if (code == kConnHandedIn) {
        HandInChange({*seat, score, timeUsed, handInTime});
        return;
    }
    status_.Change(*seat, code);
}

void RequestHandler::Record(const std::optional<std::string>& seat, ConnectionStatus code) {
    if (seat) status_.Record(*seat, code);
}

void RequestHandler::DeliverStatus() { status_.Deliver(); }

bool RequestHandler::ResetStatusIf(std::size_t row, const std::string& expected) {
    return status_.ResetIf(row, expected);
}

// Hand-ins are committed in groups: the thread that finds no commit running
// stores every hand-in waiting, in one transaction, and goes on until none
// is left; a hand-in that arrives meanwhile waits for the next group instead
// of a commit (and a write to disk) of its own. Each row shows "已考试" only
// after its group has been committed, so a shown result is a kept one.
void RequestHandler::HandInChange(PendingHandIn handIn) {
    {
        std::lock_guard lock(handInMutex_);
        handIns_.push_back(std::move(handIn));
        if (committing_) return;
        committing_ = true;
    }
    for (;;) {
        std::vector<PendingHandIn> group;
        {
            std::lock_guard lock(handInMutex_);
            // committing_ is cleared under the same lock that pushes. A hand-in pushed later
            // therefore either finds committing_ false and commits itself, or is taken into this
            // loop's next group.
            if (handIns_.empty()) {
                committing_ = false;
                break;
            }
            group.swap(handIns_);
        }
        CommitHandIns(group);
        // Delivery runs outside handInMutex_, so new hand-ins can queue while the status listener
        // runs.
        status_.Deliver();
    }
}

void RequestHandler::CommitHandIns(const std::vector<PendingHandIn>& group) {
    const auto store = [this](const std::vector<const HandInRecord*>& writes) {
        timing::Span commit(timing::Phase::HandInCommit);
        return examinees_.StoreHandIns(writes);
    };
    // ApplyHandIns hands the records to write to store and returns the hand-ins whose write
    // failed. Each failed one gets a notice with its score, time used and hand-in time so they can
    // be noted by hand.
    const auto failed = status_.ApplyHandIns(group, store);
    for (const PendingHandIn* h : failed) {
        Notice("座位号" + h->seat + "的成绩未能写入server.mdb，请记下：得分" + h->score + "，用时" +
               h->timeUsed + "，交卷时间" + h->handInTime + "。");
    }
}

void RequestHandler::CloseDatabase() { examinees_.Close(); }

void RequestHandler::Notice(const std::string& text) {
    NoticeListener listener;
    {
        std::lock_guard lock(listenersMutex_);
        listener = noticeListener_;
    }
    if (listener) {
        listener(text);
    } else {
        // With no listener set, the text is shown as a message with the notice caption.
        ShowMessage(text, kCaptionNotice);
    }
}

}  // namespace vm

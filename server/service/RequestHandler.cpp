#include "server/service/RequestHandler.h"

#include <map>
#include <unordered_map>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Protocol.h"
#include "common/protocol/Requests.h"
#include "common/text/TextFormat.h"
#include "common/ui/Messages.h"
#include "server/service/DecimalText.h"
#include "server/service/ServiceTiming.h"

namespace vm {
namespace {

// The login answers that never change, built once.
std::shared_ptr<const std::string> Refusal(std::string_view text) {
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

void CloseQuietly(CADOConn& db) {
    try {
        db.CloseConnection();
    } catch (const DbError&) {
    }
}

}  // namespace

const char* StatusWordOf(int code) {
    switch (code) {
        case kConnPaperSent: return kStatusLoggedIn;
        case kConnAnswering: return kStatusAnswering;
        case kConnHandedIn: return kStatusDone;
        case kConnLost: return kStatusDisconnected;
        default: return "";
    }
}

RequestHandler::RequestHandler(std::string databaseFile, PaperAssembly& papers,
                               std::shared_ptr<const std::string> settingsAnswer)
    : databaseFile_(std::move(databaseFile)),
      papers_(papers),
      settingsAnswer_(std::move(settingsAnswer)),
      examinees_(databaseFile_),
      clock_([] { return ServiceClock::now(); }) {}

Result<std::shared_ptr<const std::string>> RequestHandler::BuildSettingsAnswer(
    const std::string& timeLimit, const std::string& examName) {
    auto message = proto::BuildLoginAnswer(proto::LoginSettingsText(timeLimit, examName));
    if (!message) return Fail(message.error());
    return std::make_shared<const std::string>(std::move(message).value());
}

void RequestHandler::SetStatusListener(StatusListener listener, StatusRunEnd runEnd) {
    std::lock_guard lock(listenersMutex_);
    statusListener_ = std::move(listener);
    statusRunEnd_ = std::move(runEnd);
}

void RequestHandler::SetNoticeListener(NoticeListener listener) {
    std::lock_guard lock(listenersMutex_);
    noticeListener_ = std::move(listener);
}

void RequestHandler::SetClock(ClockFunction clock) {
    std::lock_guard lock(listenersMutex_);
    clock_ = std::move(clock);
}

ServiceClock::time_point RequestHandler::Now() const {
    ClockFunction clock;
    {
        std::lock_guard lock(listenersMutex_);
        clock = clock_;
    }
    return clock();
}

bool RequestHandler::LoadStatusTable() {
    std::vector<StatusRow> rows;
    bool ok = false;
    CADOConn db;
    db.OpenConnection(databaseFile_);
    if (db.IsOpen()) {
        try {
            auto rs = db.QueryRows(kSqlSelectExaminees, databaseFile_);
            for (; !rs->IsEOF(); rs->MoveNext()) {
                rows.push_back({rs->GetCollect(kColSeat), rs->GetCollect(kColName),
                                rs->GetCollect(kColStatus), rs->GetCollect(kColScore),
                                rs->GetCollect(kColTimeUsed)});
            }
            ok = true;
        } catch (const DbError&) {
            rows.clear();
        }
        CloseQuietly(db);
    }
    // Rows by their exact seat-number text, in table order: every request
    // finds its examinee's rows without walking the whole room.
    std::unordered_map<std::string, std::vector<std::size_t>> rowsBySeat;
    for (std::size_t i = 0; i < rows.size(); ++i) rowsBySeat[rows[i].seat].push_back(i);
    std::lock_guard lock(statusLock_);
    rows_ = std::move(rows);
    rowsBySeat_ = std::move(rowsBySeat);
    return ok;
}

std::vector<StatusRow> RequestHandler::Rows() const {
    std::lock_guard lock(statusLock_);
    return rows_;
}

void RequestHandler::HandleHeartbeat(ConnectionState& conn) {
    conn.lastHeartbeat = Now();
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
            conn.status = kConnAnswering;
            StatusChange(conn.seat, kConnAnswering);
            return {};
        }
        case proto::kRequestHandIn: {
            timing::Span span(timing::Phase::RequestHandIn);
            return HandIn(conn, wireText);
        }
        case proto::kRequestEnded:
            conn.status = kConnNew;
            StatusChange(conn.seat, kConnNew);
            return {};
        default:
            // A code no client sends: nothing to do, keep reading.
            return {};
    }
}

Reply RequestHandler::Login(ConnectionState& conn, std::string_view wireText) {
    auto login = proto::SplitLoginText(wireText);
    if (!login) return {nullptr, NextStep::Lost};  // not a text at all
    const std::string refusal = CheckLogin(login->seat, login->name);
    conn.status = kConnAnswered;
    if (!refusal.empty()) {
        // Clears the row only when this connection had an accepted login before.
        StatusChange(conn.seat, kConnAnswered);
        return {Refusal(refusal), NextStep::FinalRead};
    }
    conn.seat = login->seat;
    StatusChange(conn.seat, kConnAnswered);
    return {settingsAnswer_, NextStep::ReadHeader};
}

Reply RequestHandler::Confirm(ConnectionState& conn) {
    // The paper carries the reference answers: only an accepted login gets it.
    if (!conn.seat) return {nullptr, NextStep::Close};
    auto paper = [&] {
        timing::Span span(timing::Phase::PaperDraw);
        return papers_.PaperForConnection(&*conn.seat);
    }();
    if (!paper) {
        Notice("座位号" + *conn.seat + "的考卷未能生成：" + paper.error());
        return {nullptr, NextStep::Close};
    }
    conn.status = kConnPaperSent;
    StatusChange(conn.seat, kConnPaperSent);
    return {*paper, NextStep::ReadHeader};
}

Reply RequestHandler::HandIn(ConnectionState& conn, std::string_view wireText) {
    auto handIn = proto::SplitHandInText(wireText);
    // Only the seat of this connection's accepted login can hand in.
    if (!handIn || !conn.seat || handIn->seat != *conn.seat) return {nullptr, NextStep::FinalRead};
    const std::string timeUsed = FormatSeconds(LeadingInteger(handIn->seconds));
    conn.status = kConnHandedIn;
    StatusChange(conn.seat, kConnHandedIn, handIn->score, timeUsed, handIn->time);
    return {nullptr, NextStep::FinalRead};
}

void RequestHandler::ConnectionLost(ConnectionState& conn) {
    if (conn.status == kConnAnswered || conn.status == kConnAnswering) {
        conn.status = kConnLost;
        StatusChange(conn.seat, kConnLost);
    }
}

bool RequestHandler::TimeOutIfSilent(ConnectionState& conn, ServiceClock::time_point now) {
    if (conn.status != kConnAnswering || !conn.heartbeatSeen) return false;
    const auto silent = now - conn.lastHeartbeat;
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
    if (found == LoginMatch::Unreadable) return std::string(kRefusalNoExamineeList);
    if (found == LoginMatch::NotFound) return std::string(proto::kRefusalWrongSeatOrName);

    timing::Guard lock(statusLock_, timing::Phase::StatusLockWait, timing::Phase::StatusLockHeld);
    const auto seatRows = rowsBySeat_.find(seat);
    if (seatRows == rowsBySeat_.end()) return {};
    for (std::size_t i : seatRows->second) {
        const StatusRow& row = rows_[i];
        if (row.status.empty()) return {};
        if (row.status == kStatusLoggedIn || row.status == kStatusAnswering)
            return std::string(proto::kRefusalAlreadyLoggedIn);
        if (row.status == kStatusDone) return std::string(proto::kRefusalExamDone);
        if (row.status == kStatusDisconnected) return std::string(proto::kRefusalDisconnected);
    }
    return {};
}

void RequestHandler::StatusChange(const std::optional<std::string>& seat, int code,
                                  const std::string& score, const std::string& timeUsed,
                                  const std::string& handInTime) {
    if (!seat) return;
    if (code == kConnHandedIn) {
        HandInChange({*seat, score, timeUsed, handInTime});
        return;
    }
    const std::string word = StatusWordOf(code);
    {
        timing::Guard lock(statusLock_, timing::Phase::StatusLockWait, timing::Phase::StatusLockHeld);
        const auto seatRows = rowsBySeat_.find(*seat);
        if (seatRows == rowsBySeat_.end()) return;
        std::vector<StatusEvent> events;
        if (code == kConnNew) {
            // Every row of that seat is cleared, so the list and the table agree.
            for (std::size_t i : seatRows->second) {
                rows_[i].status.clear();
                events.push_back({i, rows_[i], code, true});
            }
        } else {
            const std::size_t i = seatRows->second.front();
            rows_[i].status = word;
            events.push_back({i, rows_[i], code, true});
        }
        std::lock_guard queueLock(queueMutex_);
        for (auto& e : events) queue_.push_back(std::move(e));
    }
    Deliver();
}

bool RequestHandler::ResetStatusIf(std::size_t row, const std::string& expected) {
    if (expected != kStatusLoggedIn && expected != kStatusDisconnected) return false;
    {
        std::lock_guard lock(statusLock_);
        if (row >= rows_.size() || rows_[row].status != expected) return false;
        rows_[row].status.clear();
        std::lock_guard queueLock(queueMutex_);
        queue_.push_back({row, rows_[row], kConnNew, true});
    }
    Deliver();
    return true;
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
            if (handIns_.empty()) {
                committing_ = false;
                break;
            }
            group.swap(handIns_);
        }
        CommitHandIns(group);
        Deliver();
    }
}

void RequestHandler::CommitHandIns(const std::vector<PendingHandIn>& group) {
    std::vector<const PendingHandIn*> failed;
    {
        // The status lock covers the write and the rows, so a login check
        // never sees a hand-in half applied.
        timing::Guard lock(statusLock_, timing::Phase::StatusLockWait, timing::Phase::StatusLockHeld);
        // Only a seat with a row in the status table is written.
        std::vector<std::pair<const PendingHandIn*, std::size_t>> known;
        for (const PendingHandIn& h : group) {
            const auto seatRows = rowsBySeat_.find(h.seat);
            if (seatRows != rowsBySeat_.end()) known.emplace_back(&h, seatRows->second.front());
        }
        if (known.empty()) return;
        std::vector<const PendingHandIn*> writes;
        writes.reserve(known.size());
        for (const auto& [h, i] : known) writes.push_back(h);
        std::vector<bool> stored;
        {
            timing::Span commit(timing::Phase::HandInCommit);
            stored = examinees_.StoreHandIns(writes);
        }
        std::lock_guard queueLock(queueMutex_);
        for (std::size_t k = 0; k < known.size(); ++k) {
            const auto& [h, i] = known[k];
            rows_[i].score = h->score;
            rows_[i].timeUsed = h->timeUsed;
            rows_[i].status = kStatusDone;
            queue_.push_back({i, rows_[i], kConnHandedIn, stored[k]});
            if (!stored[k]) failed.push_back(h);
        }
    }
    for (const PendingHandIn* h : failed) {
        Notice("座位号" + h->seat + "的成绩未能写入server.mdb，请记下：得分" + h->score + "，用时" +
               h->timeUsed + "，交卷时间" + h->handInTime + "。");
    }
}

void RequestHandler::Deliver() {
    // One deliverer at a time, in order. A thread that finds another one
    // delivering leaves its events to it and goes back to its connections
    // instead of waiting for the listener (a slow console, a busy window).
    timing::Span span(timing::Phase::Deliver);
    for (;;) {
        {
            std::unique_lock delivery(deliveryMutex_, std::try_to_lock);
            if (!delivery.owns_lock()) return;
            StatusListener listener;
            StatusRunEnd runEnd;
            {
                std::lock_guard lock(listenersMutex_);
                listener = statusListener_;
                runEnd = statusRunEnd_;
            }
            // Every event waiting is taken in one go, in order; the two
            // vectors change places, so neither allocates once grown.
            for (;;) {
                delivering_.clear();
                {
                    std::lock_guard queueLock(queueMutex_);
                    if (queue_.empty()) break;
                    delivering_.swap(queue_);
                }
                if (!listener) continue;
                for (const StatusEvent& event : delivering_) {
                    timing::Span call(timing::Phase::Listener);
                    listener(event);
                }
                if (runEnd) runEnd();
            }
        }
        // An event queued while this thread was finishing may have found the
        // delivery still taken: look once more after letting go.
        std::lock_guard queueLock(queueMutex_);
        if (queue_.empty()) return;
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
        ShowMessage(text, "提示");
    }
}

}  // namespace vm

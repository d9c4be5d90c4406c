#include "server/service/StatusTable.h"

#include <utility>

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "server/service/ServiceTiming.h"

namespace vm {

void StatusTable::SetListener(StatusListener listener, StatusRunEnd runEnd) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
    runEnd_ = std::move(runEnd);
}

bool StatusTable::Load(const std::string& databaseFile) {
    std::vector<StatusRow> rows;
    bool ok = false;
    {
        ScopedConnection db(databaseFile);
        if (db.IsOpen()) {
            try {
                auto rs = db.QueryRows(kSqlSelectExaminees, databaseFile);
                for (; !rs->IsEOF(); rs->MoveNext()) {
                    rows.push_back({rs->GetCollect(kColSeat), rs->GetCollect(kColName),
                                    rs->GetCollect(kColStatus), rs->GetCollect(kColScore),
                                    rs->GetCollect(kColTimeUsed)});
                }
                ok = true;
            } catch (const DbError&) {
                rows.clear();
            }
        }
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

std::vector<StatusRow> StatusTable::Rows() const {
    std::lock_guard lock(statusLock_);
    return rows_;
}

std::string StatusTable::LoginRefusal(const std::string& seat) const {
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

void StatusTable::Queue(std::vector<StatusEvent>& events) {
    std::lock_guard queueLock(queueMutex_);
    for (auto& e : events) queue_.push_back(std::move(e));
}

void StatusTable::Record(const std::string& seat, ConnectionStatus code) {
    const std::string word = StatusWordOf(code);
    timing::Guard lock(statusLock_, timing::Phase::StatusLockWait, timing::Phase::StatusLockHeld);
    const auto seatRows = rowsBySeat_.find(seat);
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
    Queue(events);
}

void StatusTable::Change(const std::string& seat, ConnectionStatus code) {
    Record(seat, code);
    Deliver();
}

bool StatusTable::ResetIf(std::size_t row, const std::string& expected) {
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

std::vector<const HandInRecord*> StatusTable::ApplyHandIns(const std::vector<HandInRecord>& group,
                                                          const StoreHandIns& store) {
    std::vector<const HandInRecord*> failed;
    // The status lock covers the write and the rows, so a login check never
    // sees a hand-in half applied.
    timing::Guard lock(statusLock_, timing::Phase::StatusLockWait, timing::Phase::StatusLockHeld);
    // Only a seat with a row in the status table is written.
    std::vector<std::pair<const HandInRecord*, std::size_t>> known;
    for (const HandInRecord& h : group) {
        const auto seatRows = rowsBySeat_.find(h.seat);
        if (seatRows != rowsBySeat_.end()) known.emplace_back(&h, seatRows->second.front());
    }
    if (known.empty()) return failed;
    std::vector<const HandInRecord*> writes;
    writes.reserve(known.size());
    for (const auto& [h, i] : known) writes.push_back(h);
    const std::vector<bool> stored = store(writes);
    std::lock_guard queueLock(queueMutex_);
    for (std::size_t k = 0; k < known.size(); ++k) {
        const auto& [h, i] = known[k];
        rows_[i].score = h->score;
        rows_[i].timeUsed = h->timeUsed;
        rows_[i].status = kStatusDone;
        queue_.push_back({i, rows_[i], kConnHandedIn, stored[k]});
        if (!stored[k]) failed.push_back(h);
    }
    return failed;
}

void StatusTable::Deliver() {
    // One deliverer at a time, in order. A thread that finds another one
    // delivering leaves its events to it and goes back to its connections
    // instead of waiting for the listener (a slow console, a busy window).
    timing::Span span(timing::Phase::Deliver);
    {
        std::lock_guard queueLock(queueMutex_);
        if (queue_.empty()) return;  // most calls after a request: nothing to deliver
    }
    for (;;) {
        {
            std::unique_lock delivery(deliveryMutex_, std::try_to_lock);
            if (!delivery.owns_lock()) return;
            StatusListener listener;
            StatusRunEnd runEnd;
            {
                std::lock_guard lock(listenerMutex_);
                listener = listener_;
                runEnd = runEnd_;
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

}  // namespace vm

// The status table of the exam service (the examinee list of the service
// window) and the delivery of its changes to the status listener.
//
// Locks: the status lock guards the rows. The request handling holds it only
// through this class: from the seat check of a login to its end, and across
// a whole group of hand-ins including their database write (ApplyHandIns), so
// a login check never sees a hand-in half applied. It is never held together
// with the paper lock, and the client registry's lock is always taken before
// it, never after. The queue lock is a leaf lock, taken under the status
// lock.
//
// Status events leave in the order the changes were made, one run at a time,
// after the status lock is released: the thread that made a change delivers
// the waiting events, unless another thread is delivering already, which
// then delivers them too (a thread never waits for a slow listener).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/service/ExamineeTable.h"
#include "server/service/StatusTypes.h"

namespace vm {

using StatusListener = std::function<void(const StatusEvent&)>;
// Called after each run of status events has been handed to the listener
// (a printer writes its lines out here, in one go).
using StatusRunEnd = std::function<void()>;

class StatusTable {
public:
    void SetListener(StatusListener listener, StatusRunEnd runEnd = {});

    // Reads the rows from the examinee table of the file, in its order.
    // False (and an empty table) when the examinee table cannot be read.
    bool Load(const std::string& databaseFile);
    std::vector<StatusRow> Rows() const;

    // The refusal of a login on this exact seat-number text by the status of
    // its rows; "" when its rows let it log in (or it has none).
    std::string LoginRefusal(const std::string& seat) const;

    // Applies a status other than a hand-in to the rows of an exact
    // seat-number text (kConnNew clears every row of the seat, any other the
    // first) and queues its events; the caller delivers.
    void Record(const std::string& seat, ConnectionStatus code);
    // Record, then deliver.
    void Change(const std::string& seat, ConnectionStatus code);

    // Clears row `row`'s status word only when it still is `expected`, one of
    // "已登录" and "已断线", checked and changed under the status lock; then
    // delivers. False, and nothing changed, otherwise.
    bool ResetIf(std::size_t row, const std::string& expected);

    // Writes a group of hand-ins and shows them, under the status lock: the
    // hand-ins of seats with a row are passed to `store` (which returns each
    // one's result, in order), then each such seat's first row shows its
    // score, time used and "已考试", with an event that says whether it was
    // stored. Hand-ins of unknown seats are dropped. Returns the hand-ins
    // that could not be stored. The caller delivers.
    using StoreHandIns = std::function<std::vector<bool>(const std::vector<const HandInRecord*>&)>;
    std::vector<const HandInRecord*> ApplyHandIns(const std::vector<HandInRecord>& group,
                                                  const StoreHandIns& store);

    // Hands the waiting events to the listener (see above).
    void Deliver();

private:
    void Queue(std::vector<StatusEvent>& events);

    mutable std::mutex statusLock_;
    std::vector<StatusRow> rows_;
    // The rows of each exact seat-number text, in table order.
    std::unordered_map<std::string, std::vector<std::size_t>> rowsBySeat_;

    std::mutex queueMutex_;  // leaf lock: taken under the status lock
    std::vector<StatusEvent> queue_;
    std::mutex deliveryMutex_;  // one deliverer at a time, in order
    std::vector<StatusEvent> delivering_;  // the run being delivered (deliveryMutex_)

    mutable std::mutex listenerMutex_;
    StatusListener listener_;
    StatusRunEnd runEnd_;
};

}  // namespace vm

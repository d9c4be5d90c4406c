// What the exam service does with each message of a client: the login check
// against the examinee table and the status table, the answers, the papers,
// the status changes, the stored hand-in, and the heartbeat time-out.
//
// Threads and locks: requests of one connection never run at the same time
// (the engine runs them one after another on the connection's strand);
// requests of different connections run on different worker threads. The
// status table (StatusTable.h) keeps its own lock and delivers its events;
// hand-ins are gathered here into groups for one commit each.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/ExamineeTable.h"
#include "server/service/PaperAssembly.h"
#include "server/service/StatusTable.h"
#include "server/service/StatusTypes.h"

namespace vm {

using ServiceClock = std::chrono::steady_clock;
// Source of the current time; tests put in a clock they control.
using ClockFunction = std::function<ServiceClock::time_point()>;
// A failure that concerns no single answer (a score that could not be
// stored, a paper that could not be made, a failed accept). Must not wait.
using NoticeListener = std::function<void(const std::string&)>;

// Refusal of a login when the examinee table cannot be read.
inline constexpr std::string_view kRefusalNoExamineeList = "无法读取考生名单，登录失败！请报告管理员。";

// Two minutes without a heartbeat while answering: the connection is lost.
inline constexpr std::chrono::seconds kHeartbeatTimeout{120};

// The part of a connection context that request handling reads and writes.
// Only the connection's own strand touches it.
struct ConnectionState {
    ConnectionStatus status = kConnNew;
    ServiceClock::time_point lastHeartbeat{};
    bool heartbeatSeen = false;
    // The exact seat-number text of this connection's accepted login.
    std::optional<std::string> seat;
};

// What the engine does after a request.
enum class NextStep {
    ReadHeader,  // go on reading requests
    FinalRead,   // one more read, whatever it brings, then close
    Close,       // close at once, without the rules for a lost connection
    Lost,        // apply the rules for a lost connection, then close
};

struct Reply {
    // A whole message to send (header and text), or none.
    std::shared_ptr<const std::string> message;
    NextStep next = NextStep::ReadHeader;
};

class RequestHandler {
public:
    // settingsAnswer is the answer to every accepted login, made by
    // BuildSettingsAnswer from the texts of the exam settings.
    RequestHandler(std::string databaseFile, PaperAssembly& papers,
                   std::shared_ptr<const std::string> settingsAnswer);

    // The accepting login answer, built once: time limit + "|" + exam name.
    // Fails when it cannot travel in a login answer.
    static Result<std::shared_ptr<const std::string>> BuildSettingsAnswer(
        const std::string& timeLimit, const std::string& examName);

    void SetStatusListener(StatusListener listener, StatusRunEnd runEnd = {});
    void SetNoticeListener(NoticeListener listener);
    void SetClock(ClockFunction clock);
    ServiceClock::time_point Now() const;

    // The status table, read from the examinee table in its order.
    // False (and an empty table) when the examinee table cannot be read.
    bool LoadStatusTable();
    std::vector<StatusRow> Rows() const;

    // Called by the engine on the connection's strand. The status changes of
    // a request other than a hand-in are applied at once and their events
    // queued; the engine delivers them with DeliverStatus once the request's
    // answer is on its way, so no answer waits for the status listener.
    void HandleHeartbeat(ConnectionState& conn);
    Reply HandleRequest(ConnectionState& conn, std::uint16_t code, std::string_view wireText);
    void DeliverStatus();
    void ConnectionLost(ConnectionState& conn);
    // The heartbeat check for one connection: true when it has timed out
    // (its row now shows "已断线"); the engine then closes it.
    bool TimeOutIfSilent(ConnectionState& conn, ServiceClock::time_point now);

    // "" when the login is accepted, otherwise the refusal text.
    std::string CheckLogin(const std::string& seat, const std::string& name);

    // Applies a status to the rows of an exact seat-number text; for a
    // hand-in (kConnHandedIn) writes the result to server.mdb first. Hand-ins
    // are committed in groups: one that arrives while another thread commits
    // is stored and shown by that thread, right after its group's commit.
    void StatusChange(const std::optional<std::string>& seat, ConnectionStatus code,
                      const std::string& score = {}, const std::string& timeUsed = {},
                      const std::string& handInTime = {});

    // The administrator's status reset of row `row` (counted from 0): clears
    // its status word only when it still is `expected`, one of "已登录" and
    // "已断线", checked and changed under the status lock. False, and nothing
    // changed, otherwise (the row turned "答题中" while the question was open).
    bool ResetStatusIf(std::size_t row, const std::string& expected);

    void Notice(const std::string& text);

    // The service has stopped: the examinee table's connection is closed
    // (opened again if a request still comes).
    void CloseDatabase();

private:
    Reply Login(ConnectionState& conn, std::string_view wireText);
    Reply Confirm(ConnectionState& conn);
    Reply HandIn(ConnectionState& conn, std::string_view wireText);
    // A request's status change other than a hand-in; delivered by DeliverStatus.
    void Record(const std::optional<std::string>& seat, ConnectionStatus code);
    using PendingHandIn = HandInRecord;
    void HandInChange(PendingHandIn handIn);
    void CommitHandIns(const std::vector<PendingHandIn>& group);

    const std::string databaseFile_;
    PaperAssembly& papers_;
    const std::shared_ptr<const std::string> settingsAnswer_;
    // Names and seat numbers for the login check; the hand-ins' writes.
    ExamineeTable examinees_;

    StatusTable status_;

    // Hand-ins waiting for their group commit; committing_ is set while a
    // thread commits groups.
    std::mutex handInMutex_;
    std::vector<PendingHandIn> handIns_;
    bool committing_ = false;

    mutable std::mutex listenersMutex_;
    NoticeListener noticeListener_;
    ClockFunction clock_;
};

}  // namespace vm

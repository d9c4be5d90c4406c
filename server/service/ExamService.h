// The exam service core: what the service window and `velmora-cli serve`
// drive. No window code; status changes leave through a listener.
//
//   ExamService service;                 // works on "server.mdb" in the working folder
//   service.SetStatusListener(...);      // one call per changed row
//   if (!service.Open(settings)) ...     // status table, interim, paper A
//   if (!service.Start(5561)) ...        // paper B, listening, worker threads
//   every 60 s: service.CheckHeartbeats();
//   service.Stop();                      // all threads ended, connections freed
//   service.RemoveInterim();             // leaving through the exit button
//
// Open, Start, CheckHeartbeats, ResetStatus, Stop and RemoveInterim are called
// from one controlling thread. Listeners are called on worker threads (and on
// the controlling thread for CheckHeartbeats and ResetStatus); they must not
// wait for the controlling thread and must not call Stop. A window posts each
// event to its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/service/ExamSettings.h"
#include "server/service/PaperAssembly.h"
#include "server/service/RequestHandler.h"
#include "server/service/StatusTypes.h"

namespace vm {

class ConnectionEngine;
class KeepConnections;

// Opening refused: the examinee table cannot be read, so no result could be stored.
inline constexpr const char* kOpenExamineesUnreadable = "无法读取考生名单，不能开启考试服务！";

class ExamService {
public:
    explicit ExamService(std::string databaseFile = "server.mdb");
    ~ExamService();  // stops the service
    ExamService(const ExamService&) = delete;
    ExamService& operator=(const ExamService&) = delete;

    // Set before Open. Events come one at a time, in the order of the
    // changes; runEnd (optional) follows each run of events handed over
    // together, so a printer can write a run's lines in one go.
    void SetStatusListener(StatusListener listener, StatusRunEnd runEnd = {});
    // Failures that concern no single row (a score that could not be stored,
    // a random paper that could not be made, an accept that failed). Without
    // a listener they are shown through vm::ShowMessage with caption "提示".
    void SetNoticeListener(NoticeListener listener);
    // The clock of the heartbeat check (tests).
    void SetClock(ClockFunction clock);

    // Opens the service with the six texts of the exam settings: reads the
    // status table from the examinee table, prepares `interim`, and makes
    // paper A, or for random papers takes the snapshot of the bank they are
    // drawn from. From here to Stop the database connections of the service's
    // short pieces of work are kept for reuse. A failure (an unreadable
    // examinee table, a paper that cannot be made) is shown and leaves the
    // service closed. Opening twice is refused.
    bool Open(const ExamSettings& settings);
    bool IsOpen() const;
    const ExamSettings& Settings() const { return settings_; }

    // The status table (row i is row i of the examinee list).
    std::vector<StatusRow> Rows() const;

    // Makes paper B for "AB卷", then listens on 0.0.0.0:port (0: any free
    // port) and starts the worker threads. A failure shows its message and
    // leaves the service stopped; another Start may follow. Once running, a
    // further Start is refused.
    bool Start(std::uint16_t port = 5561);
    bool IsRunning() const;
    std::uint16_t Port() const;
    std::size_t WorkerCount() const;

    // The 60-second check: connections answering without a heartbeat for two
    // minutes become "已断线" and are closed. Returns how many.
    std::size_t CheckHeartbeats();
    // Live connections in the client registry (0 when never started).
    std::size_t LiveConnections() const;
    // The administrator's status reset of a row: status code 5 for that exact
    // seat-number text; the row's status word becomes empty.
    void ResetStatus(const std::string& seat);
    // The status reset of the service window: row `row` (from 0) loses its
    // status word only if that still is `expected` ("已登录" or "已断线") when
    // the administrator has answered; a row that has changed meanwhile is
    // left alone. True when the row was cleared.
    bool ResetStatus(std::size_t row, const std::string& expected);

    // Ends accepting, closes every connection and ends every worker thread.
    void Stop();
    // Drops `interim` from server.mdb (the exit button). The result is only
    // informative; the service ends either way.
    bool RemoveInterim();

private:
    const std::string databaseFile_;
    std::unique_ptr<KeepConnections> keepConnections_;
    ExamSettings settings_;
    std::unique_ptr<PaperAssembly> papers_;
    std::unique_ptr<RequestHandler> handler_;
    std::unique_ptr<ConnectionEngine> engine_;
    StatusListener statusListener_;
    StatusRunEnd statusRunEnd_;
    NoticeListener noticeListener_;
    ClockFunction clock_;
    // Open, Start, Stop, CheckHeartbeats and ResetStatus run one at a time.
    std::mutex control_;
    // Guards the three objects' pointers for the queries, which may come from
    // listeners on worker threads while Stop waits for those threads.
    mutable std::mutex objects_;
};

}  // namespace vm

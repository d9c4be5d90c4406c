// The exam service window over a real service on a free port, with examinees
// that connect through the examinee program's own socket class.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "client/core/CClientSocket.h"
#include "common/protocol/Answers.h"
#include "server/service/gui/CServerDlg.h"
#include "server/service/tests/BankFixture.h"

namespace vm::test {

using namespace std::chrono_literals;

// One examinee's connection, speaking as the examinee program does.
class Examinee {
public:
    bool Connect(std::uint16_t port);
    std::optional<proto::LoginAnswer> Login(const std::string& seat, const std::string& name);
    bool Confirm();  // login confirmation and the whole paper
    bool Start();
    bool Heartbeat();
    bool HandIn(const std::string& seat, double score, long long seconds);
    // True when the service has closed the connection.
    bool ClosedByService();
    void Close() { socket_.Close(); }

private:
    CClientSocket socket_;
    std::string loginRequest_;
};

// A message sink that runs `hook` while each message is "open" (before it is
// answered), then records it and answers from the queue like RecordingSink.
class HookSink : public IMessageSink {
public:
    explicit HookSink(std::function<void(const Message&)> hook) : hook_(std::move(hook)) {}
    MsgAnswer Show(const Message& message) override {
        if (hook_) hook_(message);
        return recorder.Show(message);
    }
    RecordingSink recorder;

private:
    std::function<void(const Message&)> hook_;
};

class WindowFixture : public BankFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static ExamSettings Settings(const std::string& paperType = "统一卷",
                                 const std::string& examName = "期末考试");
    // Opens the window (shown, not modal) on port 0 unless told otherwise.
    CServerDlg& OpenWindow(const ExamSettings& settings = Settings(), std::uint16_t port = 0);
    // Presses the start button; fails the test unless the service runs.
    void StartService();

    // Processes the window's events until the predicate holds (bounded).
    static bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 10s);
    // The list's text in a row and column, as the view shows it.
    QString Cell(int row, int column) const;
    bool WaitForCell(int row, int column, const QString& text);
    // Right-clicks a cell of the list (a row past the end: below the rows).
    void RightClick(int row, int column);
    // Whether server.mdb still has the table `interim`.
    bool InterimExists();

    std::unique_ptr<CServerDlg> window;
};

}  // namespace vm::test

/*
 * Drives the exam service window in tests. Examinee speaks the client protocol over a
 * CClientSocket, and WindowFixture builds on BankFixture's question bank to open a CServerDlg,
 * press its start button and read or click its list. Login must come before Confirm.
 */
#include "server/service/gui/tests/WindowFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <thread>

#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "common/protocol/Requests.h"

namespace vm::test {

bool Examinee::Connect(std::uint16_t port) { return socket_.Connect(0x7F000001u, port); }

std::optional<proto::LoginAnswer> Examinee::Login(const std::string& seat, const std::string& name) {
    auto request = proto::BuildLoginRequest(seat, name);
    if (!request || !socket_.SendRequest(*request)) return std::nullopt;
    // Kept for Confirm, which builds the login confirmation from this exact request.
    loginRequest_ = *request;
    const std::string reply = socket_.ReceiveReply();
    if (reply.empty()) return std::nullopt;
    auto answer = proto::ParseLoginAnswer(reply);
    if (!answer) return std::nullopt;
    return *answer;
}

bool Examinee::Confirm() {
    auto request = proto::BuildLoginConfirmation(loginRequest_);
    return request && socket_.SendRequest(*request) && socket_.ReceivePaper();
}

bool Examinee::Start() { return socket_.SendRequest(proto::BuildStartRequest()); }

bool Examinee::Heartbeat() { return socket_.SendHeartbeat(); }

bool Examinee::HandIn(const std::string& seat, double score, long long seconds) {
    auto request = proto::BuildHandIn(seat, score, seconds, "2026-12-15 10:31:07");
    return request && socket_.SendRequest(*request);
}

bool Examinee::ClosedByService() { return socket_.ReceiveReply().empty(); }

void WindowFixture::SetUp() {
    BankFixture::SetUp();
    SetProgramName("Velmora");
    // Gives the bank 24 questions: 12 single-choice, 6 true/false and 6 multiple-choice.
    AddNumberedQuestions(kTypeSingle, 12, "单");
    AddNumberedQuestions(kTypeTrueFalse, 6, "判");
    AddNumberedQuestions(kTypeMultiple, 6, "多");
}

void WindowFixture::TearDown() {
    // Done before the base teardown, so no window or service thread still runs when the base
    // fixture's teardown starts.
    window.reset();  // the service stops: every worker thread ended
    BankFixture::TearDown();
}

ExamSettings WindowFixture::Settings(const std::string& paperType, const std::string& examName) {
    return ExamSettings{"10", "5", "5", examName, "60", paperType};
}

CServerDlg& WindowFixture::OpenWindow(const ExamSettings& settings, std::uint16_t port) {
    // Assigning destroys any earlier window, and its service, after the new one is built.
    window = std::make_unique<CServerDlg>(settings, port);
    window->show();
    return *window;
}

void WindowFixture::StartService() {
    auto* start = gui::FindControl<QPushButton>(window.get(), CServerDlg::kIdStart);
    // A failed assertion here ends only this helper; the calling test goes on unless it checks for
    // a fatal failure.
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(window->Service().IsRunning());
    ASSERT_NE(window->Service().Port(), 0);
}

bool WindowFixture::WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is tried before the clock, so one already true returns at once even with a
    // zero timeout. Each miss processes events for up to 10 ms, then sleeps 2 ms.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

QString WindowFixture::Cell(int row, int column) const {
    auto* list = gui::FindControl<QTableView>(window.get(), CServerDlg::kIdList);
    // A row or column outside the model gives an invalid index, whose empty data reads as an empty
    // string.
    return list->model()->index(row, column).data().toString();
}

bool WindowFixture::WaitForCell(int row, int column, const QString& text) {
    return WaitFor([&] { return Cell(row, column) == text; });
}

void WindowFixture::RightClick(int row, int column) {
    auto* list = gui::FindControl<QTableView>(window.get(), CServerDlg::kIdList);
    QPoint at;
    const int rows = list->model()->rowCount();
    if (row < rows) {
        at = list->visualRect(list->model()->index(row, column)).center();
    } else {
        // Below the last row, in the same column.
        const QRect last = list->visualRect(list->model()->index(rows - 1, column));
        // With 3 rows, row 3 lands one row height below the last row's bottom edge and row 4 lands
        // two heights below.
        at = QPoint(last.center().x(), last.bottom() + last.height() * (row - rows + 1));
    }
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    // Lets the click's handling run before the caller inspects the result.
    QApplication::processEvents();
}

bool WindowFixture::InterimExists() {
    // count(*) comes back as text, so the table exists exactly when that text is "1".
    return QueryText("select count(*) from sqlite_master where type='table' and name='interim'") == "1";
}

}  // namespace vm::test

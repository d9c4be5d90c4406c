/*
 * Shared helpers for the client window tests. Exam options use short timers and a keyboard lock
 * that only counts. Papers are built from generated questions and encoded for the scripted
 * service. Other helpers read back the codes the service received and the answers stored in
 * client.mdb, and poll while running the event loop. NoticeRecorder watches the whole application
 * for notice dialogs being shown and fills in their caption and text one event-loop turn later.
 */
#include "client/gui/tests/ClientWindowSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "client/gui/CMyMsgDlg.h"

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/text/WireCodec.h"

namespace vm::test {

ExamOptions FastOptions(std::uint16_t port, LockCounter& locks) {
    using namespace std::chrono_literals;
    ExamOptions options;
    options.connection.port = port;
    options.connection.connectTimeout = 2s;
    options.connection.replyTimeout = 2s;
    // Each time the window takes the lock-down, the factory counts it in locks.
    options.keyboardLock = locks.Factory();
    // Every period is a few milliseconds, so the clock, the countdown, the heartbeats and the
    // notices all run fast.
    options.clockPeriod = 20ms;
    options.countdownPeriod = 2ms;
    options.heartbeatPeriod = 10ms;
    options.noticeTick = 5ms;
    return options;
}

proto::PaperQuestion Question(const std::string& type, const std::string& answer,
                              const std::string& points, const std::string& stem) {
    // The fields go in aggregate order: type, stem, answer, points, then four option texts.
    return {type, stem, answer, points, "选项A", "选项B", "选项C", "选项D"};
}

// PaperOf(2, 1, 1) gives four questions in order: stems 单0 and 单1, then 判0, then 多0.
proto::Paper PaperOf(int s, int t, int m, bool random) {
    proto::Paper paper;
    paper.random = random;
    for (int i = 0; i < s; ++i) paper.questions.push_back(Question(kTypeSingle, "A", "5", "单" + std::to_string(i)));
    for (int i = 0; i < t; ++i) {
        auto q = Question(kTypeTrueFalse, "A", "2", "判" + std::to_string(i));
        q.a = "正确";
        q.b = "错误";
        // A true/false question has just two options; C and D are left empty.
        q.c = q.d = "";
        paper.questions.push_back(q);
    }
    for (int i = 0; i < m; ++i) paper.questions.push_back(Question(kTypeMultiple, "AC", "4", "多" + std::to_string(i)));
    return paper;
}

std::string Wire(const std::string& utf8) { return *Utf8ToWire(utf8); }

std::string PaperPayload(const proto::Paper& paper) {
    auto text = proto::BuildPaperText(paper);
    EXPECT_TRUE(text) << text.error();
    return Wire(*text);
}

FakeService::Script Serve(const proto::Paper& paper, const std::string& loginAnswer) {
    return ServeLogin(Wire(loginAnswer), PaperPayload(paper));
}

std::vector<int> Codes(FakeService& service) {
    std::vector<int> codes;
    // Heartbeats are recorded as 100 so that tests can count them or strip them out.
    for (const auto& f : service.Received()) codes.push_back(f.type == proto::kHeartbeat ? 100 : f.Code());
    return codes;
}

std::vector<std::string> StoredAnswers() {
    std::vector<std::string> answers;
    CADOConn db;
    db.OpenConnection(kClientDb);
    auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
    for (; rows->IsOpen() && !rows->IsEOF(); rows->MoveNext())
        answers.push_back(rows->IsNull(kColReply) ? "<null>" : rows->GetCollect(kColReply));
    db.CloseConnection();
    return answers;
}

// Checks the predicate first, then every 2 ms while running events, and returns false once more
// than timeoutMs has passed.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(2);
    }
    return true;
}

NoticeRecorder::NoticeRecorder(std::function<std::string()> atOpen) : atOpen_(std::move(atOpen)) {
    // An application-wide filter sees the Show event of every widget, including modal notices
    // created elsewhere.
    qApp->installEventFilter(this);
}

NoticeRecorder::~NoticeRecorder() { qApp->removeEventFilter(this); }

bool NoticeRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) return false;
    auto* notice = qobject_cast<CMyMsgDlg*>(watched);
    if (!notice) return false;
    // Stores an index rather than a reference, because later notices may grow the vector before
    // the deferred update runs.
    const std::size_t index = seen.size();
    seen.push_back({{}, {}, atOpen_ ? atOpen_() : std::string()});
    // Caption and text are set as the notice shows itself.
    QTimer::singleShot(0, notice, [this, notice, index] {
        seen[index].caption = notice->windowTitle().toStdString();
        seen[index].text = TextOf(notice, CMyMsgDlg::IDC_MESSAGE);
        if (onOpen) onOpen(*notice);
    });
    // Returning false lets the Show event reach the notice as usual.
    return false;
}

}  // namespace vm::test

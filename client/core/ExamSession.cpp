/*
 * Runs one examinee's exam: the login over the socket, the paper stored in client.mdb, answers
 * saved to and scored from that file, the countdown, the heartbeat, the hand-in and the review.
 * stage_ orders the calls: Login moves NotLoggedIn to NotStarted, Start to Started, HandIn to
 * HandedIn and, if chosen, Review, and End or Teardown to Ended; the main steps refuse outside
 * their stage. The socket and a KeepConnections on client.mdb are held from Login to Teardown, and
 * each query here opens its own ScopedConnection through WithClientDb.
 */
#include "client/core/ExamSession.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "client/core/PaperReading.h"
#include "client/core/PaperStore.h"
#include "common/db/ConnectionReuse.h"
#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Requests.h"
#include "common/text/ClockText.h"
#include "common/text/LeadingNumber.h"
#include "common/text/TextFormat.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"

namespace vm {
namespace {

constexpr const char* kSqlSaveReply = "update question set 答题=? where 编号=?";

// Runs `work` on an open client.mdb; `failed` when the file cannot be
// opened, a statement throws, or the last query failed (its recordset is not
// open when the connection closes).
template <class R, class F>
R WithClientDb(R failed, F&& work) {
    ScopedConnection db(kClientDb);
    if (!db.IsOpen()) return failed;
    try {
        R result = work(db);
        return db.CloseQuietly() ? result : failed;
    } catch (const DbError&) {
        return failed;
    }
}

std::optional<std::string> ReplyOf(Recordset& rows) {
    // A NULL reply means never answered and stays apart from an empty string, so AnswerMatches can
    // tell the two cases apart.
    if (rows.IsNull(kColReply)) return std::nullopt;
    return rows.GetCollect(kColReply);
}

}  // namespace

ExamSession::ExamSession(ConnectionOptions options) : options_(options) {}

// Only the port is set; both time-outs keep the ConnectionOptions defaults.
ExamSession::ExamSession(std::uint16_t port) : options_{port} {}

ExamSession::~ExamSession() = default;

bool ExamSession::CheckLoginFields(bool addressBlank, std::string_view name,
                                   std::string_view seat) {
    if (addressBlank || name.empty() || seat.empty()) {
        ShowMessage("IP、考生名、座位号均不能为空！");
        return false;
    }
    return true;
}

bool ExamSession::FailLogin(const std::string& message) {
    ShowMessage(message, kCaptionNotice);
    // socket_ may still be null when the failure comes before the socket is made.
    if (socket_) socket_->Close();
    return false;
}

// The paper arrived but cannot be used: the seat is freed ("answering ended")
// before the login fails.
bool ExamSession::RefusePaper(const std::string& message) {
    // The ended request's result is not checked, since the login fails either way.
    socket_->SendRequest(proto::BuildEndedRequest());
    if (message.empty()) {  // the failure has been shown already
        socket_->Close();
        return false;
    }
    return FailLogin(message);
}

bool ExamSession::Login(std::uint32_t address, const std::string& name, const std::string& seat) {
    // A torn-down session never logs in again, and a second Login after a successful one is
    // refused by the stage.
    if (stage_ != SessionStage::NotLoggedIn || tornDown_) return false;
    name_ = name;
    seat_ = seat;
    // Held from here until Teardown, and released at once when the login fails.
    keepClientDb_ = std::make_unique<KeepConnections>(kClientDb);
    if (!LoginConversation(address)) {
        socket_.reset();
        keepClientDb_.reset();
        return false;
    }
    stage_ = SessionStage::NotStarted;
    return true;
}

bool ExamSession::LoginConversation(std::uint32_t address) {
    // The login text must fit the request whole; it is never cut, and a text
    // that does not fit is refused before anything goes out.
    const auto login = proto::BuildLoginRequest(seat_, name_);
    if (!login) return FailLogin(login.error() + "，不能登录！");
    // The confirmation is built from the login request itself, before any connection.
    const auto confirmation = proto::BuildLoginConfirmation(*login);
    if (!confirmation) return FailLogin(confirmation.error());

    socket_ = std::make_unique<CClientSocket>();
    socket_->SetTimeouts(options_.connectTimeout, options_.replyTimeout);
    if (!socket_->Connect(address, options_.port))
        return FailLogin("服务器未开启，或连接服务器失败！");
    if (!socket_->SendRequest(*login)) return FailLogin("发送考生信息失败！");

    const std::string reply = socket_->ReceiveReply();
    if (reply.empty()) return FailLogin("接收登录应答失败！");
    const auto answer = proto::ParseLoginAnswer(reply);
    if (!answer) return FailLogin(answer.error());
    // A well-formed refusal carries the server's own text, shown as it stands.
    if (answer->refused) return FailLogin(answer->refusal);
    timeLimit_ = answer->timeLimit;
    examName_ = answer->examName;

    // The confirmation is sent only after the time limit and exam name are taken, and the next
    // server message read is the paper.
    if (!socket_->SendRequest(*confirmation)) return FailLogin("发送登录状态失败！");
    if (!socket_->ReceivePaper()) return FailLogin("接收试卷失败！");
    const auto paper = ReadPaperPayload(socket_->TakePaperText());
    if (!paper) return RefusePaper("接收试卷失败！\n" + paper.error());

    // The hand-in report (seat, score, seconds, time) must fit its request
    // too, or the result of the exam could never be submitted. The trial
    // report has the longest texts this paper can give: the whole number of
    // the points of all questions with a half after it, all the time used.
    double maxTotal = 0;
    for (const auto& q : paper->questions) maxTotal += std::max(0.0, LeadingNumber(q.points));
    // e.g. 40 questions of 2.5 points give maxTotal 100 and a trial score of 100.5; a limit of
    // "60" gives 3600 seconds.
    if (!proto::BuildHandIn(seat_, std::floor(maxTotal) + 0.5,
                            LeadingInteger(timeLimit_) * 60LL,
                            FormatLocalDateTime(std::time(nullptr)))) {
        return RefusePaper("座位号过长，无法提交成绩，不能参加考试！");
    }

    auto stored = StorePaper(*paper);
    // An empty error means StorePaper has shown its own message, so RefusePaper only frees the
    // seat and closes.
    if (!stored) return RefusePaper(stored.error().empty() ? "" : "保存试卷失败！" + stored.error());
    random_ = stored->random;
    referenceAnswers_ = std::move(stored->referenceAnswers);
    return true;
}

bool ExamSession::Start(ExamKind kind) {
    if (stage_ != SessionStage::NotStarted || !socket_) return false;
    // A mock exam needs a random paper; a formal one runs with either.
    if (!random_ && kind == ExamKind::Mock) {
        ShowMessage("非随机试卷，不能进行模拟考试！", kCaptionNotice);
        return false;
    }
    if (!socket_->SendRequest(proto::BuildStartRequest())) {
        ShowMessage("发送答题状态失败，不能进行考试！", kCaptionNotice);
        return false;
    }
    kind_ = kind;
    // The countdown and heartbeat start only once the start request has gone out; e.g. a limit of
    // "90" gives 5400 seconds.
    remaining_ = LeadingInteger(timeLimit_) * 60LL;
    countdownRunning_ = true;
    heartbeatRunning_ = true;
    stage_ = SessionStage::Started;
    return true;
}

SaveResult ExamSession::SaveAnswer(int n, const AnswerChoice& choice) {
    if (stage_ != SessionStage::Started) return SaveResult::NotAllowed;
    return WithClientDb(SaveResult::Failed, [&](CADOConn& db) {
        // The question's type is read from its stored row, so the encoding follows client.mdb
        // rather than the window.
        auto rows = db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {static_cast<long long>(n)});
        if (!rows->IsOpen() || rows->IsEOF()) return SaveResult::Failed;
        const auto answer = EncodeAnswer(rows->GetCollect(kColType), choice);
        // Kept: the controls give no answer, so the stored one is left as it is, and this is not a
        // failure.
        if (!answer) return SaveResult::Kept;
        return db.ExecuteStatement(kSqlSaveReply, kClientDb, {*answer, static_cast<long long>(n)})
                   ? SaveResult::Saved
                   : SaveResult::Failed;
    });
}

// The total of the exactly matching answers. Nothing when client.mdb cannot
// be read, or its rows are not the paper the reference answers belong to
// (another count, numbers missing or twice).
std::optional<double> ExamSession::Score() const {
    return WithClientDb(std::optional<double>{}, [&](CADOConn& db) -> std::optional<double> {
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        if (!rows->IsOpen()) return std::nullopt;
        if (rows->RecordCount() != static_cast<long>(referenceAnswers_.size())) return std::nullopt;
        std::set<long long> seen;
        double total = 0;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const std::string numberText = rows->GetCollect(kColNumber);
            const long long number = LeadingInteger(numberText);
            if (number < 1 || number > static_cast<long long>(referenceAnswers_.size()) ||
                !seen.insert(number).second) {
                return std::nullopt;
            }
            // Only exactly matching answers add their row's points; an unanswered row adds
            // nothing.
            if (AnswerMatches(ReplyOf(*rows), Reference(static_cast<int>(number))))
                total += LeadingNumber(rows->GetCollect(kColPoints));
        }
        return total;
    });
}

HandInOutcome ExamSession::ConfirmHandIn() {
    if (stage_ != SessionStage::Started) return HandInOutcome::NotAllowed;
    // The countdown pauses while the confirmation is open, so the time spent deciding is not
    // counted.
    countdownRunning_ = false;
    const bool yes = AskYesNo("您确定要交卷!", kCaptionReminder);
    // The exam may have ended while the question was open (a failed heartbeat).
    if (stage_ != SessionStage::Started) return HandInOutcome::NotAllowed;
    if (!yes) {
        // A countdown that has reached zero stays there: "交卷" hands in.
        countdownRunning_ = remaining_ > 0;
        return HandInOutcome::NotConfirmed;
    }
    return HandIn();
}

HandInOutcome ExamSession::HandIn() {
    if (stage_ != SessionStage::Started || !socket_) return HandInOutcome::NotAllowed;
    countdownRunning_ = false;
    // The answer still on screen has not been saved by navigation, so it is saved first; Kept and
    // Saved both let the hand-in go on.
    if (shownAnswer_) {
        if (const auto shown = shownAnswer_()) {
            if (SaveAnswer(shown->number, shown->choice) == SaveResult::Failed) {
                ShowMessage("保存答案失败，无法提交成绩！", kCaptionNotice);
                return HandInOutcome::Failed;
            }
        }
    }

    HandInReport report;
    report.handInTime = FormatLocalDateTime(std::time(nullptr));
    // e.g. a limit of "60" with 600 seconds left gives 3000 seconds used; the max keeps the result
    // from going below zero.
    report.secondsUsed = std::max(0LL, LeadingInteger(timeLimit_) * 60LL - remaining_);
    const auto total = Score();
    if (!total) {
        // Never a score of 0 for answers that could not be read.
        ShowMessage("读取答案失败，无法提交成绩！", kCaptionNotice);
        return HandInOutcome::Failed;
    }
    report.total = *total;
    report.scoreText = FormatScore(report.total);
    report.noticeText = "您这次考试得分为：" + report.scoreText + "分，";
    // Fields joined by '|': seat, score text, seconds used and hand-in time.
    report.reportText = seat_ + "|" + report.scoreText + "|" +
                        std::to_string(report.secondsUsed) + "|" + report.handInTime;

    // Only a formal exam reports to the service; a mock exam's score stays on this machine.
    if (kind_ == ExamKind::Formal) {
        const auto request =
            proto::BuildHandIn(seat_, report.total, report.secondsUsed, report.handInTime);
        if (!request || !socket_->SendRequest(*request)) {
            ShowMessage("发送交卷状态失败，无法提交成绩！", kCaptionNotice);
            return HandInOutcome::Failed;
        }
    }
    // The heartbeat stops and the stage changes before the review question, so a heartbeat call
    // during that dialog does nothing.
    heartbeatRunning_ = false;
    stage_ = SessionStage::HandedIn;
    lastHandIn_ = report;

    const bool review = AskYesNo(report.noticeText + "\n\n是否进入考试查看窗口？", kCaptionExam);
    // End or Teardown during the dialog changes the stage, and then neither review nor exit is
    // reported.
    if (stage_ != SessionStage::HandedIn) return HandInOutcome::NotAllowed;
    if (!review) return HandInOutcome::Exit;
    stage_ = SessionStage::Review;
    // Only a mock exam sends the ended request on entering review; Teardown skips it in Review, so
    // a formal exam in review never sends it.
    if (kind_ == ExamKind::Mock && socket_) socket_->SendRequest(proto::BuildEndedRequest());
    return HandInOutcome::Review;
}

TickResult ExamSession::CountdownTick() {
    TickResult result;
    if (stage_ != SessionStage::Started || !countdownRunning_) {
        result.countdownText = CountdownText(remaining_);
        return result;
    }
    result.counted = true;
    // A time limit of 0 would otherwise run below zero and never hand in.
    remaining_ = std::max(0LL, remaining_ - 1);
    result.countdownText = CountdownText(remaining_);
    if (remaining_ == 0) {
        countdownRunning_ = false;
        // timeUpPending_ leaves the forced hand-in to the caller's ForceHandIn instead of handing
        // in inside the tick.
        timeUpPending_ = true;
        result.timeUp = true;
    }
    return result;
}

HandInOutcome ExamSession::ForceHandIn() {
    if (!timeUpPending_ || stage_ != SessionStage::Started) return HandInOutcome::NotAllowed;
    // Cleared before the notice, so a second call while the notice is open cannot hand in twice.
    timeUpPending_ = false;
    if (timedNotice_) {
        timedNotice_("考试时间到，强制交卷!", kCaptionReminder, 10);
    } else {
        ShowMessage("考试时间到，强制交卷!", kCaptionReminder);
    }
    // The exam may have ended, or been handed in, while the notice was open.
    if (stage_ != SessionStage::Started) return HandInOutcome::NotAllowed;
    return HandIn();
}

bool ExamSession::Heartbeat() {
    // Outside a running exam the heartbeat reports success, so a stopped exam or the review does
    // not end the session.
    if (!heartbeatRunning_ || stage_ != SessionStage::Started) return true;
    if (socket_ && socket_->SendHeartbeat()) return true;
    // heartbeatFailed_ makes Teardown keep client.mdb's answers and skip the ended request.
    heartbeatFailed_ = true;
    End();
    ShowMessage("发送心跳包失败，将退出程序！", kCaptionNotice);
    return false;
}

void ExamSession::End() {
    countdownRunning_ = false;
    heartbeatRunning_ = false;
    timeUpPending_ = false;
    stage_ = SessionStage::Ended;
}

const std::string& ExamSession::Reference(int n) const {
    static const std::string none;
    // An out-of-range number gets an empty reference, which only an empty stored answer would
    // match.
    if (n < 1 || static_cast<std::size_t>(n) > referenceAnswers_.size()) return none;
    return referenceAnswers_[static_cast<std::size_t>(n) - 1];
}

std::optional<QuestionRow> ExamSession::Question(int n) const {
    return WithClientDb(std::optional<QuestionRow>{}, [&](CADOConn& db) -> std::optional<QuestionRow> {
        auto rows = db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {static_cast<long long>(n)});
        if (!rows->IsOpen() || rows->IsEOF()) return std::nullopt;
        QuestionRow q;
        q.number = n;
        q.type = rows->GetCollect(kColType);
        q.stem = rows->GetCollect(kColStem);
        q.points = rows->GetCollect(kColPoints);
        q.options = {rows->GetCollect(kColA), rows->GetCollect(kColB), rows->GetCollect(kColC),
                     rows->GetCollect(kColD)};
        q.reply = ReplyOf(*rows);
        return q;
    });
}

int ExamSession::QuestionCount() const {
    return WithClientDb(0, [](CADOConn& db) {
        auto rows = db.QueryRows(kSqlCountPaperQuestions, kClientDb);
        if (!rows->IsOpen() || rows->IsEOF()) return 0;
        return LeadingInteger(rows->GetCollect(0));
    });
}

TypeCounts ExamSession::CountTypes() const {
    return WithClientDb(TypeCounts{}, [](CADOConn& db) {
        TypeCounts counts;
        auto rows = db.QueryRows(kSqlCountPaperTypes, kClientDb);
        if (!rows->IsOpen() || rows->IsEOF()) return counts;
        // The count query gives the three type counts in columns n1, n2 and n3.
        counts.single = LeadingInteger(rows->GetCollect("n1"));
        counts.trueFalse = LeadingInteger(rows->GetCollect("n2"));
        counts.multiple = LeadingInteger(rows->GetCollect("n3"));
        return counts;
    });
}

std::vector<int> ExamSession::AnsweredNumbers() const {
    return WithClientDb(std::vector<int>{}, [](CADOConn& db) {
        std::vector<int> numbers;
        auto rows = db.QueryRows(kSqlSelectAnsweredQuestions, kClientDb);
        if (!rows->IsOpen()) return numbers;
        for (; !rows->IsEOF(); rows->MoveNext())
            numbers.push_back(LeadingInteger(rows->GetCollect(kColNumber)));
        return numbers;
    });
}

std::optional<ReviewItem> ExamSession::Review(int n) const {
    // The stored answer is read back from client.mdb; an unanswered question shows as empty text
    // and is never correct.
    if (stage_ != SessionStage::Review) return std::nullopt;
    const auto q = Question(n);
    if (!q) return std::nullopt;
    ReviewItem item;
    item.reference = Reference(n);
    item.stored = q->reply.value_or("");
    item.correct = AnswerMatches(q->reply, item.reference);
    return item;
}

std::vector<bool> ExamSession::ReviewMarks() const {
    if (stage_ != SessionStage::Review) return {};
    std::vector<bool> marks(referenceAnswers_.size(), false);
    // A read failure leaves every mark false instead of returning an empty vector; rows numbered
    // out of range are skipped.
    WithClientDb(false, [&](CADOConn& db) {
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        if (!rows->IsOpen()) return false;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const auto number = LeadingInteger(rows->GetCollect(kColNumber));
            if (number < 1 || static_cast<std::size_t>(number) > marks.size()) continue;
            marks[static_cast<std::size_t>(number) - 1] =
                AnswerMatches(ReplyOf(*rows), Reference(static_cast<int>(number)));
        }
        return true;
    });
    return marks;
}

void ExamSession::Teardown() {
    // Teardown runs once; a later call does nothing.
    if (tornDown_) return;
    tornDown_ = true;
    const bool loggedIn = stage_ != SessionStage::NotLoggedIn;
    if (socket_ && loggedIn && !heartbeatFailed_ && stage_ != SessionStage::Review)
        socket_->SendRequest(proto::BuildEndedRequest());
    referenceAnswers_.clear();
    // After a failed heartbeat the answers stay where they are.
    if (loggedIn && !heartbeatFailed_) ClearStoredPaper();
    socket_.reset();
    keepClientDb_.reset();
    // End comes last, so the stage is Ended and the timers stop even for a session that never
    // logged in.
    End();
}

void ExamSession::SetShownAnswerSource(std::function<std::optional<ShownAnswer>()> source) {
    // The window supplies the answer still on screen through this source; without it HandIn scores
    // only what was already saved.
    shownAnswer_ = std::move(source);
}

void ExamSession::SetTimedNotice(
    std::function<void(const std::string&, const std::string&, int)> notice) {
    timedNotice_ = std::move(notice);
}

}  // namespace vm

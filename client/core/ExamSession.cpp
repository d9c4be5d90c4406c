#include "client/core/ExamSession.h"

#include <asio/ip/address_v4.hpp>
#include <charconv>
#include <cmath>
#include <limits>

#include "client/core/CClientSocket.h"
#include "client/core/PaperStore.h"
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/db/Val.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Requests.h"
#include "common/text/TextFormat.h"
#include "common/text/WireCodec.h"
#include "common/ui/Messages.h"

namespace vm {
namespace {

constexpr const char* kCaptionNotice = "提示";
constexpr const char* kCaptionReminder = "提醒";
constexpr const char* kCaptionExam = "考试系统提示";

constexpr const char* kSqlSaveReply = "update question set 答题=? where 编号=?";

}  // namespace

namespace {

template <class F>
auto WithClientDb(F&& work) -> decltype(work(std::declval<CADOConn&>())) {
    using R = decltype(work(std::declval<CADOConn&>()));
    CADOConn db;
    db.OpenConnection(kClientDb);
    if (!db.IsOpen()) return R{};
    try {
        R result = work(db);
        db.CloseConnection();
        return result;
    } catch (const DbError&) {
        return R{};
    }
}

}  // namespace

std::optional<std::string> EncodeAnswer(std::string_view type, const AnswerChoice& choice) {
    static constexpr char kLetters[] = "ABCD";
    if (type == kTypeSingle) {
        for (int i = 0; i < 4; ++i)
            if (choice.ticked[i]) return std::string(1, kLetters[i]);
        return std::nullopt;
    }
    if (type == kTypeTrueFalse) {
        if (choice.ticked[0]) return std::string("A");
        if (choice.ticked[1]) return std::string("B");
        return std::nullopt;
    }
    if (type == kTypeMultiple) {
        std::string letters;
        for (int i = 0; i < 4; ++i)
            if (choice.ticked[i]) letters += kLetters[i];
        if (letters.size() > 1) return letters;
        return std::nullopt;
    }
    return std::nullopt;
}

bool AnswerMatches(const std::optional<std::string>& stored, std::string_view reference) {
    return stored.has_value() && *stored == reference;
}

std::string CountdownText(long long remainingSeconds) {
    return "倒计时：" + FormatSeconds(remainingSeconds);
}

std::string ClockText(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y年%m月%d日　%H:%M:%S", &tm);
    return std::string(buf, n);
}

long long LeadingDigitsValue(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value > (std::numeric_limits<long long>::max() - 9) / 10) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::uint32_t> ParseIPv4(std::string_view dotted) {
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(std::string(dotted), ec);
    if (ec) return std::nullopt;
    return address.to_uint();
}

ExamSession::ExamSession(std::uint16_t port) : port_(port) {}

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
    if (socket_) socket_->Close();
    return false;
}

bool ExamSession::Login(std::uint32_t address, const std::string& name, const std::string& seat) {
    if (stage_ != Stage::New) return false;
    name_ = name;
    seat_ = seat;
    if (!LoginConversation(address)) {
        socket_.reset();
        return false;
    }
    stage_ = Stage::LoggedIn;
    return true;
}

bool ExamSession::LoginConversation(std::uint32_t address) {
    // The login text must fit the request whole; it is never cut, and a text
    // that does not fit is refused before anything goes out.
    const auto login = proto::BuildLoginRequest(seat_, name_);
    if (!login) return FailLogin(login.error() + "，不能登录！");
    const auto confirmation = proto::BuildLoginConfirmation(*login);
    if (!confirmation) return FailLogin(confirmation.error());

    socket_ = std::make_unique<CClientSocket>();
    if (!socket_->Connect(address, port_)) return FailLogin("服务器未开启，或连接服务器失败！");
    if (!socket_->SendRequest(*login)) return FailLogin("发送考生信息失败！");

    const std::string reply = socket_->ReceiveReply();
    if (reply.empty()) return FailLogin("接收登录应答失败！");
    const auto answer = proto::ParseLoginAnswer(reply);
    if (!answer) return FailLogin(answer.error());
    if (answer->refused) return FailLogin(answer->refusal);
    timeLimit_ = answer->timeLimit;
    examName_ = answer->examName;

    if (!socket_->SendRequest(*confirmation)) return FailLogin("发送登录状态失败！");
    if (!socket_->ReceivePaper()) return FailLogin("接收试卷失败！");
    const auto paper = proto::ParsePaperPayload(socket_->TakePaperText());
    if (!paper) return FailLogin("接收试卷失败！" + paper.error());

    // The hand-in report (seat, score, seconds, time) must fit its request
    // too, or the result of the exam could never be submitted.
    double maxTotal = 0;
    for (const auto& q : paper->questions) maxTotal += std::max(0.0, LeadingNumber(q.points));
    const auto seatWire = Utf8ToWire(seat_);
    const std::size_t reportBytes = (seatWire ? seatWire->size() : seat_.size()) + 3 +
                                    FormatScore(std::floor(maxTotal)).size() + 2 +
                                    std::to_string(LeadingDigitsValue(timeLimit_) * 60).size() +
                                    FormatLocalDateTime(0).size();
    if (reportBytes > proto::kMaxRequestTextBytes) {
        socket_->SendRequest(proto::BuildEndedRequest());
        return FailLogin("座位号过长，无法提交成绩，不能参加考试！");
    }

    auto stored = StorePaper(*paper);
    if (!stored) {
        socket_->SendRequest(proto::BuildEndedRequest());
        if (stored.error().empty()) {  // the opening failure has been shown already
            socket_->Close();
            return false;
        }
        return FailLogin("保存试卷失败！" + stored.error());
    }
    random_ = stored->random;
    referenceAnswers_ = std::move(stored->referenceAnswers);
    return true;
}

bool ExamSession::Start(ExamKind kind) {
    if (stage_ != Stage::LoggedIn || !socket_) return false;
    if (!random_ && kind == ExamKind::Mock) {
        ShowMessage("非随机试卷，不能进行模拟考试！", kCaptionNotice);
        return false;
    }
    if (!socket_->SendRequest(proto::BuildStartRequest())) {
        ShowMessage("发送答题状态失败，不能进行考试！", kCaptionNotice);
        return false;
    }
    kind_ = kind;
    remaining_ = LeadingDigitsValue(timeLimit_) * 60;
    countdownRunning_ = true;
    heartbeatRunning_ = true;
    stage_ = Stage::Started;
    return true;
}

bool ExamSession::SaveAnswer(int n, const AnswerChoice& choice) {
    if (stage_ != Stage::Started || review_) return false;
    return WithClientDb([&](CADOConn& db) {
        auto rows = db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {static_cast<long long>(n)});
        if (!rows->IsOpen() || rows->IsEOF()) return false;
        const auto answer = EncodeAnswer(rows->GetCollect(kColType), choice);
        if (!answer) return true;  // the row keeps its previous answer
        return db.ExecuteStatement(kSqlSaveReply, kClientDb,
                                   {*answer, static_cast<long long>(n)});
    });
}

std::optional<double> ExamSession::Score() const {
    return WithClientDb([&](CADOConn& db) -> std::optional<double> {
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        if (!rows->IsOpen()) return std::nullopt;
        double total = 0;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const auto number = LeadingDigitsValue(rows->GetCollect(kColNumber));
            std::optional<std::string> stored;
            if (!rows->IsNull(kColReply)) stored = rows->GetCollect(kColReply);
            if (number >= 1 && AnswerMatches(stored, Reference(static_cast<int>(number))))
                total += LeadingNumber(rows->GetCollect(kColPoints));
        }
        return total;
    });
}

HandInOutcome ExamSession::ConfirmHandIn() {
    if (stage_ != Stage::Started) return HandInOutcome::NotAllowed;
    countdownRunning_ = false;
    if (!AskYesNo("您确定要交卷!", kCaptionReminder)) {
        countdownRunning_ = true;
        return HandInOutcome::NotConfirmed;
    }
    return HandIn();
}

HandInOutcome ExamSession::HandIn() {
    if (stage_ != Stage::Started || !socket_) return HandInOutcome::NotAllowed;
    countdownRunning_ = false;
    if (shownAnswer_) {
        if (const auto shown = shownAnswer_()) SaveAnswer(shown->number, shown->choice);
    }

    HandInReport report;
    report.handInTime = FormatLocalDateTime(std::time(nullptr));
    report.secondsUsed = std::max(0LL, LeadingDigitsValue(timeLimit_) * 60 - remaining_);
    const auto total = Score();
    if (!total) {
        ShowMessage("读取答案失败，无法计算成绩！", kCaptionNotice);
        return HandInOutcome::Failed;
    }
    report.total = *total;
    report.scoreText = FormatScore(report.total);
    report.noticeText = "您这次考试得分为：" + report.scoreText + "分，";
    report.reportText = seat_ + "|" + report.scoreText + "|" +
                        std::to_string(report.secondsUsed) + "|" + report.handInTime;

    if (kind_ == ExamKind::Formal) {
        const auto request =
            proto::BuildHandIn(seat_, report.total, report.secondsUsed, report.handInTime);
        if (!request || !socket_->SendRequest(*request)) {
            ShowMessage("发送交卷状态失败，无法提交成绩！", kCaptionNotice);
            return HandInOutcome::Failed;
        }
    }
    heartbeatRunning_ = false;
    stage_ = Stage::HandedIn;
    lastHandIn_ = report;

    if (!AskYesNo(report.noticeText + "\n\n是否进入考试查看窗口？", kCaptionExam))
        return HandInOutcome::Exit;
    review_ = true;
    if (kind_ == ExamKind::Mock) socket_->SendRequest(proto::BuildEndedRequest());
    return HandInOutcome::Review;
}

TickResult ExamSession::CountdownTick() {
    TickResult result;
    if (stage_ != Stage::Started || !countdownRunning_) {
        result.countdownText = CountdownText(remaining_);
        return result;
    }
    // A time limit of 0 would otherwise run below zero and never hand in.
    remaining_ = std::max(0LL, remaining_ - 1);
    result.countdownText = CountdownText(remaining_);
    if (remaining_ == 0) {
        countdownRunning_ = false;
        if (timedNotice_) {
            timedNotice_("考试时间到，强制交卷!", kCaptionReminder, 10);
        } else {
            ShowMessage("考试时间到，强制交卷!", kCaptionReminder);
        }
        result.handIn = HandIn();
    }
    return result;
}

bool ExamSession::Heartbeat() {
    if (socket_ && socket_->SendHeartbeat()) return true;
    heartbeatRunning_ = false;
    ShowMessage("发送心跳包失败，将退出程序！", kCaptionNotice);
    return false;
}

const std::string& ExamSession::Reference(int n) const {
    static const std::string none;
    if (n < 1 || static_cast<std::size_t>(n) > referenceAnswers_.size()) return none;
    return referenceAnswers_[static_cast<std::size_t>(n) - 1];
}

std::optional<QuestionRow> ExamSession::Question(int n) const {
    return WithClientDb([&](CADOConn& db) -> std::optional<QuestionRow> {
        auto rows = db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {static_cast<long long>(n)});
        if (!rows->IsOpen() || rows->IsEOF()) return std::nullopt;
        QuestionRow q;
        q.number = n;
        q.type = rows->GetCollect(kColType);
        q.stem = rows->GetCollect(kColStem);
        q.points = rows->GetCollect(kColPoints);
        q.options = {rows->GetCollect(kColA), rows->GetCollect(kColB), rows->GetCollect(kColC),
                     rows->GetCollect(kColD)};
        q.answered = !rows->IsNull(kColReply);
        q.reply = rows->GetCollect(kColReply);
        return q;
    });
}

int ExamSession::QuestionCount() const {
    return WithClientDb([](CADOConn& db) {
        auto rows = db.QueryRows(kSqlCountPaperQuestions, kClientDb);
        if (!rows->IsOpen() || rows->IsEOF()) return 0;
        return static_cast<int>(LeadingDigitsValue(rows->GetCollect(0)));
    });
}

TypeCounts ExamSession::CountTypes() const {
    return WithClientDb([](CADOConn& db) {
        TypeCounts counts;
        auto rows = db.QueryRows(kSqlCountPaperTypes, kClientDb);
        if (!rows->IsOpen() || rows->IsEOF()) return counts;
        counts.single = static_cast<int>(LeadingDigitsValue(rows->GetCollect("n1")));
        counts.trueFalse = static_cast<int>(LeadingDigitsValue(rows->GetCollect("n2")));
        counts.multiple = static_cast<int>(LeadingDigitsValue(rows->GetCollect("n3")));
        return counts;
    });
}

std::vector<int> ExamSession::AnsweredNumbers() const {
    return WithClientDb([](CADOConn& db) {
        std::vector<int> numbers;
        auto rows = db.QueryRows(kSqlSelectAnsweredQuestions, kClientDb);
        if (!rows->IsOpen()) return numbers;
        for (; !rows->IsEOF(); rows->MoveNext())
            numbers.push_back(static_cast<int>(LeadingDigitsValue(rows->GetCollect(kColNumber))));
        return numbers;
    });
}

ReviewItem ExamSession::Review(int n) const {
    ReviewItem item;
    item.reference = Reference(n);
    if (const auto q = Question(n)) {
        item.stored = q->reply;
        item.correct = AnswerMatches(q->answered ? std::optional(q->reply) : std::nullopt,
                                     item.reference);
    }
    return item;
}

std::vector<bool> ExamSession::ReviewMarks() const {
    std::vector<bool> marks(referenceAnswers_.size(), false);
    WithClientDb([&](CADOConn& db) {
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        if (!rows->IsOpen()) return false;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const auto number = LeadingDigitsValue(rows->GetCollect(kColNumber));
            if (number < 1 || static_cast<std::size_t>(number) > marks.size()) continue;
            std::optional<std::string> stored;
            if (!rows->IsNull(kColReply)) stored = rows->GetCollect(kColReply);
            marks[static_cast<std::size_t>(number) - 1] =
                AnswerMatches(stored, Reference(static_cast<int>(number)));
        }
        return true;
    });
    return marks;
}

void ExamSession::Teardown() {
    if (stage_ == Stage::TornDown) return;
    if (socket_ && !review_) socket_->SendRequest(proto::BuildEndedRequest());
    referenceAnswers_.clear();
    if (stage_ != Stage::New) ClearStoredPaper();
    socket_.reset();
    countdownRunning_ = false;
    heartbeatRunning_ = false;
    stage_ = Stage::TornDown;
}

void ExamSession::SetShownAnswerSource(std::function<std::optional<ShownAnswer>()> source) {
    shownAnswer_ = std::move(source);
}

void ExamSession::SetTimedNotice(
    std::function<void(const std::string&, const std::string&, int)> notice) {
    timedNotice_ = std::move(notice);
}

}  // namespace vm

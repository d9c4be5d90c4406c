// The course of one exam on the examinee's machine, without any window: the
// login conversation, the local paper, formal and mock exams, saving answers,
// the countdown, the heartbeat, the hand-in with local scoring, the review and
// the teardown. The exam window drives it: it reads its controls, calls these
// operations and shows what comes back; its timers call CountdownTick() every
// second and Heartbeat() every 7 seconds while CountdownRunning() and
// HeartbeatRunning() say so.
//
// Every message goes through vm::ShowMessage / vm::AskYesNo with the system's
// own texts and captions. Conditions that end the program (a failed login
// conversation, a failed heartbeat) are reported by the result; the caller
// ends the program.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/Protocol.h"

namespace vm {

class CClientSocket;

// The two entries of the exam choice.
inline constexpr const char* kExamChoiceFormal = "正式考试";
inline constexpr const char* kExamChoiceMock = "模拟考试";
enum class ExamKind { Formal, Mock };

// The controls of one question as the examinee left them. Single choice: the
// radio buttons A-D. True/false: [0] "正确", [1] "错误". Multiple choice:
// the check boxes A-D.
struct AnswerChoice {
    std::array<bool, 4> ticked{};
};

// The question on screen and its controls (for the hand-in, which saves it).
struct ShownAnswer {
    int number = 0;  // 1-based
    AnswerChoice choice;
};

// One row of the local paper, fields read as text (null -> empty).
struct QuestionRow {
    int number = 0;
    std::string type, stem, points;
    std::array<std::string, 4> options;  // A-D
    std::string reply;                   // the stored answer
    bool answered = false;               // 答题 is not null
};

struct TypeCounts {
    int single = 0;
    int trueFalse = 0;
    int multiple = 0;
};

struct ReviewItem {
    std::string stored;     // the examinee's stored answer ("" when none)
    std::string reference;  // the reference answer
    bool correct = false;   // answered, and the answer equals the reference exactly
};

enum class HandInOutcome {
    NotConfirmed,  // the examinee answered No to the hand-in question; the countdown runs again
    Failed,        // the report could not be sent; the countdown stays stopped, "交卷" may be pressed again
    Review,        // handed in; the examinee chose the review (review mode is on)
    Exit,          // handed in; the examinee declined the review: run the exit (Teardown, end)
    NotAllowed,    // there is no started exam to hand in
};

struct HandInReport {
    double total = 0;
    std::string scoreText;   // "85", "85.5", "0"
    long long secondsUsed = 0;
    std::string handInTime;  // "%Y-%m-%d %H:%M:%S"
    std::string reportText;  // seat | score | seconds | time
    std::string noticeText;  // "您这次考试得分为：" + score + "分，"
};

struct TickResult {
    std::string countdownText;               // "倒计时：hh:mm:ss"
    std::optional<HandInOutcome> handIn;     // set when the time ran out and the paper was handed in
};

// The answer text that the controls give for a question of this type, or
// nothing when the stored answer stays as it is (no choice made; a multiple-
// choice question with fewer than two ticked boxes; an unknown type).
std::optional<std::string> EncodeAnswer(std::string_view type, const AnswerChoice& choice);

// Whether a stored answer (nullopt: never answered) earns the question's points.
bool AnswerMatches(const std::optional<std::string>& stored, std::string_view reference);

// "倒计时：%02d:%02d:%02d" of the remaining seconds.
std::string CountdownText(long long remainingSeconds);
// The clock: "%Y年%m月%d日　%H:%M:%S" of the local time.
std::string ClockText(std::time_t when);

// The leading decimal digits of a text as a number (0 when there are none).
long long LeadingDigitsValue(std::string_view text);

// The IPv4 address in dotted form as a 32-bit number in host byte order.
std::optional<std::uint32_t> ParseIPv4(std::string_view dotted);

class ExamSession {
public:
    explicit ExamSession(std::uint16_t port = proto::kServicePort);
    ~ExamSession();
    ExamSession(const ExamSession&) = delete;
    ExamSession& operator=(const ExamSession&) = delete;

    // The check of the login window: "IP、考生名、座位号均不能为空！" when a field is blank.
    static bool CheckLoginFields(bool addressBlank, std::string_view name, std::string_view seat);

    // The login conversation: connect, log in, confirm, receive and store the
    // paper. Every failure shows its message (caption "提示") and returns
    // false; the caller then ends the program.
    bool Login(std::uint32_t address, const std::string& name, const std::string& seat);

    // Starts a formal or mock exam: sends the start of answering, sets the
    // countdown to the time limit and starts countdown and heartbeat.
    bool Start(ExamKind kind);

    // Saves the answer of question n (1-based) from its controls, unless the
    // exam is in review. False when it could not be read or written.
    bool SaveAnswer(int n, const AnswerChoice& choice);

    // The "交卷" button: stops the countdown, asks "您确定要交卷!" and hands
    // in on Yes; on No the countdown runs again.
    HandInOutcome ConfirmHandIn();
    // The hand-in itself, without the question.
    HandInOutcome HandIn();
    const std::optional<HandInReport>& LastHandIn() const { return lastHandIn_; }

    // One second of the countdown; at zero the time-up notice is shown and the
    // paper is handed in.
    TickResult CountdownTick();

    // One heartbeat. On failure shows "发送心跳包失败，将退出程序！" and
    // returns false: the caller ends the program.
    bool Heartbeat();

    // Reads of the local paper.
    std::optional<QuestionRow> Question(int n) const;
    int QuestionCount() const;
    TypeCounts CountTypes() const;
    std::vector<int> AnsweredNumbers() const;  // 答题 is not null
    ReviewItem Review(int n) const;
    std::vector<bool> ReviewMarks() const;     // entry k: question k + 1 correct

    // Leaving the exam window: sends "answering ended" unless in review,
    // forgets the reference answers, empties client.mdb and closes the
    // connection. Safe to call more than once.
    void Teardown();

    // Hooks of the exam window. The shown answer is saved at the hand-in;
    // the timed notice (text, caption, seconds) is the self-closing notice
    // shown when the time runs out (default: an ordinary message).
    void SetShownAnswerSource(std::function<std::optional<ShownAnswer>()> source);
    void SetTimedNotice(std::function<void(const std::string&, const std::string&, int)> notice);

    const std::string& Name() const { return name_; }
    const std::string& Seat() const { return seat_; }
    const std::string& TimeLimit() const { return timeLimit_; }  // minutes, as received
    // The time-limit label shown once the exam has started.
    std::string TimeLimitText() const { return "答题时限:" + timeLimit_ + "分钟"; }
    const std::string& ExamName() const { return examName_; }
    bool RandomPaper() const { return random_; }
    ExamKind Kind() const { return kind_; }
    bool LoggedIn() const { return stage_ >= Stage::LoggedIn && stage_ != Stage::TornDown; }
    bool Started() const { return stage_ == Stage::Started || stage_ == Stage::HandedIn; }
    bool HandedIn() const { return stage_ == Stage::HandedIn; }
    bool InReview() const { return review_; }
    bool CountdownRunning() const { return countdownRunning_; }
    bool HeartbeatRunning() const { return heartbeatRunning_; }
    long long RemainingSeconds() const { return remaining_; }
    std::size_t ReferenceAnswerCount() const { return referenceAnswers_.size(); }

private:
    enum class Stage { New, LoggedIn, Started, HandedIn, TornDown };
    bool LoginConversation(std::uint32_t address);
    bool FailLogin(const std::string& message);
    std::optional<double> Score() const;
    const std::string& Reference(int n) const;

    std::uint16_t port_;
    std::unique_ptr<CClientSocket> socket_;
    Stage stage_ = Stage::New;
    std::string name_, seat_, timeLimit_, examName_;
    bool random_ = false;
    std::vector<std::string> referenceAnswers_;  // memory only, never written to a file
    ExamKind kind_ = ExamKind::Formal;
    bool review_ = false;
    bool countdownRunning_ = false;
    bool heartbeatRunning_ = false;
    long long remaining_ = 0;
    std::optional<HandInReport> lastHandIn_;
    std::function<std::optional<ShownAnswer>()> shownAnswer_;
    std::function<void(const std::string&, const std::string&, int)> timedNotice_;
};

}  // namespace vm

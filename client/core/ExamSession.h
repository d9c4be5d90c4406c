// The course of one exam on the examinee's machine, without any window: the
// login conversation, the local paper, formal and mock exams, saving answers,
// the countdown, the heartbeat, the hand-in with local scoring, the review and
// the teardown. The exam window drives it: it reads its controls, calls these
// operations and shows what comes back. Its timers call CountdownTick() every
// second and Heartbeat() every 7 seconds; both do nothing while the session
// says they do not run (CountdownRunning(), HeartbeatRunning()).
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

#include "client/core/AnswerChoice.h"
#include "client/core/CClientSocket.h"
#include "client/core/ExamScreen.h"

namespace vm {

// The two entries of the exam choice.
inline constexpr const char* kExamChoiceFormal = "正式考试";
inline constexpr const char* kExamChoiceMock = "模拟考试";
enum class ExamKind { Formal, Mock };

// Where the exam stands.
enum class SessionStage {
    NotLoggedIn,  // before the login conversation, or after it failed
    NotStarted,   // logged in, paper stored, rules shown
    Started,      // answering; countdown and heartbeat run
    HandedIn,     // the result is in; the review question is open or was declined
    Review,       // the examinee reviews the paper
    Ended,        // torn down, or the heartbeat failed: nothing more happens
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
    std::optional<std::string> reply;    // the stored answer; nullopt when never answered
};

struct ReviewItem {
    std::string stored;     // the examinee's stored answer ("" when none)
    std::string reference;  // the reference answer
    bool correct = false;   // answered, and the answer equals the reference exactly
};

enum class SaveResult {
    Saved,       // the answer on screen is stored
    Kept,        // the controls give no answer; the stored one stays as it was
    NotAllowed,  // no started exam (not started yet, handed in, review, ended)
    Failed,      // client.mdb could not be read or written
};

enum class HandInOutcome {
    NotConfirmed,  // the examinee answered No to the hand-in question; the countdown runs again
    Failed,        // not handed in (message shown); "交卷" may be pressed again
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
    bool counted = false;       // the countdown ran: the window shows the new text
    std::string countdownText;  // "倒计时：hh:mm:ss"
    bool timeUp = false;        // this tick reached zero: show the text, then ForceHandIn()
};

class KeepConnections;

class ExamSession {
public:
    explicit ExamSession(ConnectionOptions options = {});
    explicit ExamSession(std::uint16_t port);
    ~ExamSession();
    ExamSession(const ExamSession&) = delete;
    ExamSession& operator=(const ExamSession&) = delete;

    // The check of the login window: "IP、考生名、座位号均不能为空！" when a field is blank.
    static bool CheckLoginFields(bool addressBlank, std::string_view name, std::string_view seat);

    // The login conversation: connect, log in, confirm, receive and store the
    // paper. Every failure shows its message (caption "提示") and returns
    // false; the caller then ends the program. A paper that arrived but
    // cannot be used is answered with "answering ended" first, so the seat
    // is free again.
    bool Login(std::uint32_t address, const std::string& name, const std::string& seat);

    // Starts a formal or mock exam: sends the start of answering, sets the
    // countdown to the time limit and starts countdown and heartbeat.
    bool Start(ExamKind kind);

    // Saves the answer of question n (1-based) from its controls.
    SaveResult SaveAnswer(int n, const AnswerChoice& choice);

    // The "交卷" button: stops the countdown, asks "您确定要交卷!" and hands
    // in on Yes; on No the countdown runs again (unless it has reached zero).
    HandInOutcome ConfirmHandIn();
    // The hand-in itself, without the question.
    HandInOutcome HandIn();
    const std::optional<HandInReport>& LastHandIn() const { return lastHandIn_; }

    // One second of the countdown. At zero the countdown stops for good and
    // the result says so; the window shows "倒计时：00:00:00" and then calls
    // ForceHandIn().
    TickResult CountdownTick();
    // After the countdown reached zero (once only): the self-closing notice
    // "考试时间到，强制交卷!", then the hand-in without the question.
    HandInOutcome ForceHandIn();

    // One heartbeat, when the heartbeat runs (otherwise nothing is sent and
    // the result is true). A failed send is final: the message
    // "发送心跳包失败，将退出程序！" is shown, the session ends (the answers
    // stay in client.mdb) and the result is false: the caller ends the program.
    bool Heartbeat();

    // Reads of the local paper.
    std::optional<QuestionRow> Question(int n) const;
    int QuestionCount() const;
    TypeCounts CountTypes() const;
    std::vector<int> AnsweredNumbers() const;  // 答题 is not null
    // The examinee's and the reference answer of question n: only in review.
    std::optional<ReviewItem> Review(int n) const;
    // Entry k: question k + 1 answered correctly. Empty unless in review.
    std::vector<bool> ReviewMarks() const;

    // Leaving the exam window: sends "answering ended" unless in review,
    // forgets the reference answers, empties client.mdb and closes the
    // connection. After a failed heartbeat nothing is sent and client.mdb
    // keeps the answers. Safe to call more than once.
    void Teardown();

    // Hooks of the exam window. The shown answer is saved at the hand-in;
    // the timed notice (text, caption, seconds) is the self-closing notice
    // shown when the time runs out (default: an ordinary message).
    void SetShownAnswerSource(std::function<std::optional<ShownAnswer>()> source);
    void SetTimedNotice(std::function<void(const std::string&, const std::string&, int)> notice);

    SessionStage Stage() const { return stage_; }
    const std::string& Name() const { return name_; }
    const std::string& Seat() const { return seat_; }
    const std::string& TimeLimit() const { return timeLimit_; }  // minutes, as received
    // The time-limit label shown once the exam has started.
    std::string TimeLimitText() const { return "答题时限:" + timeLimit_ + "分钟"; }
    const std::string& ExamName() const { return examName_; }
    bool RandomPaper() const { return random_; }
    ExamKind Kind() const { return kind_; }
    bool InReview() const { return stage_ == SessionStage::Review; }
    bool CountdownRunning() const { return countdownRunning_; }
    bool HeartbeatRunning() const { return heartbeatRunning_; }
    long long RemainingSeconds() const { return remaining_; }
    std::size_t ReferenceAnswerCount() const { return referenceAnswers_.size(); }

private:
    bool LoginConversation(std::uint32_t address);
    bool FailLogin(const std::string& message);
    bool RefusePaper(const std::string& message);
    std::optional<double> Score() const;
    const std::string& Reference(int n) const;
    void End();

    ConnectionOptions options_;
    // client.mdb is opened for every read and write of the exam; its checked
    // connection is kept for reuse from the login to the teardown.
    std::unique_ptr<KeepConnections> keepClientDb_;
    std::unique_ptr<CClientSocket> socket_;
    SessionStage stage_ = SessionStage::NotLoggedIn;
    bool heartbeatFailed_ = false;
    bool tornDown_ = false;
    std::string name_, seat_, timeLimit_, examName_;
    bool random_ = false;
    std::vector<std::string> referenceAnswers_;  // memory only, never written to a file
    ExamKind kind_ = ExamKind::Formal;
    bool countdownRunning_ = false;
    bool heartbeatRunning_ = false;
    bool timeUpPending_ = false;
    long long remaining_ = 0;
    std::optional<HandInReport> lastHandIn_;
    std::function<std::optional<ShownAnswer>()> shownAnswer_;
    std::function<void(const std::string&, const std::string&, int)> timedNotice_;
};

}  // namespace vm

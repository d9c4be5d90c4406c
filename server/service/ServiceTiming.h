// Where the exam service's time goes: counters of the time spent in each
// piece of request handling, and each examinee's way from the accept to the
// written paper. Built only with -DVELMORA_SERVICE_TIMING=ON (for the
// exam-day benchmark's breakdown); in every other build the types below are
// empty and their calls compile to nothing.
//
//   timing::Span span(timing::Phase::LoginQuery);       // time of this scope
//   timing::Guard lock(mutex, Phase::StatusLockWait, Phase::StatusLockHeld);
//   client->marks.Mark(timing::Point::LoginRead);        // one examinee's way
//   std::string text = timing::Report();                 // "" when not built in
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace vm::timing {

enum class Phase : std::size_t {
    LoginQuery,      // the login's look-up in the examinee table
    NamesRead,       // the examinees' names and seat numbers read again after a change
    StatusLockWait,  // waiting for the status lock
    StatusLockHeld,  // holding it
    PaperDraw,       // the paper for a login confirmation
    HandInCommit,    // one group of hand-ins written and committed
    Deliver,         // a worker delivering status events (listener calls included)
    Listener,        // inside the status listener (the window's post, a printed line)
    RequestLogin,    // whole request handling of a login
    RequestConfirm,  // ... of a login confirmation
    RequestStart,    // ... of a start of answering
    RequestHandIn,   // ... of a hand-in
    Count
};

// The steps of one examinee's way from the accept to the written paper.
enum class Point : std::size_t {
    Accepted,       // the connection is accepted
    LoginRead,      // the login's payload has arrived
    LoginAnswered,  // its answer is handed to the socket
    LoginWritten,   // the answer is written
    ConfirmRead,    // the confirmation's payload has arrived
    PaperSent,      // the paper is handed to the socket
    PaperWritten,   // the paper is written
    Count
};

#ifdef VELMORA_SERVICE_TIMING

using Clock = std::chrono::steady_clock;

void Add(Phase phase, Clock::duration spent);

class Span {
public:
    explicit Span(Phase phase) : phase_(phase), start_(Clock::now()) {}
    ~Span() { Add(phase_, Clock::now() - start_); }
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    Phase phase_;
    Clock::time_point start_;
};

// A lock guard that counts the wait for the mutex and the time it is held.
template <class Mutex>
class Guard {
public:
    Guard(Mutex& mutex, Phase wait, Phase held) : mutex_(mutex), held_(held) {
        const auto asked = Clock::now();
        mutex_.lock();
        locked_ = Clock::now();
        Add(wait, locked_ - asked);
    }
    ~Guard() {
        Add(held_, Clock::now() - locked_);
        mutex_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Mutex& mutex_;
    Phase held_;
    Clock::time_point locked_;
};

class Marks {
public:
    void Mark(Point point) { at_[static_cast<std::size_t>(point)] = Clock::now(); }
    // Keeps this examinee's way for the report (once its paper is written).
    void Keep() const;

private:
    std::array<Clock::time_point, static_cast<std::size_t>(Point::Count)> at_{};
};

// The counters and the ways kept so far, as one JSON object.
std::string Report();

#else

class Span {
public:
    explicit Span(Phase) {}
};

template <class Mutex>
class Guard {
public:
    Guard(Mutex& mutex, Phase, Phase) : lock_(mutex) {}

private:
    std::lock_guard<Mutex> lock_;
};

class Marks {
public:
    void Mark(Point) {}
    void Keep() const {}
};

inline std::string Report() { return {}; }

#endif

}  // namespace vm::timing

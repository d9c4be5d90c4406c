/*
 * Routes every message through one process-wide sink held in an atomic pointer, falling back to a
 * function-local StderrSink while none is installed. ShowMessage fills an empty caption with the
 * program name, read under its own mutex, before the sink sees the message. StderrSink answers a
 * Yes/No question from an automatic answer, from the terminal, or with No. RecordingSink keeps
 * each message and pops queued answers. ScopedMessageSink swaps the pointer and puts the old one
 * back when it is destroyed.
 */
#include "common/ui/Messages.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace vm {
namespace {

std::mutex g_nameMutex;
// Used as the caption until SetProgramName replaces it.
std::string g_programName = "Velmora";

// The function-local static is built on its first use, so it exists whenever MessageSink falls
// back to it.
StderrSink& DefaultSink() {
    static StderrSink sink;
    return sink;
}

// nullptr selects DefaultSink. The pointer is loaded and stored atomically, so any thread can swap
// it without a lock. The pointed-to sink's lifetime stays with the caller.
std::atomic<IMessageSink*> g_sink{nullptr};

}  // namespace

void SetProgramName(const std::string& name) {
    std::lock_guard lock(g_nameMutex);
    g_programName = name;
}

std::string ProgramName() {
    std::lock_guard lock(g_nameMutex);
    // The copy is made under the lock, so a caller never reads a name that is half written.
    return g_programName;
}

void SetMessageSink(IMessageSink* sink) { g_sink.store(sink); }

IMessageSink& MessageSink() {
    IMessageSink* sink = g_sink.load();
    return sink ? *sink : DefaultSink();
}

MsgAnswer ShowMessage(const std::string& text, const std::string& caption, MsgButtons buttons,
                      MsgIcon icon) {
    // The substitution happens only on this path; a caller that uses MessageSink().Show directly
    // passes its caption unchanged.
    Message m{text, caption.empty() ? ProgramName() : caption, buttons, icon};
    return MessageSink().Show(m);
}

bool AskYesNo(const std::string& text, const std::string& caption) {
    // Only Yes gives true; a sink that answers Ok or No yields false.
    return ShowMessage(text, caption, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

MsgAnswer StderrSink::Show(const Message& message) {
    std::lock_guard lock(mutex_);
    std::cerr << message.caption << ": " << message.text << std::endl;
    // An Ok message returns at once, even when an automatic answer is set.
    if (message.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (automatic_) {
        // Anything but Yes is echoed as "[no]", although the stored answer is returned as it is.
        std::cerr << (answer_ == MsgAnswer::Yes ? "[yes]" : "[no]") << std::endl;
        return answer_;
    }
    // Without a terminal the question is answered No without reading stdin, so a piped run does
    // not block.
    if (!isatty(STDIN_FILENO)) return MsgAnswer::No;
    std::cerr << "[y/N] " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return MsgAnswer::No;
    // Only these four spellings mean Yes; "YES" or " y" gives No.
    return (line == "y" || line == "Y" || line == "yes" || line == "Yes") ? MsgAnswer::Yes
                                                                          : MsgAnswer::No;
}

void StderrSink::SetAutomaticAnswer(MsgAnswer answer) {
    std::lock_guard lock(mutex_);
    automatic_ = true;
    answer_ = answer;
}

MsgAnswer RecordingSink::Show(const Message& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    if (message.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    // With an empty queue the question is declined, so a test that queued nothing always gets No.
    if (answers_.empty()) return MsgAnswer::No;
    MsgAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

void RecordingSink::QueueAnswer(MsgAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<Message> RecordingSink::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void RecordingSink::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    answers_.clear();
}

// The previous pointer is saved before the store. Nested scopes therefore restore in reverse order
// of their construction.
ScopedMessageSink::ScopedMessageSink(IMessageSink* sink) : previous_(g_sink.load()) {
    g_sink.store(sink);
}

ScopedMessageSink::~ScopedMessageSink() { g_sink.store(previous_); }

}  // namespace vm

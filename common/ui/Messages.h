// The one way the system shows a message to a person.
//
// The desktop programs show message boxes through it, velmora-cli prints to
// stderr (and asks Yes/No on the terminal), and tests record the exact text
// and caption and answer Yes or No.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vm {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgAnswer { Ok, Yes, No };

struct Message {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8; empty means "the program's name"
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows the message and returns the person's answer. May be called from
    // any thread; a sink that must run on one thread marshals the call itself.
    virtual MsgAnswer Show(const Message& message) = 0;
};

// The program's name, used as the caption of a message that names none
// ("Velmora", "Client", "velmora-cli").
void SetProgramName(const std::string& name);
std::string ProgramName();

// Installs the sink for the whole process; nullptr restores the default
// (StderrSink). The caller keeps ownership and keeps the sink alive while it
// is installed.
void SetMessageSink(IMessageSink* sink);
IMessageSink& MessageSink();

// Shows a message through the installed sink. An empty caption is replaced by
// the program's name before the sink sees it.
MsgAnswer ShowMessage(const std::string& text, const std::string& caption = {},
                      MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// Yes/No question with the question icon; true on Yes.
bool AskYesNo(const std::string& text, const std::string& caption);

// Prints "caption: text" to stderr. A Yes/No question is asked on the terminal
// when stdin is one, and answered No otherwise, unless an automatic answer is set.
class StderrSink : public IMessageSink {
public:
    MsgAnswer Show(const Message& message) override;
    // When set, Yes/No questions get this answer without asking (velmora-cli --yes).
    void SetAutomaticAnswer(MsgAnswer answer);

private:
    std::mutex mutex_;
    bool automatic_ = false;
    MsgAnswer answer_ = MsgAnswer::No;
};

// Records every message; answers Yes/No questions from a queue (No when empty).
class RecordingSink : public IMessageSink {
public:
    MsgAnswer Show(const Message& message) override;
    void QueueAnswer(MsgAnswer answer);
    std::vector<Message> Messages() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::deque<MsgAnswer> answers_;
};

// Installs a sink for the lifetime of the object and restores the previous one.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(IMessageSink* sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    IMessageSink* previous_;
};

}  // namespace vm

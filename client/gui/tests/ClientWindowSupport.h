// Pieces the client's window tests share: exam options with short timers and
// a keyboard lock-down that only counts, papers served by the scripted
// service, and reads of client.mdb.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "client/core/tests/FakeService.h"
#include "client/gui/CExam.h"
#include "common/gui/Controls.h"
#include "common/protocol/Paper.h"

namespace vm::test {

// Stands in for the X key grabs: counts who holds the lock-down.
struct LockCounter {
    int taken = 0;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::weak_ptr<void> last;

    std::function<std::shared_ptr<void>()> Factory() {
        return [this] {
            ++taken;
            ++*alive;
            auto counter = alive;
            std::shared_ptr<void> lock(new int(0), [counter](void* p) {
                --*counter;
                delete static_cast<int*>(p);
            });
            last = lock;
            return lock;
        };
    }
    int Held() const { return *alive; }
};

// Options of an exam window under test: the given port, short time-outs,
// fast timers (a "second" of the countdown and of a notice lasts a few
// milliseconds), and the counting lock-down.
ExamOptions FastOptions(std::uint16_t port, LockCounter& locks);

// A question of the given type with its reference answer and points.
proto::PaperQuestion Question(const std::string& type, const std::string& answer,
                              const std::string& points = "5", const std::string& stem = "题干");
// A paper of s single-choice, t true/false and m multiple-choice questions,
// each with the answer "A", "A" and "AC".
proto::Paper PaperOf(int s, int t, int m, bool random = false);
std::string PaperPayload(const proto::Paper& paper);
std::string Wire(const std::string& utf8);

// A scripted service that answers the login with "minutes|exam name" and
// hands out the paper, then records everything until the client closes.
FakeService::Script Serve(const proto::Paper& paper, const std::string& loginAnswer = "60|");

// Request codes (100 for a heartbeat) the service received, in order.
std::vector<int> Codes(FakeService& service);

// 答题 of every row of client.mdb ("<null>" when unanswered).
std::vector<std::string> StoredAnswers();

// The control with that id, or a test failure.
template <class T = QWidget>
T* Find(const QWidget* window, int id) {
    T* control = gui::FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

inline std::string TextOf(const QWidget* window, int id) {
    auto* label = gui::FindControl<QLabel>(window, id);
    return label ? label->text().toStdString() : std::string("<no control>");
}

// Clicks a control as the mouse would.
inline void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center()); }
inline void Click(const QWidget* window, int id) {
    if (QWidget* control = gui::FindControl(window, id)) Click(control);
}

// Waits (running the event loop) until the predicate holds or the time is up.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 10000);

// Records every self-closing notice that opens while it exists: caption,
// text, and what `atOpen` says at the moment it opens.
class NoticeRecorder : public QObject {
public:
    struct Seen {
        std::string caption, text, atOpen;
    };
    explicit NoticeRecorder(std::function<std::string()> atOpen = {});
    ~NoticeRecorder() override;
    std::vector<Seen> seen;
    std::function<void(QDialog&)> onOpen;  // e.g. to act while it is open

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<std::string()> atOpen_;
};

}  // namespace vm::test

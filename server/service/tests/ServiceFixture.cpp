/*
 * Sets up an exam service over a demo bank and a list of examinees, and records what the service
 * reports. Listener callbacks push status events and notices into vectors under `mutex_` and wake
 * `changed_`. The service reads its time from `clockMs_`, which the test moves with Advance.
 * WaitUntil re-checks a predicate on each wake-up or every 20 ms. TearDown destroys the service
 * before the base fixture's teardown.
 */
#include "server/service/tests/ServiceFixture.h"

#include "common/db/Tables.h"

namespace vm::test {

void ServiceFixture::SetUp() {
    BankFixture::SetUp();
    AddNumberedQuestions(kTypeSingle, 30, "单");
    AddNumberedQuestions(kTypeTrueFalse, 15, "判");
    AddNumberedQuestions(kTypeMultiple, 15, "多");
    AddExaminee("张三", "1");
    AddExaminee("李四", "2");
    AddExaminee("王五", "3");
    AddExaminee("赵六", "4");
    AddExaminee("孙七", "5");
    AddExaminee("周八", "6");
    // Seat texts "07" and "7" are separate entries, and RowOf matches the seat text exactly, so
    // each gets its own row.
    AddExaminee("吴九", "07");
    AddExaminee("郑十", "7");
    // This examinee starts out already holding the done status.
    AddExaminee("冯一", "8", std::string(kStatusDone));
    service = std::make_unique<ExamService>();
    // Listeners may be called from the service's own threads, so each push holds the mutex and
    // wakes any WaitUntil.
    service->SetStatusListener([this](const StatusEvent& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
    });
    service->SetNoticeListener([this](const std::string& text) {
        std::lock_guard lock(mutex_);
        notices_.push_back(text);
        changed_.notify_all();
    });
    // The clock starts at 1,000,000 ms on `clockMs_`; for example, Advance(5s) makes the next
    // reading 1,005,000 ms.
    service->SetClock([this] {
        return ServiceClock::time_point(std::chrono::milliseconds(clockMs_.load()));
    });
}

void ServiceFixture::TearDown() {
    service.reset();  // every thread ended before the folder goes
    BankFixture::TearDown();
}

ExamSettings ServiceFixture::Settings(const std::string& paperType, const std::string& examName) {
    return ExamSettings{"10", "5", "5", examName, "60", paperType};
}

void ServiceFixture::OpenAndStart(const ExamSettings& settings) {
    // A failed ASSERT here returns only from OpenAndStart; the calling test keeps running unless
    // it checks for fatal failures.
    ASSERT_TRUE(service->Open(settings));
    ASSERT_TRUE(service->Start(0));
    ASSERT_NE(service->Port(), 0);
}

StatusRow ServiceFixture::RowOf(const std::string& seat) const {
    for (const StatusRow& row : service->Rows()) {
        if (row.seat == seat) return row;
    }
    // When no row matches, a default row is returned, so its status compares as empty.
    return {};
}

bool ServiceFixture::WaitUntil(const std::function<bool()>& predicate,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate runs unlocked because it may call Events() or Notices(), which lock the
        // same non-recursive mutex.
        lock.unlock();
        const bool done = predicate();
        lock.lock();
        if (done) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The 20 ms bound re-checks state that sends no notification, such as Rows() or
        // LiveConnections().
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool ServiceFixture::WaitForStatus(const std::string& seat, const std::string& status) {
    return WaitUntil([&] { return RowOf(seat).status == status; });
}

bool ServiceFixture::WaitForLive(std::size_t connections) {
    return WaitUntil([&] { return service->LiveConnections() == connections; });
}

std::vector<StatusEvent> ServiceFixture::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> ServiceFixture::Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

}  // namespace vm::test

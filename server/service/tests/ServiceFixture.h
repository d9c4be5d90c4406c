// An exam service on the loopback interface, over a demo bank of 30/15/15
// questions and a list of examinees, with its status events recorded and a
// clock the test moves by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/service/ExamService.h"
#include "server/service/tests/BankFixture.h"
#include "server/service/tests/TestClient.h"

namespace vm::test {

class ServiceFixture : public BankFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static ExamSettings Settings(const std::string& paperType = "统一卷",
                                 const std::string& examName = "期末考试");
    // Opens and starts the service on a free port; fails the test otherwise.
    void OpenAndStart(const ExamSettings& settings = Settings());
    std::uint16_t Port() const { return service->Port(); }

    // The status table row of a seat-number text (first row of that seat).
    StatusRow RowOf(const std::string& seat) const;
    // Waits until the predicate holds; checked whenever an event arrives.
    bool WaitUntil(const std::function<bool()>& predicate,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForStatus(const std::string& seat, const std::string& status);
    bool WaitForLive(std::size_t connections);
    std::vector<StatusEvent> Events() const;
    std::vector<std::string> Notices() const;

    void Advance(std::chrono::milliseconds by) { clockMs_ += by.count(); }

    std::unique_ptr<ExamService> service;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StatusEvent> events_;
    std::vector<std::string> notices_;
    std::atomic<long long> clockMs_{1'000'000};
};

}  // namespace vm::test

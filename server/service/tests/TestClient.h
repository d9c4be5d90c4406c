// A blocking examinee connection for tests: plain sockets with time-outs, so a
// test that goes wrong fails instead of hanging.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/protocol/Answers.h"
#include "common/protocol/FrameDecoder.h"
#include "common/protocol/Paper.h"

namespace vm::test {

using namespace std::chrono_literals;

class TestClient {
public:
    explicit TestClient(std::uint16_t port);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connected() const { return fd_ >= 0; }

    // Sends raw bytes; false when the connection is gone.
    bool Send(std::string_view bytes);
    // The next whole message, or std::nullopt when the connection closed, the
    // time ran out or the bytes broke the framing.
    std::optional<proto::Frame> Receive(std::chrono::milliseconds timeout = 10s);
    // True once the server has closed the connection (end of stream or reset).
    bool WaitClosed(std::chrono::milliseconds timeout = 10s);
    // True when for `quiet` nothing arrives and the connection stays open.
    bool StaysOpen(std::chrono::milliseconds quiet);
    void Close();

    // The conversation of the examinee program.
    std::optional<proto::LoginAnswer> Login(const std::string& seat, const std::string& name);
    std::optional<proto::Paper> Confirm();  // login confirmation and the paper
    std::string LastPaperPayload() const { return lastPaper_; }
    bool Start();
    bool Heartbeat();
    bool HandIn(const std::string& seat, const std::string& score, const std::string& seconds,
                const std::string& time);
    bool Ended();

private:
    int fd_ = -1;
    proto::FrameDecoder decoder_;
    std::string lastLogin_;
    std::string lastPaper_;
};

}  // namespace vm::test

// A scripted stand-in for the exam service on loopback (port 0): it accepts
// connections and runs the script on each in its own thread. Used for the
// failure cases the real service does not produce on demand (a server that
// closes while the client waits, a reply split into segments).
#pragma once

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/Protocol.h"

namespace vm::test {

struct ReceivedFrame {
    std::uint16_t type = 0;
    std::string payload;
    std::uint16_t Code() const {
        return payload.size() < 2 ? 0xFFFF
                                  : static_cast<std::uint16_t>(
                                        static_cast<unsigned char>(payload[0]) |
                                        (static_cast<unsigned char>(payload[1]) << 8));
    }
};

class FakeService {
public:
    class Peer {
    public:
        explicit Peer(asio::ip::tcp::socket& socket, FakeService& owner)
            : socket_(socket), owner_(owner) {}
        // Reads one whole message; nullopt when the client closed the connection.
        std::optional<ReceivedFrame> Read();
        // Reads and records messages until the client closes the connection.
        void ReadUntilClosed();
        void Send(const std::string& bytes);
        void Close();
        // Closes with a reset, so the client's next send fails at once.
        void Abort();

    private:
        asio::ip::tcp::socket& socket_;
        FakeService& owner_;
    };
    using Script = std::function<void(Peer&)>;

    // Accepts `connections` connections and runs the script on each, every
    // one in its own thread.
    explicit FakeService(Script script, int connections = 1);
    ~FakeService();

    std::uint16_t Port() const { return port_; }
    static std::uint32_t Loopback() { return 0x7F000001; }
    // Waits until the script has ended on every connection.
    void Join();
    // Wakes the accepts still waiting for a client (with connections that
    // close at once), then waits like Join: afterwards Received() holds
    // everything any client sent.
    void Finish();
    // Every message the client sent, in order.
    std::vector<ReceivedFrame> Received();
    // The raw bytes of every message (header and payload).
    std::vector<std::string> ReceivedBytes();

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    int connections_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<ReceivedFrame> frames_;
    std::vector<std::string> raw_;
};

// The standard conversation up to the paper: login answer, then the paper.
FakeService::Script ServeLogin(std::string loginAnswer, std::string paperPayload,
                               std::function<void(FakeService::Peer&)> afterPaper = {});

}  // namespace vm::test

// The exam service's TCP server.
//
// One listening socket on all IPv4 addresses, one io_context run by twice as
// many worker threads as the machine has hardware threads (at least two),
// one connection context per examinee. Each connection reads exactly the
// 4-byte header, then exactly the payload, hands every whole message to
// request handling, and sends the answers as one gathered write of header and
// text. A connection has at most one read and one write outstanding.
//
// Start, Stop and CheckHeartbeats are called from one controlling thread
// (the service window's or velmora-cli's), never from a status or notice
// listener: Stop waits for every worker thread to end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "server/service/ClientCom.h"
#include "server/service/RequestHandler.h"

namespace vm {

// Start failures.
inline constexpr const char* kSocketCreateError = "创建套接字错误!";
inline constexpr const char* kSocketBindError = "绑定套接字错误!";
inline constexpr const char* kSocketListenError = "监听套接字错误!";
inline constexpr const char* kThreadCreateError = "创建服务线程失败!";

// Accepting that fails again within this time of its last failure is the
// same shortage (descriptors run out, one frees, the next accept takes it and
// the one after fails again): the administrator is told only once.
inline constexpr std::chrono::seconds kAcceptFailureQuiet{60};

// Worker threads for this machine: twice the hardware threads, at least two.
unsigned WorkerThreadCount();

class ConnectionEngine {
public:
    explicit ConnectionEngine(RequestHandler& handler);
    ~ConnectionEngine();
    ConnectionEngine(const ConnectionEngine&) = delete;
    ConnectionEngine& operator=(const ConnectionEngine&) = delete;

    // Creates the listening socket on 0.0.0.0:port (0: any free port), binds
    // and listens. A failure shows its message, leaves the engine stopped and
    // allows another try.
    bool Listen(std::uint16_t port);
    // Starts the worker threads and accepting. A failure shows
    // "创建服务线程失败!" and undoes the start, the listening socket included.
    bool Run();
    // Ends accepting, closes every connection, ends every worker thread and
    // frees every connection context. Safe to call at any time, repeatedly.
    void Stop();

    bool IsRunning() const { return running_.load(); }
    // The port the listening socket is bound to (0 when not listening).
    std::uint16_t Port() const { return port_; }
    std::size_t LiveConnections() const { return registry_.Count(); }
    std::size_t WorkerCount() const { return threads_.size(); }

    // Times out every live connection that has sent no heartbeat for two
    // minutes while answering; returns how many were closed.
    std::size_t CheckHeartbeats(ServiceClock::time_point now);

private:
    void Accept();
    void OnAccept(const ClientPtr& client, const asio::error_code& error);
    void ReadHeader(const ClientPtr& client);
    void OnHeader(const ClientPtr& client, const asio::error_code& error);
    void OnPayload(const ClientPtr& client, const asio::error_code& error);
    void FinalRead(const ClientPtr& client);
    void Send(const ClientPtr& client, std::shared_ptr<const std::string> message);
    void StartWrite(const ClientPtr& client);
    // The way to the paper (timing builds only).
    static void MarkWritten(CClientCom& client, const std::string& message);
    void Lost(const ClientPtr& client);
    void Close(const ClientPtr& client);
    void WorkerLoop();
    void CloseListener();

    RequestHandler& handler_;
    std::unique_ptr<asio::io_context> io_;
    std::unique_ptr<asio::strand<asio::io_context::executor_type>> acceptStrand_;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::steady_timer> retryTimer_;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    std::atomic<bool> running_{false};
    // acceptStrand_ only: when accepting last failed, and whether the
    // administrator has been told (once per shortage, see OnAccept).
    std::optional<std::chrono::steady_clock::time_point> lastAcceptFailure_;
    std::uint16_t port_ = 0;
    CClientManager registry_;
};

}  // namespace vm

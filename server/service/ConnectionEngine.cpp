#include "server/service/ConnectionEngine.h"

#include <cstring>
#include <future>
#include <latch>
#include <string_view>
#include <system_error>

#include "common/protocol/Requests.h"
#include "common/system/OpenFileLimit.h"
#include "common/ui/Messages.h"

namespace vm {

using asio::ip::tcp;

unsigned WorkerThreadCount() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::max(2u, 2u * hardware);
}

ConnectionEngine::ConnectionEngine(RequestHandler& handler) : handler_(handler) {}

ConnectionEngine::~ConnectionEngine() { Stop(); }

bool ConnectionEngine::Listen(std::uint16_t port) {
    if (io_) return false;  // listening or running already
    RaiseOpenFileLimit();
    io_ = std::make_unique<asio::io_context>();
    acceptStrand_ = std::make_unique<asio::strand<asio::io_context::executor_type>>(
        asio::make_strand(*io_));
    acceptor_ = std::make_unique<tcp::acceptor>(*acceptStrand_);
    retryTimer_ = std::make_unique<asio::steady_timer>(*acceptStrand_);

    auto fail = [this](const char* message) {
        CloseListener();
        ShowMessage(message);
        return false;
    };
    asio::error_code error;
    acceptor_->open(tcp::v4(), error);
    if (error) return fail(kSocketCreateError);
    // Lets a restarted service bind while old connections linger in TIME_WAIT;
    // a second listener on the same port is still refused.
    acceptor_->set_option(asio::socket_base::reuse_address(true), error);
    acceptor_->bind(tcp::endpoint(asio::ip::address_v4::any(), port), error);
    if (error) return fail(kSocketBindError);
    acceptor_->listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail(kSocketListenError);
    port_ = acceptor_->local_endpoint(error).port();
    return true;
}

void ConnectionEngine::CloseListener() {
    asio::error_code ignored;
    if (retryTimer_) retryTimer_->cancel();
    if (acceptor_) acceptor_->close(ignored);
    retryTimer_.reset();
    acceptor_.reset();
    acceptStrand_.reset();
    io_.reset();
    port_ = 0;
}

bool ConnectionEngine::Run() {
    if (!io_ || running_) return false;
    running_ = true;
    work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        io_->get_executor());
    try {
        const unsigned count = WorkerThreadCount();
        threads_.reserve(count);
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        Stop();
        ShowMessage(kThreadCreateError);
        return false;
    }
    asio::post(*acceptStrand_, [this] { Accept(); });
    return true;
}

void ConnectionEngine::WorkerLoop() {
    for (;;) {
        try {
            io_->run();
            return;
        } catch (const std::exception& e) {
            // A failing handler ends only its own work; the worker goes on.
            handler_.Notice(std::string("考试服务内部错误：") + e.what());
        }
    }
}

void ConnectionEngine::Stop() {
    if (!io_) return;
    running_ = false;
    if (!threads_.empty()) {
        // Closed on the accept strand, so no accept completes after it.
        std::promise<void> closed;
        asio::post(*acceptStrand_, [this, &closed] {
            asio::error_code ignored;
            retryTimer_->cancel();
            acceptor_->close(ignored);
            closed.set_value();
        });
        closed.get_future().wait();
    }
    for (const ClientPtr& client : registry_.RemoveAll()) {
        asio::post(client->strand, [client] {
            client->closed = true;
            asio::error_code ignored;
            client->socket.close(ignored);
        });
    }
    work_.reset();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    // Nothing is left to run: every connection context has been freed.
    CloseListener();
}

void ConnectionEngine::Accept() {
    if (!running_) return;
    auto client = std::make_shared<CClientCom>(*io_);
    acceptor_->async_accept(client->socket, [this, client](const asio::error_code& error) {
        OnAccept(client, error);
    });
}

void ConnectionEngine::OnAccept(const ClientPtr& client, const asio::error_code& error) {
    if (!running_ || error == asio::error::operation_aborted) {
        asio::error_code ignored;
        client->socket.close(ignored);
        return;
    }
    if (error) {
        // Out of descriptors or a connection that died in the queue: try again
        // shortly; the room goes on being served. One notice per shortage:
        // while descriptors run out, free up and run out again, accepts
        // succeed and fail in turn, and each failure is no news.
        const auto now = std::chrono::steady_clock::now();
        if (!lastAcceptFailure_ || now - *lastAcceptFailure_ >= kAcceptFailureQuiet)
            handler_.Notice("接受客户端连接失败（" + error.message() + "），稍后重试。");
        lastAcceptFailure_ = now;
        retryTimer_->expires_after(std::chrono::milliseconds(100));
        retryTimer_->async_wait([this](const asio::error_code& e) {
            if (!e) Accept();
        });
        return;
    }
    client->marks.Mark(timing::Point::Accepted);
    registry_.Add(client);
    // The first read starts right here rather than through the queue of
    // every connection's work: the stop cannot reach the connection before
    // this handler of the accept strand has ended, and the heartbeat check
    // leaves a new connection alone. From here on only its strand touches it.
    ReadHeader(client);
    Accept();
}

void ConnectionEngine::ReadHeader(const ClientPtr& client) {
    if (client->closed) return;
    asio::async_read(client->socket, asio::buffer(client->header),
                     [this, client](const asio::error_code& error, std::size_t) {
                         OnHeader(client, error);
                     });
}

void ConnectionEngine::OnHeader(const ClientPtr& client, const asio::error_code& error) {
    if (client->closed) return;
    if (error) {
        Lost(client);
        return;
    }
    const auto header = proto::DecodeHeader(std::string_view(
        reinterpret_cast<const char*>(client->header.data()), client->header.size()));
    if (header->type == proto::kHeartbeat && header->length == 0) {
        handler_.HandleHeartbeat(client->state);
        ReadHeader(client);
        return;
    }
    if (header->type == proto::kClientRequest && header->length >= proto::kRequestCodeSize &&
        header->length <= client->data.size()) {
        client->payloadLength = header->length;
        client->data.fill(0);
        asio::async_read(client->socket, asio::buffer(client->data.data(), client->payloadLength),
                         [this, client](const asio::error_code& e, std::size_t) {
                             OnPayload(client, e);
                         });
        return;
    }
    // Not a message of this protocol: nothing more is read from it.
    Lost(client);
}

void ConnectionEngine::OnPayload(const ClientPtr& client, const asio::error_code& error) {
    if (client->closed) return;
    if (error) {
        Lost(client);
        return;
    }
    auto request = proto::ParseRequest(std::string_view(client->data.data(), client->payloadLength));
    Reply reply{nullptr, NextStep::Lost};
    if (request) {
        const bool login = request->code == proto::kRequestLogin;
        const bool confirm = request->code == proto::kRequestLoginConfirm;
        if (login) client->marks.Mark(timing::Point::LoginRead);
        if (confirm) client->marks.Mark(timing::Point::ConfirmRead);
        reply = handler_.HandleRequest(client->state, request->code, request->wireText);
        if (reply.message && login) client->marks.Mark(timing::Point::LoginAnswered);
        if (reply.message && confirm) client->marks.Mark(timing::Point::PaperSent);
    }
    if (reply.message) Send(client, std::move(reply.message));
    // The request's status events, now that its answer is on its way.
    handler_.DeliverStatus();
    switch (reply.next) {
        case NextStep::ReadHeader: ReadHeader(client); break;
        case NextStep::FinalRead: FinalRead(client); break;
        case NextStep::Close: Close(client); break;
        case NextStep::Lost: Lost(client); break;
    }
}

void ConnectionEngine::FinalRead(const ClientPtr& client) {
    if (client->closed) return;
    client->socket.async_read_some(asio::buffer(client->data),
                                   [this, client](const asio::error_code&, std::size_t) {
                                       // Whatever it brought, the conversation is over.
                                       Close(client);
                                   });
}

void ConnectionEngine::Send(const ClientPtr& client, std::shared_ptr<const std::string> message) {
    if (client->closed) return;
    client->sending.push_back(std::move(message));
    if (client->sending.size() == 1) StartWrite(client);
}

void ConnectionEngine::StartWrite(const ClientPtr& client) {
    const std::string& message = *client->sending.front();
    const std::array<asio::const_buffer, 2> pieces = {
        asio::buffer(message.data(), proto::kHeaderSize),
        asio::buffer(message.data() + proto::kHeaderSize, message.size() - proto::kHeaderSize)};
    asio::async_write(client->socket, pieces,
                      [this, client](const asio::error_code& error, std::size_t) {
                          if (client->closed) return;
                          if (!error) MarkWritten(*client, *client->sending.front());
                          client->sending.erase(client->sending.begin());
                          if (error) {
                              Lost(client);
                              return;
                          }
                          if (!client->sending.empty()) StartWrite(client);
                      });
}

void ConnectionEngine::MarkWritten([[maybe_unused]] CClientCom& client,
                                   [[maybe_unused]] const std::string& message) {
#ifdef VELMORA_SERVICE_TIMING
    const auto header = proto::DecodeHeader(message);
    if (header && header->type == proto::kLoginAnswer) {
        client.marks.Mark(timing::Point::LoginWritten);
    } else if (header && header->type == proto::kPaperMessage) {
        client.marks.Mark(timing::Point::PaperWritten);
        client.marks.Keep();
    }
#endif
}

void ConnectionEngine::Lost(const ClientPtr& client) {
    if (client->closed) return;
    // The service's own stop is no loss of the examinee's connection.
    if (running_) handler_.ConnectionLost(client->state);
    Close(client);
}

void ConnectionEngine::Close(const ClientPtr& client) {
    if (client->closed) return;
    client->closed = true;
    asio::error_code ignored;
    client->socket.close(ignored);
    registry_.Remove(client.get());
}

std::size_t ConnectionEngine::CheckHeartbeats(ServiceClock::time_point now) {
    if (!running_) return 0;
    const std::vector<ClientPtr> clients = registry_.Snapshot();
    if (clients.empty()) return 0;
    std::latch done(static_cast<std::ptrdiff_t>(clients.size()));
    std::atomic<std::size_t> timedOut{0};
    for (const ClientPtr& client : clients) {
        // Decided on the connection's strand, so no request of it runs meanwhile.
        asio::post(client->strand, [this, client, now, &done, &timedOut] {
            if (!client->closed && handler_.TimeOutIfSilent(client->state, now)) {
                ++timedOut;
                Close(client);
            }
            done.count_down();
        });
    }
    done.wait();
    return timedOut.load();
}

}  // namespace vm

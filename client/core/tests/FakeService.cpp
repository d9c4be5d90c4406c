/*
 * Runs a scripted loopback TCP server for client tests. The constructor binds to an OS-chosen port
 * and starts a background thread that accepts connections one after another, running the script in
 * a separate worker thread for each one. Each worker wraps its socket in a Peer, whose Read
 * records every frame into the owner's lists under the shared mutex. Finish connects and closes
 * throwaway sockets so that pending accepts return, then joins. Received and ReceivedBytes may be
 * called at any time, but they are complete only after Join or Finish.
 */
#include "client/core/tests/FakeService.h"

namespace vm::test {

// Reads the fixed-size header first, then exactly the payload length it declares. Any read error,
// including the client closing the connection, yields nullopt, and nothing is recorded.
std::optional<ReceivedFrame> FakeService::Peer::Read() {
    char header[proto::kHeaderSize];
    asio::error_code ec;
    asio::read(socket_, asio::buffer(header), ec);
    if (ec) return std::nullopt;
    const auto h = proto::DecodeHeader(std::string_view(header, sizeof header));
    ReceivedFrame frame;
    frame.type = h->type;
    frame.payload.resize(h->length);
    if (h->length > 0) {
        asio::read(socket_, asio::buffer(frame.payload.data(), frame.payload.size()), ec);
        if (ec) return std::nullopt;
    }
    // The frame is recorded only after it has been read in full, under the owner's mutex, because
    // several workers may append at the same time.
    std::lock_guard lock(owner_.mutex_);
    owner_.frames_.push_back(frame);
    owner_.raw_.push_back(std::string(header, sizeof header) + frame.payload);
    return frame;
}

void FakeService::Peer::ReadUntilClosed() {
    while (Read()) {
    }
}

void FakeService::Peer::Send(const std::string& bytes) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
}

void FakeService::Peer::Close() {
    asio::error_code ec;
    socket_.close(ec);
}

// Setting linger on with a zero timeout makes close send a reset instead of a normal shutdown.
void FakeService::Peer::Abort() {
    asio::error_code ec;
    socket_.set_option(asio::socket_base::linger(true, 0), ec);
    socket_.close(ec);
}

FakeService::FakeService(Script script, int connections)
    : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
      connections_(connections) {
    port_ = acceptor_.local_endpoint().port();
    // The script is moved into this thread, and the workers capture it by reference. This works
    // because this thread joins all workers before it ends.
    thread_ = std::thread([this, script = std::move(script)] {
        std::vector<std::thread> workers;
        for (int i = 0; i < connections_; ++i) {
            auto socket = std::make_shared<asio::ip::tcp::socket>(io_);
            asio::error_code ec;
            acceptor_.accept(*socket, ec);
            // The count goes up even when accept fails. Finish uses it to decide how many accepts
            // are still waiting.
            ++accepted_;
            if (ec) continue;
            // The shared_ptr keeps the socket alive for the worker after this loop iteration ends.
            workers.emplace_back([this, socket, &script] {
                Peer peer(*socket, *this);
                script(peer);
                asio::error_code ignored;
                socket->close(ignored);
            });
        }
        for (auto& w : workers) w.join();
    });
}

FakeService::~FakeService() { Finish(); }

void FakeService::Finish() {
    // Wakes accepts that never got their client.
    std::vector<asio::ip::tcp::socket> pokes;
    // Each accept that has not happened yet gets one client that connects and then closes. The
    // script on that connection sees its first Read fail.
    for (int i = accepted_; i < connections_; ++i) {
        asio::error_code ec;
        pokes.emplace_back(io_);
        pokes.back().connect(acceptor_.local_endpoint(), ec);
    }
    for (auto& p : pokes) {
        asio::error_code ec;
        p.close(ec);
    }
    Join();
}

void FakeService::Join() {
    if (thread_.joinable()) thread_.join();
}

std::vector<ReceivedFrame> FakeService::Received() {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::string> FakeService::ReceivedBytes() {
    std::lock_guard lock(mutex_);
    return raw_;
}

FakeService::Script ServeLogin(std::string loginAnswer, std::string paperPayload,
                               std::function<void(FakeService::Peer&)> afterPaper) {
    // The conversation runs in order: read the login, send the login answer, read the next
    // message, send the paper. It stops quietly if the client closes at either read.
    return [=](FakeService::Peer& peer) {
        if (!peer.Read()) return;
        peer.Send(proto::EncodeHeader(proto::kLoginAnswer,
                                      static_cast<std::uint16_t>(loginAnswer.size())) +
                  loginAnswer);
        if (!peer.Read()) return;
        peer.Send(proto::EncodeHeader(proto::kPaperMessage,
                                      static_cast<std::uint16_t>(paperPayload.size())) +
                  paperPayload);
        // Without an afterPaper callback, the script keeps reading and recording until the client
        // closes the connection.
        if (afterPaper) {
            afterPaper(peer);
        } else {
            peer.ReadUntilClosed();
        }
    };
}

}  // namespace vm::test

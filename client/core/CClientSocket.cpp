/*
 * Implements the blocking client socket over an asio io_context that the object owns and runs only
 * inside its own calls. Each network wait goes through Impl::RunFor, which bounds it by the
 * connect or reply time-out. A failed connect or a failed read closes the socket, so later sends
 * and reads return false at once.
 */
#include "client/core/CClientSocket.h"

#include <algorithm>

#include <asio.hpp>

#include "common/ui/Messages.h"

namespace vm {

struct CClientSocket::Impl {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    bool created = false;
    // These defaults come from a fresh ConnectionOptions until SetTimeouts replaces them.
    std::chrono::milliseconds connectTimeout = ConnectionOptions{}.connectTimeout;
    std::chrono::milliseconds replyTimeout = ConnectionOptions{}.replyTimeout;

    // Starts one asynchronous operation through `start` and runs it to its
    // end or until `limit` has passed; then it is cancelled and reported as
    // timed out.
    template <class Start>
    asio::error_code RunFor(std::chrono::milliseconds limit, Start start) {
        asio::error_code result;
        bool done = false;
        start([&](const asio::error_code& ec, auto&&...) {
            result = ec;
            done = true;
        });
        // A context whose earlier run ran out of work stays stopped, and run_for would then return
        // at once without running the new operation.
        io.restart();
        io.run_for(limit);
        if (done) return result;
        asio::error_code ignored;
        // The cancelled handler still has to run with operation_aborted; running the context to
        // completion here leaves no pending operation whose handler could touch result and done
        // after RunFor has returned.
        socket.cancel(ignored);
        io.restart();
        io.run();  // the cancelled operation completes
        return asio::error::timed_out;
    }
};

CClientSocket::CClientSocket() : impl_(std::make_unique<Impl>()) {
    asio::error_code ec;
    impl_->socket.open(asio::ip::tcp::v4(), ec);
    if (ec) {
        ShowMessage("创建套接字错误。");
        return;
    }
    impl_->created = true;
}

CClientSocket::~CClientSocket() { Close(); }

bool CClientSocket::Connect(std::uint32_t address, std::uint16_t port) {
    if (!impl_->created) return false;
    asio::error_code ec;
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4(address), port);
    ec = impl_->RunFor(impl_->connectTimeout,
                       [&](auto handler) { impl_->socket.async_connect(endpoint, handler); });
    if (ec) {
        Close();
        return false;
    }
    // ec is reused, so a failed set_option makes Connect return false although the connection
    // stands.
    impl_->socket.set_option(asio::ip::tcp::no_delay(true), ec);
    return !ec;
}

void CClientSocket::SetTimeouts(std::chrono::milliseconds connect,
                                std::chrono::milliseconds reply) {
    impl_->connectTimeout = connect;
    impl_->replyTimeout = reply;
}

bool CClientSocket::IsConnected() const {
    asio::error_code ec;
    // remote_endpoint fails on a socket that is open but not connected, so both checks are needed
    // for a true answer.
    impl_->socket.remote_endpoint(ec);
    return impl_->socket.is_open() && !ec;
}

void CClientSocket::Close() {
    if (!impl_ || !impl_->socket.is_open()) return;
    asio::error_code ec;
    impl_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    impl_->socket.close(ec);
}

bool CClientSocket::WriteAll(std::string_view bytes) {
    if (!impl_->socket.is_open()) return false;
    asio::error_code ec;
    asio::write(impl_->socket, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

bool CClientSocket::SendRequest(std::string_view message) {
    const auto header = proto::DecodeHeader(message);
    // A refused message sends nothing, so the stream never carries a frame whose header disagrees
    // with its bytes.
    if (!header || header->type != proto::kClientRequest ||
        header->length < proto::kRequestCodeSize ||
        message.size() != proto::kHeaderSize + header->length ||
        message.size() > kSendBufferSize) {
        return false;
    }
    return WriteAll(message);
}

bool CClientSocket::SendHeartbeat() {
    return WriteAll(proto::EncodeHeader(proto::kHeartbeat, 0));
}

bool CClientSocket::ReadMessage(std::string& payload) {
    payload.clear();
    if (!impl_->socket.is_open()) return false;
    // Header and payload must both arrive within the one time-out.
    const auto deadline = std::chrono::steady_clock::now() + impl_->replyTimeout;
    // Each part gets only what is left of the shared deadline, clamped at zero, so a deadline
    // already passed makes RunFor time out instead of waiting again.
    auto readExactly = [&](char* data, std::size_t size) {
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        const asio::error_code ec = impl_->RunFor(left, [&](auto handler) {
            asio::async_read(impl_->socket, asio::buffer(data, size), handler);
        });
        if (ec) Close();
        return !ec;
    };
    char headerBytes[proto::kHeaderSize];
    if (!readExactly(headerBytes, sizeof headerBytes)) return false;
    const auto header = proto::DecodeHeader(std::string_view(headerBytes, sizeof headerBytes));
    // The payload is sized from the header's length, so the whole message is consumed even when
    // only the part before a zero byte is kept.
    payload.resize(header->length);
    if (header->length > 0 && !readExactly(payload.data(), payload.size())) {
        payload.clear();
        return false;
    }
    // The text ends at the first zero byte, if any.
    if (const auto zero = payload.find('\0'); zero != std::string::npos) payload.resize(zero);
    return true;
}

std::string CClientSocket::ReceiveReply() {
    std::string payload;
    if (!ReadMessage(payload)) return {};
    return payload;
}

bool CClientSocket::ReceivePaper() {
    std::string payload;
    if (!ReadMessage(payload)) return false;
    paperText_ = std::move(payload);
    return true;
}

std::string CClientSocket::TakePaperText() {
    std::string text = std::move(paperText_);
    // Clearing after the move leaves paperText_ empty whatever state the moved-from string is in.
    paperText_.clear();
    return text;
}

}  // namespace vm

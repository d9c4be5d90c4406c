#include "client/core/CClientSocket.h"

#include <asio.hpp>

#include "common/ui/Messages.h"

namespace vm {

struct CClientSocket::Impl {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    bool created = false;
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
    impl_->socket.connect(endpoint, ec);
    if (ec) return false;
    impl_->socket.set_option(asio::ip::tcp::no_delay(true), ec);
    return !ec;
}

bool CClientSocket::IsConnected() const {
    asio::error_code ec;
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
    char headerBytes[proto::kHeaderSize];
    asio::error_code ec;
    asio::read(impl_->socket, asio::buffer(headerBytes), ec);
    if (ec) return false;
    const auto header = proto::DecodeHeader(std::string_view(headerBytes, sizeof headerBytes));
    payload.resize(header->length);
    if (header->length > 0) {
        asio::read(impl_->socket, asio::buffer(payload.data(), payload.size()), ec);
        if (ec) {
            payload.clear();
            return false;
        }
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
    paperText_.clear();
    return text;
}

}  // namespace vm

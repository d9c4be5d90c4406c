/*
 * Provides a blocking loopback TCP examinee client whose received bytes go through a frame
 * decoder. Decoded frames that have not been read yet stay in `decoder_` between Receive calls.
 * Login saves its request bytes, and Confirm builds the confirmation from them, so Confirm only
 * makes sense after Login. An `fd_` of -1 means not connected, and every I/O method checks it.
 */
#include "server/service/tests/TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/protocol/Requests.h"
#include "common/text/WireCodec.h"

namespace vm::test {

// If the socket or the connect fails, `fd_` stays -1 and Connected() is false.
TestClient::TestClient(std::uint16_t port) : decoder_(proto::kMaxTextBytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return;
    }
    // TCP_NODELAY sends small frames at once instead of holding them back for coalescing.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TestClient::~TestClient() { Close(); }

void TestClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TestClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE
        // in the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Partial sends loop until every byte is out; zero or any error other than EINTR counts as
        // a lost connection.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<proto::Frame> TestClient::Receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        proto::Frame frame;
        // The decoder is tried before polling, so a second frame that arrived in the same recv is
        // returned without waiting.
        const auto status = decoder_.Next(frame);
        if (status == proto::FrameDecoder::Status::kFrame) return frame;
        if (status == proto::FrameDecoder::Status::kError || fd_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // On a timeout or an interrupted poll, the loop goes back, and the remaining-time check
        // ends it.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream or an error returns nothing, even if the decoder holds part of a frame.
        if (n <= 0) return std::nullopt;
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool TestClient::WaitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Bytes that arrive are read and thrown away; only end of stream or a reset counts as closed.
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;  // end of stream, or reset
    }
    return true;
}

bool TestClient::StaysOpen(std::chrono::milliseconds quiet) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A peer close also makes the socket readable, so only a true timeout returns true.
    return ::poll(&p, 1, static_cast<int>(quiet.count())) == 0;
}

std::optional<proto::LoginAnswer> TestClient::Login(const std::string& seat,
                                                    const std::string& name) {
    auto request = proto::BuildLoginRequest(seat, name);
    if (!request) return std::nullopt;
    // The request is kept before sending, so Confirm can build from it even if this send fails.
    lastLogin_ = *request;
    if (!Send(*request)) return std::nullopt;
    auto frame = Receive();
    // A frame of any other type is consumed and lost.
    if (!frame || frame->type != proto::kLoginAnswer) return std::nullopt;
    auto answer = proto::ParseLoginAnswer(frame->payload);
    if (!answer) return std::nullopt;
    return *answer;
}

std::optional<proto::Paper> TestClient::Confirm() {
    auto request = proto::BuildLoginConfirmation(lastLogin_);
    if (!request || !Send(*request)) return std::nullopt;
    auto frame = Receive();
    if (!frame || frame->type != proto::kPaperMessage) return std::nullopt;
    // The raw payload is kept before parsing, so LastPaperPayload returns it even when parsing
    // fails.
    lastPaper_ = frame->payload;
    auto paper = proto::ParsePaperPayload(frame->payload);
    if (!paper) return std::nullopt;
    return *paper;
}

bool TestClient::Start() { return Send(proto::BuildStartRequest()); }
bool TestClient::Heartbeat() { return Send(proto::BuildHeartbeat()); }
bool TestClient::Ended() { return Send(proto::BuildEndedRequest()); }

bool TestClient::HandIn(const std::string& seat, const std::string& score,
                        const std::string& seconds, const std::string& time) {
    // The four fields are joined with '|' in the order seat, score, seconds, time.
    auto request = proto::BuildRequest(proto::kRequestHandIn,
                                       seat + "|" + score + "|" + seconds + "|" + time);
    return request && Send(*request);
}

}  // namespace vm::test

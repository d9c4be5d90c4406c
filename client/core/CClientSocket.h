// The examinee program's one TCP link to the exam service.
//
// A thin, blocking wrapper over one stream socket with TCP_NODELAY: it
// connects, writes client requests and heartbeats, and reads the two server
// messages the client waits for (the login answer and the paper). It does not
// interpret what it reads; every call blocks the calling thread until the
// network operation ends. Connecting and reading have time-outs, so a silent
// or unreachable server never holds the examinee for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/protocol/Protocol.h"

namespace vm {

// Where the client connects and how long it waits.
struct ConnectionOptions {
    std::uint16_t port = proto::kServicePort;
    std::chrono::milliseconds connectTimeout{10'000};  // for the connection to be made
    std::chrono::milliseconds replyTimeout{30'000};    // for a whole server message
};

class CClientSocket {
public:
    // Creates the socket (not yet connected). If it cannot be created, the
    // message "创建套接字错误。" is shown and the later Connect fails.
    CClientSocket();
    ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Connects to the IPv4 address given as a 32-bit number in host byte order
    // (first octet in the highest byte) and switches TCP_NODELAY on. True only
    // when both succeed within the connect time-out. The programs use the
    // service port; tests pass the port their server got.
    bool Connect(std::uint32_t address, std::uint16_t port = proto::kServicePort);

    // How long Connect waits for the connection, and each receive for its
    // whole message (defaults: ConnectionOptions).
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply);

    // Sends one whole client request as built by the request builders of
    // common/protocol (header, code, text) with one write. A message whose
    // header does not describe exactly the bytes given, or that does not fit
    // the 64-byte send buffer (a text over 58 bytes), is refused and nothing
    // is sent. False when refused or when the send fails.
    bool SendRequest(std::string_view message);

    // Sends the heartbeat, the 4 bytes 64 00 00 00. False when the send fails.
    bool SendHeartbeat();

    // Reads one server message and returns its payload (wire bytes) up to the
    // first zero byte; the whole payload is read, whatever its length, so no
    // byte of it is left in the stream. Empty text when the read fails, the
    // server closes the connection or the message is not complete within the
    // reply time-out (the connection is then closed).
    std::string ReceiveReply();

    // Reads one paper message and keeps its payload in PaperText(). False
    // when the read fails, the server closes the connection or the time-out
    // passes.
    bool ReceivePaper();

    const std::string& PaperText() const { return paperText_; }
    // Hands the paper text over and empties it here.
    std::string TakePaperText();

    bool IsConnected() const;
    // Closes the connection (also done by the destructor).
    void Close();

    // The size of the send buffer: header, request code and at most 58 bytes of text.
    static constexpr std::size_t kSendBufferSize =
        proto::kHeaderSize + proto::kRequestCodeSize + proto::kMaxRequestTextBytes;

private:
    bool ReadMessage(std::string& payload);
    bool WriteAll(std::string_view bytes);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string paperText_;
};

}  // namespace vm

// The examinee program's one TCP link to the exam service.
//
// A thin, blocking wrapper over one stream socket with TCP_NODELAY: it
// connects, writes client requests and heartbeats, and reads the two server
// messages the client waits for (the login answer and the paper). It does not
// interpret what it reads; every call blocks the calling thread until the
// network operation ends (reads have no time-out: the service either answers
// or closes the connection).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/protocol/Protocol.h"

namespace vm {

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
    // when both succeed. The programs always use the service port; tests pass
    // the port their server got.
    bool Connect(std::uint32_t address, std::uint16_t port = proto::kServicePort);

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
    // byte of it is left in the stream. Empty text when the read fails or the
    // server closes the connection.
    std::string ReceiveReply();

    // Reads one paper message and keeps its payload in PaperText(). False
    // when the read fails or the server closes the connection.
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

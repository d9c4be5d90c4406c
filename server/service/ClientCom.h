// One examinee's connection to the exam service (`CClientCom`) and the
// registry of live connections (`CClientManager`).
//
// A connection context is shared by the handlers of its outstanding
// operations and by the registry; it is freed when it has left the registry
// and its last operation has completed. Everything in it except the socket's
// own machinery is touched only on its strand, so the handlers of one
// connection never run at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio.hpp>

#include "common/protocol/Protocol.h"
#include "server/service/RequestHandler.h"
#include "server/service/ServiceTiming.h"

namespace vm {

class CClientCom {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    explicit CClientCom(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand) {}
    CClientCom(const CClientCom&) = delete;
    CClientCom& operator=(const CClientCom&) = delete;

    Strand strand;
    asio::ip::tcp::socket socket;

    // Receive record: the header being read and the data area of a request's
    // payload (zeroed before every payload read).
    std::array<unsigned char, proto::kHeaderSize> header{};
    std::array<char, proto::kServerPayloadLimit> data{};
    std::uint16_t payloadLength = 0;

    // Messages waiting to be sent; the front one is being written. Each is
    // kept until its write has completed. Rarely more than one, so a vector:
    // it allocates nothing until the first answer (a deque would for every
    // connection it is made for).
    std::vector<std::shared_ptr<const std::string>> sending;

    // Status, seat number and heartbeat of request handling.
    ConnectionState state;

    // Set once the connection has been closed; nothing is started after it.
    bool closed = false;

    // The way from the accept to the paper (timing builds only).
    timing::Marks marks;
};

using ClientPtr = std::shared_ptr<CClientCom>;

class CClientManager {
public:
    void Add(const ClientPtr& client);
    // Takes the connection out of the registry; false when it was not in it.
    bool Remove(const CClientCom* client);
    // Takes every connection out and hands them to the caller to close.
    std::vector<ClientPtr> RemoveAll();
    std::vector<ClientPtr> Snapshot() const;
    std::size_t Count() const;

private:
    mutable std::mutex lock_;  // the registry lock
    std::unordered_map<const CClientCom*, ClientPtr> clients_;
};

}  // namespace vm

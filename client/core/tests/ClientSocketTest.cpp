// The connection against a scripted loopback server.
#include "client/core/CClientSocket.h"

#include <gtest/gtest.h>

#include "client/core/tests/FakeService.h"
#include "common/protocol/Requests.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::FakeService;

// Frames a payload the way the protocol sends it: the header built from the type and the payload
// size, then the payload bytes. The size goes into the header as 16 bits.
std::string Message(std::uint16_t type, const std::string& payload) {
    return proto::EncodeHeader(type, static_cast<std::uint16_t>(payload.size())) + payload;
}

class ClientSocketTest : public test::TestDir {};

// The server only records what it reads. The confirmation is built from the login request, and all
// four messages must arrive as separate records, byte for byte as they were built.
TEST_F(ClientSocketTest, HeartbeatAndRequestsLeaveAsBuilt) {
    FakeService server([](FakeService::Peer& peer) { peer.ReadUntilClosed(); });
    auto login = proto::BuildLoginRequest("12", "张三");
    ASSERT_TRUE(login);
    auto confirm = proto::BuildLoginConfirmation(*login);
    ASSERT_TRUE(confirm);
    {
        CClientSocket socket;
        ASSERT_TRUE(socket.Connect(FakeService::Loopback(), server.Port()));
        EXPECT_TRUE(socket.SendHeartbeat());
        EXPECT_TRUE(socket.SendRequest(*login));
        EXPECT_TRUE(socket.SendRequest(*confirm));
        EXPECT_TRUE(socket.SendRequest(proto::BuildStartRequest()));
    }
    server.Join();
    const auto bytes = server.ReceivedBytes();
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], std::string("\x64\x00\x00\x00", 4));
    EXPECT_EQ(bytes[1], *login);
    EXPECT_EQ(bytes[2], std::string("\x65\x00\x09\x00\x01\x00", 6) + std::string(7, '\0'));
    EXPECT_EQ(bytes[3], std::string("\x65\x00\x02\x00\x02\x00", 6));
}

TEST_F(ClientSocketTest, RequestsThatDoNotFitTheSendBufferAreRefusedUnsent) {
    FakeService server([](FakeService::Peer& peer) { peer.ReadUntilClosed(); });
    {
        CClientSocket socket;
        ASSERT_TRUE(socket.Connect(FakeService::Loopback(), server.Port()));
        // Each message is refused whole. 61 payload bytes are 2 leading bytes plus 59 of text, one
        // more than the 60 (2 plus 58) of the request accepted below. The second header announces
        // 10 payload bytes but only 2 follow. The last two are a heartbeat header and a bare
        // two-byte string.
        const std::string refused[] = {
            // 59 bytes of text
            proto::EncodeHeader(proto::kClientRequest, 61) + std::string(2, '\0') + std::string(59, 'x'),
            // header promises more than is given
            proto::EncodeHeader(proto::kClientRequest, 10) + std::string(2, '\0'),
            // not a client request
            proto::EncodeHeader(proto::kHeartbeat, 0),
            std::string("\x65\x00", 2),
        };
        for (const auto& message : refused) EXPECT_FALSE(socket.SendRequest(message));
        // 58 bytes still go.
        EXPECT_TRUE(socket.SendRequest(proto::EncodeHeader(proto::kClientRequest, 60) +
                                       std::string(2, '\0') + std::string(58, 'y')));
    }
    server.Join();
    const auto frames = server.Received();
    // Only the accepted 60-byte request arrives, so no refused message left even part of itself on
    // the connection.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.size(), 60u);
}

// A reply longer than the original 64-byte reply area, sent in two pieces,
// is read whole, and the paper after it arrives intact.
TEST_F(ClientSocketTest, LongReplyInSegmentsIsReadWholeAndLeavesThePaperIntact) {
    const std::string reply = "60|" + std::string(200, 'n');
    const std::string paper = "0{单选题|x|A|5|a|b|c|d}";
    FakeService server([&](FakeService::Peer& peer) {
        // The 203-byte message goes out in pieces of 3 and 70 bytes, with pauses between them. The
        // last piece carries the rest followed at once by the paper message, so the reader must
        // stop exactly at the reply's end and keep the bytes after it for ReceivePaper.
        const std::string bytes = Message(proto::kLoginAnswer, reply);
        peer.Send(bytes.substr(0, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.Send(bytes.substr(3, 70));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.Send(bytes.substr(73) + Message(proto::kPaperMessage, paper));
        peer.ReadUntilClosed();
    });
    CClientSocket socket;
    ASSERT_TRUE(socket.Connect(FakeService::Loopback(), server.Port()));
    EXPECT_EQ(socket.ReceiveReply(), reply);
    ASSERT_TRUE(socket.ReceivePaper());
    EXPECT_EQ(socket.PaperText(), paper);
    // TakePaperText hands the text over and leaves PaperText empty.
    EXPECT_EQ(socket.TakePaperText(), paper);
    EXPECT_TRUE(socket.PaperText().empty());
}

TEST_F(ClientSocketTest, EmptyPaperIsAPaper) {
    FakeService server([&](FakeService::Peer& peer) {
        // A zero-length payload still counts as a received paper, with empty text.
        peer.Send(Message(proto::kPaperMessage, ""));
        peer.ReadUntilClosed();
    });
    CClientSocket socket;
    ASSERT_TRUE(socket.Connect(FakeService::Loopback(), server.Port()));
    EXPECT_TRUE(socket.ReceivePaper());
    EXPECT_EQ(socket.PaperText(), "");
}

// The server goes away while the client waits: the reads fail instead of
// waiting for ever, also when the message was cut off half way.
TEST_F(ClientSocketTest, ServerClosingWhileTheClientWaitsFailsTheRead) {
    struct Case {
        const char* what;
        std::string sentBeforeClose;
        bool paper;
    };
    // The cut-off case keeps only the first 9 bytes of the framed paper, so the header promises
    // more payload than ever arrives before the close.
    const Case cases[] = {
        {"reply, nothing sent", "", false},
        {"reply, half a header", std::string("\x66\x00", 2), false},
        {"paper, nothing sent", "", true},
        {"paper, payload cut off", Message(proto::kPaperMessage, "0{单选题|x|A|5|a|b|c|d}").substr(0, 9), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server per case sends the given bytes, if any, and closes. Each read must then
        // fail instead of waiting for the rest.
        FakeService server([&](FakeService::Peer& peer) {
            if (!c.sentBeforeClose.empty()) peer.Send(c.sentBeforeClose);
            peer.Close();
        });
        CClientSocket socket;
        ASSERT_TRUE(socket.Connect(FakeService::Loopback(), server.Port()));
        if (c.paper) {
            EXPECT_FALSE(socket.ReceivePaper());
            EXPECT_EQ(socket.PaperText(), "");
        } else {
            // ReceiveReply reports failure by returning an empty string.
            EXPECT_EQ(socket.ReceiveReply(), "");
        }
    }
}

// A server whose accept queue is full never completes the connection, and one
// that accepts but stays silent never sends a byte: both give up in time.
TEST_F(ClientSocketTest, ConnectAndReceiveGiveUpAfterTheirTimeouts) {
    using namespace std::chrono_literals;
    asio::io_context io;
    asio::ip::tcp::acceptor full(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    full.listen(0);  // room for one waiting connection
    asio::ip::tcp::socket waiting(io);
    // This connection is never accepted and takes the one place in the queue. The client's connect
    // below is therefore left pending until its own time-out.
    waiting.connect(full.local_endpoint());
    {
        CClientSocket socket;
        socket.SetTimeouts(300ms, 300ms);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(socket.Connect(FakeService::Loopback(), full.local_endpoint().port()));
        const auto took = std::chrono::steady_clock::now() - before;
        // At least 250 ms shows the 300 ms connect time-out was waited out rather than the connect
        // being refused at once. The 5 s bound shows it did give up.
        EXPECT_GE(took, 250ms);
        EXPECT_LT(took, 5s);
    }

    FakeService silent([](FakeService::Peer& peer) { peer.ReadUntilClosed(); });
    CClientSocket socket;
    socket.SetTimeouts(300ms, 300ms);
    ASSERT_TRUE(socket.Connect(FakeService::Loopback(), silent.Port()));
    // The same socket first times out on the reply and then reads the paper. For each read only an
    // upper bound on the time is checked.
    for (bool paper : {false, true}) {
        const auto before = std::chrono::steady_clock::now();
        if (paper) {
            EXPECT_FALSE(socket.ReceivePaper());
        } else {
            EXPECT_EQ(socket.ReceiveReply(), "");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    }
    EXPECT_FALSE(socket.IsConnected());  // a timed-out read closes the connection
}

TEST_F(ClientSocketTest, ConnectFailsWithoutAServer) {
    std::uint16_t port = 0;
    {
        // A port that was just free: nothing listens there any more.
        asio::io_context io;
        // The acceptor is destroyed at the end of the block, which leaves its port without a
        // listener, so the connect is refused.
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    CClientSocket socket;
    EXPECT_FALSE(socket.Connect(FakeService::Loopback(), port));
    // A heartbeat on a socket that never connected fails. Neither failure adds to the messages the
    // fixture records.
    EXPECT_FALSE(socket.SendHeartbeat());
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
}  // namespace vm

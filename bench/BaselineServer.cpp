// The baseline of the exam-day benchmarks: a bare Asio server that speaks the
// exam service's side of the conversation and nothing more. It answers every
// login with the same accepting text and every login confirmation with one
// fixed paper, ignores heartbeats, start, answering-ended and hand-in
// requests, and closes a connection after the read that follows a hand-in,
// as the exam service does. No database, no status table, no output per
// examinee: what is left is the cost of the exchange itself on this machine.
//
//   baseline_server --paper PAPER.txt [--port 0] [--seconds 900] [--minutes 60]
//
// PAPER.txt holds a paper text (UTF-8), for example one written by
// `bench/make_exam_data.py paper`. The server prints "listening on PORT",
// serves until SIGINT, SIGTERM or the end of --seconds, then prints one line
// with the number of connections, logins and papers it served.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include "common/protocol/Answers.h"
#include "common/protocol/Protocol.h"
#include "common/protocol/Requests.h"
#include "common/system/OpenFileLimit.h"

namespace {

using asio::ip::tcp;

struct Counters {
    std::atomic<long> connections{0}, logins{0}, papers{0}, handIns{0};
};

struct Replies {
    std::shared_ptr<const std::string> loginAnswer;
    std::shared_ptr<const std::string> paper;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Replies& replies, Counters& counters)
        : socket_(std::move(socket)), replies_(replies), counters_(counters) {}

    void Begin() { ReadHeader(); }

private:
    void ReadHeader() {
        asio::async_read(socket_, asio::buffer(header_),
                         [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                             self->OnHeader(ec);
                         });
    }

    void OnHeader(const asio::error_code& ec) {
        if (ec || closing_) return Close();
        const auto h = vm::proto::DecodeHeader(std::string_view(header_, sizeof header_));
        if (h->type == vm::proto::kHeartbeat) return ReadHeader();
        if (h->type != vm::proto::kClientRequest || h->length > sizeof payload_) return Close();
        length_ = h->length;
        asio::async_read(socket_, asio::buffer(payload_, length_),
                         [self = shared_from_this()](const asio::error_code& e, std::size_t) {
                             self->OnPayload(e);
                         });
    }

    void OnPayload(const asio::error_code& ec) {
        if (ec) return Close();
        const auto request = vm::proto::ParseRequest(std::string_view(payload_, length_));
        if (!request) return Close();
        switch (request->code) {
            case vm::proto::kRequestLogin:
                counters_.logins.fetch_add(1, std::memory_order_relaxed);
                Send(replies_.loginAnswer);
                break;
            case vm::proto::kRequestLoginConfirm:
                counters_.papers.fetch_add(1, std::memory_order_relaxed);
                Send(replies_.paper);
                break;
            case vm::proto::kRequestHandIn:
                counters_.handIns.fetch_add(1, std::memory_order_relaxed);
                closing_ = true;  // one more read, then close
                break;
            default:
                break;
        }
        ReadHeader();
    }

    // One write at a time: the client never asks for the next answer before
    // it has read the last one, so no queue is needed.
    void Send(const std::shared_ptr<const std::string>& message) {
        asio::async_write(socket_, asio::buffer(*message),
                          [self = shared_from_this(), message](const asio::error_code&,
                                                               std::size_t) {});
    }

    void Close() {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    const Replies& replies_;
    Counters& counters_;
    char header_[vm::proto::kHeaderSize];
    char payload_[vm::proto::kServerPayloadLimit];
    std::size_t length_ = 0;
    bool closing_ = false;
};

class Server {
public:
    Server(asio::io_context& io, std::uint16_t port, const Replies& replies, Counters& counters)
        : io_(io), acceptor_(io), replies_(replies), counters_(counters) {
        const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
    void Accept() {
        // Each connection runs on its own strand, so a close never races a
        // read or write of the same socket on another worker.
        acceptor_.async_accept(asio::make_strand(io_), [this](const asio::error_code& ec,
                                                              tcp::socket socket) {
            if (!ec) {
                counters_.connections.fetch_add(1, std::memory_order_relaxed);
                std::make_shared<Connection>(std::move(socket), replies_, counters_)->Begin();
            } else if (ec == asio::error::operation_aborted) {
                return;
            }
            Accept();
        });
    }
    void Close() {
        asio::error_code ignored;
        acceptor_.close(ignored);
    }

private:
    asio::io_context& io_;
    tcp::acceptor acceptor_;
    const Replies& replies_;
    Counters& counters_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Bare Asio server answering the exam service's login and confirmation with a "
                 "fixed paper; touches no database."};
    std::string paperFile;
    int port = 0;
    int seconds = 900;
    std::string minutes = "60";
    std::string name = "基准考试";
    unsigned threads = 2 * std::max(1u, std::thread::hardware_concurrency());
    app.add_option("--paper", paperFile, "file with the paper text (UTF-8)")->required();
    app.add_option("--port", port, "TCP port (0: any free port)")->check(CLI::Range(0, 65535));
    app.add_option("--seconds", seconds, "stop after this many seconds")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    app.add_option("--minutes", minutes, "time limit sent in the login answer");
    app.add_option("--name", name, "exam name sent in the login answer");
    app.add_option("--threads", threads, "worker threads (default: twice the hardware threads)")
        ->check(CLI::Range(1, 64));
    CLI11_PARSE(app, argc, argv);

    std::ifstream in(paperFile, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << paperFile << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string paperText = text.str();
    while (!paperText.empty() && (paperText.back() == '\n' || paperText.back() == '\r'))
        paperText.pop_back();
    auto paper = vm::proto::BuildPaperMessage(paperText);
    auto answer = vm::proto::BuildLoginAnswer(vm::proto::LoginSettingsText(minutes, name));
    if (!paper || !answer) {
        std::cerr << "cannot build the replies: " << (!paper ? paper.error() : answer.error())
                  << "\n";
        return 2;
    }
    Replies replies{std::make_shared<const std::string>(std::move(*answer)),
                    std::make_shared<const std::string>(std::move(*paper))};

    vm::RaiseOpenFileLimit();
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    asio::io_context io;
    Counters counters;
    Server server(io, static_cast<std::uint16_t>(port), replies, counters);
    server.Accept();
    std::cout << "listening on " << server.Port() << std::endl;
    std::cerr << "paper message of " << replies.paper->size() << " bytes, " << threads
              << " worker threads" << std::endl;

    auto work = asio::make_work_guard(io);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back([&io] { io.run(); });

    const timespec limit{seconds, 0};
    sigtimedwait(&stopSignals, nullptr, &limit);

    asio::post(io, [&server] { server.Close(); });
    work.reset();
    io.stop();
    for (auto& t : pool) t.join();
    std::cout << "connections " << counters.connections << " logins " << counters.logins
              << " papers " << counters.papers << " hand-ins " << counters.handIns << std::endl;
    return 0;
}

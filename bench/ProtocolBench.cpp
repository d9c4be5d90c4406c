// Cost of the wire boundary: encoding a full paper, reading it back, and
// cutting a stream of client requests into messages.
#include <benchmark/benchmark.h>

#include "common/protocol/Answers.h"
#include "common/protocol/FrameDecoder.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Requests.h"

namespace {

// Builds 100 questions that differ only by the number appended to the stem. The UTF-8 Chinese text
// makes the byte size larger than the character count.
vm::proto::Paper BigPaper() {
    vm::proto::Paper paper;
    for (int i = 0; i < 100; ++i) {
        paper.questions.push_back({"单选题", "下列关于网络协议的说法中，哪一项是正确的？第" + std::to_string(i) + "题",
                                   "B", "1", "传输层负责路由选择", "TCP 提供可靠的字节流",
                                   "UDP 保证报文按序到达", "IP 地址长度为 48 位"});
    }
    return paper;
}

// Each iteration times both the paper text and its wrapping into a message. The size of the last
// message gives the bytes-per-second figure.
void BM_BuildPaperMessage(benchmark::State& state) {
    const auto paper = BigPaper();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto message = vm::proto::BuildPaperMessage(*vm::proto::BuildPaperText(paper));
        bytes = message->size();
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BuildPaperMessage);

void BM_ParsePaperPayload(benchmark::State& state) {
    // The message is built once. The parser is given only what follows the fixed-size header, as a
    // reader sees it after the header has been decoded.
    const auto message = *vm::proto::BuildPaperMessage(*vm::proto::BuildPaperText(BigPaper()));
    const std::string_view payload = std::string_view(message).substr(vm::proto::kHeaderSize);
    for (auto _ : state) {
        auto paper = vm::proto::ParsePaperPayload(payload);
        benchmark::DoNotOptimize(paper);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ParsePaperPayload);

void BM_LoginRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        auto message = vm::proto::BuildLoginRequest("12", "张三");
        auto request = vm::proto::ParseRequest(std::string_view(*message).substr(vm::proto::kHeaderSize));
        auto login = vm::proto::SplitLoginText(request->wireText);
        benchmark::DoNotOptimize(login);
    }
}
BENCHMARK(BM_LoginRoundTrip);

// The input is 100 heartbeat and start-request pairs, fed three bytes at a time so headers and
// payloads split across calls to Feed. The last piece may be shorter, since substr stops at the
// end.
void BM_FrameDecoderSmallPieces(benchmark::State& state) {
    std::string stream;
    for (int i = 0; i < 100; ++i) stream += vm::proto::BuildHeartbeat() + vm::proto::BuildStartRequest();
    for (auto _ : state) {
        // A new decoder each iteration keeps leftover bytes from carrying into the next pass.
        vm::proto::FrameDecoder decoder(vm::proto::kServerPayloadLimit);
        vm::proto::Frame frame;
        int frames = 0;
        for (std::size_t at = 0; at < stream.size(); at += 3) {
            // Next is drained after every Feed because one piece can complete zero or more frames.
            decoder.Feed(std::string_view(stream).substr(at, 3));
            while (decoder.Next(frame) == vm::proto::FrameDecoder::Status::kFrame) ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FrameDecoderSmallPieces);

}  // namespace

BENCHMARK_MAIN();

// exam-load's conversations against a scripted loopback service.
#include "tools/exam-load/Conversation.h"
#include "tools/exam-load/ExamineeList.h"
#include "tools/exam-load/LoadReport.h"

#include <fstream>

#include <gtest/gtest.h>

#include "client/core/tests/FakeService.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Requests.h"
#include "common/text/WireCodec.h"
#include "tests/support/TestDir.h"

namespace vm::load {
namespace {

using test::FakeService;

// Builds one frame as the service sends it: the UTF-8 text converted by Utf8ToWire, behind a
// header holding the message type and the converted length, so the length counts wire bytes rather
// than UTF-8 bytes.
std::string Message(std::uint16_t type, const std::string& utf8) {
    const std::string wire = *Utf8ToWire(utf8);
    return proto::EncodeHeader(type, static_cast<std::uint16_t>(wire.size())) + wire;
}

class LoadRunTest : public test::TestDir {};

// Seat 3 is refused, the service drops seat 4 before its paper; both are
// counted with their reason, the others are served.
TEST_F(LoadRunTest, EveryExamineeEndsServedRefusedOrFailed) {
    // Each scenario runs twice, once per mode, with a fresh service, result map and mutex each
    // time, so the code lists of one pass never mix with the other's.
    for (bool mock : {false, true}) {
        SCOPED_TRACE(mock ? "mock" : "formal");
        std::mutex mutex;
        std::map<std::string, std::vector<int>> codesBySeat;
        FakeService server(
            [&](FakeService::Peer& p) {
                auto login = p.Read();
                if (!login) return;
                // The login text is split from the payload's third byte onward, and its seat picks
                // the script below.
                const auto text = proto::SplitLoginText(login->payload.substr(2));
                const std::string seat = text->seat;
                if (seat == "3") {
                    p.Send(Message(proto::kLoginAnswer, std::string(proto::kRefusalExamDone)));
                    p.ReadUntilClosed();
                    return;
                }
                // Seats other than 3 get a login answer, and the service waits for one more frame
                // before going on.
                p.Send(Message(proto::kLoginAnswer, "60|"));
                if (!p.Read()) return;
                if (seat == "4") return p.Close();
                if (seat == "6") {  // a paper that is not one: the examinee fails
                    p.Send(Message(proto::kPaperMessage, "0{单选题|x|A}"));
                    p.ReadUntilClosed();
                    return;
                }
                // A paper with two questions; for served seats every further frame is then
                // recorded until the connection closes.
                p.Send(Message(proto::kPaperMessage, "0{单选题|x|A|5|a|b||}{多选题|y|AC|2.5|a|b|c|d}"));
                std::vector<int> codes;
                while (auto f = p.Read()) codes.push_back(f->type == proto::kHeartbeat ? 100 : f->Code());
                // The map is shared by every run of the handler, so it is written under the mutex.
                std::lock_guard lock(mutex);
                codesBySeat[seat] = codes;
            },
            6);
        Options options;
        options.port = server.Port();
        options.mock = mock;
        options.threads = mock ? 2 : 1;  // examinees shared out over two threads
        const std::vector<Examinee> examinees = {
            {"1", "甲"}, {"2", "乙"}, {"3", "丙"}, {"4", "丁"}, {"5", "戊"}, {"6", "己"}};
        const auto results = RunLoad(examinees, options);
        server.Join();
        ASSERT_EQ(results.size(), 6u);
        // Indices 0, 1 and 4 are seats 1, 2 and 5, the only ones the script lets reach a full
        // paper.
        for (std::size_t i : {0u, 1u, 4u}) {
            EXPECT_EQ(results[i].outcome, Outcome::Served) << i << " " << results[i].reason;
            EXPECT_TRUE(results[i].connectMs && results[i].loginAnswerMs && results[i].paperMs &&
                        results[i].conversationMs && results[i].toPaperMs &&
                        results[i].lastSentUnixMs);
            // The time to the paper may not be smaller than the time of the paper step alone.
            EXPECT_GE(*results[i].toPaperMs, *results[i].paperMs);
        }
        EXPECT_EQ(results[2].outcome, Outcome::Refused);
        EXPECT_EQ(results[2].reason, proto::kRefusalExamDone);
        EXPECT_EQ(results[3].outcome, Outcome::Failed);
        EXPECT_EQ(results[3].reason.rfind("paper: ", 0), 0u) << results[3].reason;
        // Seat 4 loses its connection before any paper arrives, so no paper time is recorded.
        EXPECT_FALSE(results[3].paperMs);
        EXPECT_EQ(results[5].outcome, Outcome::Failed);
        EXPECT_EQ(results[5].reason.rfind("paper: ", 0), 0u) << results[5].reason;
        // Served seats must send the same frames in the same order; the expected codes differ
        // between mock and formal runs.
        const std::vector<int> expected = mock ? std::vector<int>{2, 5} : std::vector<int>{2, 3};
        for (const char* seat : {"1", "2", "5"}) EXPECT_EQ(codesBySeat[seat], expected) << seat;

        const std::string json = SummaryJson(results, options, 12.5);
        // The counts add up: 3 served, 1 refused (seat 3) and 2 failed (seats 4 and 6) make the 6
        // examinees.
        EXPECT_NE(json.find("\"examinees\":6,\"served\":3,\"refused\":1,\"failed\":2"), std::string::npos)
            << json;
        // Only served examinees have a conversation time, hence a count of 3.
        EXPECT_NE(json.find("\"conversation_ms\":{\"count\":3,"), std::string::npos) << json;
        // Seats 1, 2 and 5 plus seat 6 make the count of 4.
        EXPECT_NE(json.find("\"to_paper_ms\":{\"count\":4,"), std::string::npos) << json;  // seat 6 got a paper, though not a valid one
        EXPECT_NE(json.find("\"last_request_sent_unix_ms\":{\"count\":3,\"first\":1"),
                  std::string::npos)
            << json;
        // Refusal reasons are tallied by their text; here it is the one refusal of seat 3.
        EXPECT_NE(json.find("\"已完成考试，不能再登录！\":1"), std::string::npos) << json;
        // The summary must be a single line, without any newline.
        EXPECT_EQ(json.find('\n'), std::string::npos);
    }
}

TEST_F(LoadRunTest, NothingListeningFailsEveryExamineeAtConnect) {
    // Binding port 0 on loopback yields a free port; the acceptor closes at the end of the block,
    // so nothing listens there when RunLoad connects.
    std::uint16_t port = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    Options options;
    options.port = port;
    const auto results = RunLoad({{"1", "甲"}, {"2", "乙"}}, options);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_EQ(r.outcome, Outcome::Failed);
        // Each failure starts its reason with the name of its step, here connect.
        EXPECT_EQ(r.reason.rfind("connect: ", 0), 0u) << r.reason;
    }
}

// A service that stops answering makes the step time out instead of hanging.
TEST_F(LoadRunTest, SilentServiceTimesOut) {
    // The service reads whatever arrives and never answers, so the first wait, for the login
    // answer, cannot end by itself.
    FakeService server([](FakeService::Peer& p) { p.ReadUntilClosed(); });
    Options options;
    options.port = server.Port();
    // One second keeps the run short; the reason names the step that waited, followed by timed
    // out.
    options.stepTimeoutSeconds = 1;
    const auto results = RunLoad({{"1", "甲"}}, options);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_EQ(results[0].reason, "login answer: timed out");
}

TEST(LoadStats, NearestRank) {
    // The values go in from 100 down to 1, so Summarise cannot rely on sorted input; by nearest
    // rank on 100 values the median is the 50th smallest, 50, and p99 is the 99th, 99.
    std::vector<double> values;
    for (int i = 100; i >= 1; --i) values.push_back(i);
    const Stats st = Summarise(values);
    EXPECT_EQ(st.count, 100u);
    EXPECT_EQ(st.min, 1);
    EXPECT_EQ(st.median, 50);
    EXPECT_EQ(st.p99, 99);
    EXPECT_EQ(st.max, 100);
    // A single value is every statistic at once; an empty input gives only a count of 0.
    const Stats one = Summarise({7});
    EXPECT_EQ(one.median, 7);
    EXPECT_EQ(one.p99, 7);
    EXPECT_EQ(Summarise({}).count, 0u);
}

TEST_F(LoadRunTest, ListFileGivesSeatAndName) {
    {
        std::ofstream out("list.txt");
        // The comment line and the blank line are skipped and the Windows line end is trimmed.
        // Only the first bar splits a line, so 7|a|b has the name a|b.
        out << "# seat|name\n12|张三\r\n\n7|a|b\n";
    }
    auto list = ReadExaminees("list.txt");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].seat, "12");
    EXPECT_EQ((*list)[0].name, "张三");
    EXPECT_EQ((*list)[1].name, "a|b");
    {
        std::ofstream out("bad.txt");
        out << "12|x\nno bar here\n";
    }
    auto bad = ReadExaminees("bad.txt");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("bad.txt:2"), std::string::npos) << bad.error();
    // A file that cannot be opened is an error too.
    EXPECT_FALSE(ReadExaminees("missing.txt"));
}

}  // namespace
}  // namespace vm::load

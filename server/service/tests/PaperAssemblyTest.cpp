/*
 * Tests a seeded number generator that draws distinct question indices, and the assembly of exam
 * papers from the question bank. The generator tests pin its output to known values. They also
 * show that DrawDistinctIndices takes the generator's next value below n, skips repeats and uses
 * exactly as many numbers as a hand-written loop would. The assembly tests run on the bank
 * fixture's server file, with the interim table prepared in SetUp. They check that papers list
 * questions in type order with the requested counts, that unified, AB and random papers are shared
 * or drawn as their type says, that failures come back as error texts, and that interim is empty
 * after each assembly.
 */
#include <algorithm>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Protocol.h"
#include "server/service/PaperAssembly.h"
#include "server/service/PaperRandom.h"
#include "server/service/tests/BankFixture.h"

namespace vm {
namespace {

// Next15 yields 15-bit values, all at most 32767 as these are; pinning them means a paper drawn
// from a given seed is reproducible.
TEST(PaperRandomTest, ClassicOutputsFromKnownSeeds) {
    PaperRandom seeded1(1);
    for (std::uint32_t expected : {41u, 18467u, 6334u, 26500u, 19169u}) {
        EXPECT_EQ(seeded1.Next15(), expected);
    }
    PaperRandom seeded0(0);
    EXPECT_EQ(seeded0.Next15(), 38u);
}

TEST(PaperRandomTest, DrawCoversLargeTypesCompletely) {
    // Every index of a 40,000-question type can be drawn: a full draw ends
    // and is a permutation, so indices above 32767 are reached.
    PaperRandom random(12345);
    const auto all = DrawDistinctIndices(40000, 40000, random);
    ASSERT_EQ(all.size(), 40000u);
    std::vector<std::uint32_t> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
    // A full permutation returned in sorted order would show no shuffling; is_sorted failing shows
    // the draw order is kept.
    EXPECT_FALSE(std::is_sorted(all.begin(), all.end()));
}

TEST(PaperRandomTest, DrawsKeepTheGeneratorsOrderAndSkipRepeats) {
    // Short draws (a paper's questions of a type) and long ones: each value
    // is the generator's next number below n, a repeat is skipped, and the
    // order is the order drawn. Ranges small enough to force many repeats.
    for (const auto& [k, n] : {std::pair<std::uint32_t, std::uint32_t>{10, 12}, {64, 70},
                               {65, 70}, {300, 310}}) {
        SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(n));
        // Both generators share a seed; reference is stepped by hand with Below, so equal State
        // afterwards shows the draw used exactly the numbers the hand loop did.
        PaperRandom random(2024), reference(2024);
        std::vector<std::uint32_t> expected;
        // With k close to n, such as 65 of 70, the last picks need many tries because most values
        // are already taken and get skipped.
        while (expected.size() < k) {
            const std::uint32_t v = reference.Below(n);
            if (std::find(expected.begin(), expected.end(), v) == expected.end()) expected.push_back(v);
        }
        EXPECT_EQ(DrawDistinctIndices(k, n, random), expected);
        EXPECT_EQ(random.State(), reference.State());
    }
}

TEST(PaperRandomTest, DrawLimits) {
    PaperRandom random(7);
    EXPECT_TRUE(DrawDistinctIndices(0, 0, random).empty());
    EXPECT_TRUE(DrawDistinctIndices(0, 5, random).empty());
    // Asking for more distinct indices than exist is refused with std::invalid_argument.
    EXPECT_THROW(DrawDistinctIndices(6, 5, random), std::invalid_argument);
    const auto some = DrawDistinctIndices(5, 5, random);
    EXPECT_EQ(std::set<std::uint32_t>(some.begin(), some.end()).size(), 5u);
    // Successive calls give different seeds.
    EXPECT_NE(FreshSeed(), FreshSeed());
}

class PaperAssemblyTest : public test::BankFixture {
protected:
    void SetUp() override {
        BankFixture::SetUp();
        // Assemblies through interim need the table to exist, so it is prepared before every test;
        // the tests then check that it ends empty.
        ASSERT_TRUE(PrepareInterim(kServerDb));
    }

    // 30 single, 15 true/false and 15 multiple questions; each stem begins with the first
    // character of its type, which lets tests check that a question came from its own type.
    void AddDemoBank() {
        AddNumberedQuestions(kTypeSingle, 30, "单");
        AddNumberedQuestions(kTypeTrueFalse, 15, "判");
        AddNumberedQuestions(kTypeMultiple, 15, "多");
    }

    // On a bad message or text, this records a test failure and returns an empty paper, so callers
    // keep running instead of dereferencing a failed result.
    static proto::Paper Parse(const PaperMessage& message) {
        EXPECT_TRUE(message);
        auto paper = proto::ParsePaperText(PaperTextOf(message));
        EXPECT_TRUE(paper.ok()) << paper.error();
        return paper.ok() ? *paper : proto::Paper{};
    }

    static std::vector<std::string> Types(const proto::Paper& paper) {
        std::vector<std::string> types;
        for (const auto& q : paper.questions) types.push_back(q.type);
        return types;
    }
};

TEST_F(PaperAssemblyTest, CountsGiveRecordsInTypeOrder) {
    AddDemoBank();
    // Counts are single, true/false and multiple in that order, as the expected type list below
    // shows.
    PaperAssembly assembly(kServerDb, {10, 5, 5}, PaperType::Unified);
    auto message = assembly.Assemble();
    ASSERT_TRUE(message.ok()) << message.error();
    const auto paper = Parse(*message);
    EXPECT_FALSE(paper.random);
    ASSERT_EQ(paper.questions.size(), 20u);
    std::vector<std::string> expected(10, kTypeSingle);
    expected.insert(expected.end(), 5, kTypeTrueFalse);
    expected.insert(expected.end(), 5, kTypeMultiple);
    EXPECT_EQ(Types(paper), expected);
    std::set<std::string> stems;
    for (const auto& q : paper.questions) {
        stems.insert(q.stem);
        EXPECT_EQ(q.stem.substr(0, 3), q.type.substr(0, 3));  // drawn from its own type
        // The fixture's numbered questions are worth 2, carried on the paper as text.
        EXPECT_EQ(q.points, "2");
    }
    // 20 distinct stems means no question was drawn twice.
    EXPECT_EQ(stems.size(), 20u);
    EXPECT_EQ(CountRows(kTableInterim), 0);
    // The header carries the payload length of the GB18030 text.
    auto header = proto::DecodeHeader(**message);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->type, proto::kPaperMessage);
    // length counts only the payload, so adding the header size gives the whole message.
    EXPECT_EQ(header->length + proto::kHeaderSize, (*message)->size());
}

TEST_F(PaperAssemblyTest, CountZeroAndWholeType) {
    AddDemoBank();
    {
        PaperAssembly assembly(kServerDb, {3, 0, 2}, PaperType::Unified);
        auto message = assembly.Assemble();
        ASSERT_TRUE(message.ok()) << message.error();
        EXPECT_EQ(Types(Parse(*message)),
                  (std::vector<std::string>{kTypeSingle, kTypeSingle, kTypeSingle, kTypeMultiple,
                                            kTypeMultiple}));
    }
    {
        PaperAssembly assembly(kServerDb, {0, 0, 0}, PaperType::Unified);
        auto message = assembly.Assemble();
        ASSERT_TRUE(message.ok());
        // With every count zero, the text is only the leading 0 that marks a non-random paper,
        // with no records.
        EXPECT_EQ(PaperTextOf(*message), "0");
    }
    {
        // A count equal to the type's size puts every question of it on the paper.
        PaperAssembly assembly(kServerDb, {0, 15, 0}, PaperType::Unified);
        auto message = assembly.Assemble();
        ASSERT_TRUE(message.ok());
        std::set<std::string> stems;
        for (const auto& q : Parse(*message).questions) stems.insert(q.stem);
        EXPECT_EQ(stems.size(), 15u);
    }
    EXPECT_EQ(CountRows(kTableInterim), 0);
}

TEST_F(PaperAssemblyTest, UnifiedPaperIsTheSameForEveryone) {
    AddDemoBank();
    PaperAssembly assembly(kServerDb, {10, 5, 5}, PaperType::Unified);
    ASSERT_TRUE(assembly.MakePaper(PaperLetter::A).ok());
    const std::string one = "1", two = "2";
    auto first = assembly.PaperForConnection(&one);
    auto second = assembly.PaperForConnection(&two);
    // A connection without a seat still gets the unified paper.
    auto third = assembly.PaperForConnection(nullptr);
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(**first, **third);
    EXPECT_EQ(PaperTextOf(*first)[0], '0');
    EXPECT_EQ(CountRows(kTableInterim), 0);
}

TEST_F(PaperAssemblyTest, AbPapersBySeatParity) {
    AddNumberedQuestions(kTypeSingle, 200, "单");
    PaperAssembly assembly(kServerDb, {20, 0, 0}, PaperType::AB);
    // In AB mode a connection without a seat gets paper B, so asking before B is made fails.
    EXPECT_FALSE(assembly.PaperForConnection(nullptr).ok());  // B not made yet
    ASSERT_TRUE(assembly.MakePaper(PaperLetter::A).ok());
    ASSERT_TRUE(assembly.MakePaper(PaperLetter::B).ok());
    const std::string paperA = *assembly.KeptPaper(PaperLetter::A);
    const std::string paperB = *assembly.KeptPaper(PaperLetter::B);
    ASSERT_NE(paperA, paperB);  // separate draws (equal by chance with odds of 1 in 10^46)
    // Odd seats get A; 07 counts as odd, so the seat is taken by its number, not its text.
    for (const std::string seat : {"1", "3", "07", "11"}) {
        EXPECT_EQ(**assembly.PaperForConnection(&seat), paperA) << seat;
    }
    // Even seats, and the empty seat, get B.
    for (const std::string seat : {"2", "4", "10", ""}) {
        EXPECT_EQ(**assembly.PaperForConnection(&seat), paperB) << seat;
    }
    EXPECT_EQ(**assembly.PaperForConnection(nullptr), paperB);
    EXPECT_EQ(PaperTextOf(assembly.KeptPaper(PaperLetter::A))[0], '0');
    EXPECT_EQ(PaperTextOf(assembly.KeptPaper(PaperLetter::B))[0], '0');
}

TEST_F(PaperAssemblyTest, RandomPapersAreSeparateDraws) {
    AddNumberedQuestions(kTypeSingle, 200, "单");
    AddNumberedQuestions(kTypeTrueFalse, 5, "判");
    PaperAssembly assembly(kServerDb, {20, 5, 0}, PaperType::Random);
    const std::string seat = "5";
    // Random papers are drawn per request and kept nowhere, so the same seat asking twice gets two
    // papers and interim stays empty throughout.
    auto first = assembly.PaperForConnection(&seat);
    EXPECT_EQ(CountRows(kTableInterim), 0);
    auto second = assembly.PaperForConnection(&seat);
    EXPECT_EQ(CountRows(kTableInterim), 0);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(**first, **second);
    EXPECT_EQ(Parse(*first).questions.size(), 25u);
    EXPECT_TRUE(Parse(*first).random);
    EXPECT_TRUE(Parse(*second).random);
    EXPECT_FALSE(assembly.KeptPaper(PaperLetter::A));  // nothing kept
}

TEST_F(PaperAssemblyTest, ConcurrentRandomAssembliesNeverMixRows) {
    AddDemoBank();
    PaperAssembly assembly(kServerDb, {10, 5, 5}, PaperType::Random);
    std::vector<std::vector<std::string>> types(4 * 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads share one assembly; each result goes to its own slot t * 5 + i, so the
        // vector needs no lock, and rows mixed between papers would show as a wrong type list.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                auto message = assembly.Assemble();
                // A failed assembly leaves its slot empty, which then fails the comparison below.
                if (message.ok()) types[t * 5 + i] = Types(Parse(*message));
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::string> expected(10, kTypeSingle);
    expected.insert(expected.end(), 5, kTypeTrueFalse);
    expected.insert(expected.end(), 5, kTypeMultiple);
    for (const auto& t : types) EXPECT_EQ(t, expected);
    EXPECT_EQ(CountRows(kTableInterim), 0);
}

TEST_F(PaperAssemblyTest, QuestionWithoutOptionsCAndDKeepsEightFields) {
    test::QuestionRow judge;
    judge.type = kTypeTrueFalse;
    judge.stem = "地球是圆的";
    judge.a = "正确";
    judge.b = "错误";
    judge.c = std::nullopt;
    judge.d = std::nullopt;
    judge.points = "1.5";
    AddQuestions({judge});
    PaperAssembly assembly(kServerDb, {0, 1, 0}, PaperType::Unified);
    auto message = assembly.Assemble();
    ASSERT_TRUE(message.ok()) << message.error();
    // The text is the non-random flag 0 and one braced record of eight |-separated fields: type,
    // stem, answer, points and options A to D, with the null C and D as empty fields.
    EXPECT_EQ(PaperTextOf(*message), "0{判断题|地球是圆的|A|1.5|正确|错误||}");
}

TEST_F(PaperAssemblyTest, DrawsReachBeyond32767InALargeType) {
    AddNumberedQuestions(kTypeSingle, 40000, "q");
    PaperAssembly assembly(kServerDb, {300, 0, 0}, PaperType::Unified);
    auto message = assembly.Assemble();
    ASSERT_TRUE(message.ok()) << message.error();
    int highest = -1;
    // Stems are q followed by a number, so stoi of the text after the first character gives that
    // number.
    for (const auto& q : Parse(*message).questions) highest = std::max(highest, std::stoi(q.stem.substr(1)));
    // All 300 below 32768 would happen with odds of about 1 in 10^26.
    EXPECT_GT(highest, 32767);
    EXPECT_EQ(CountRows(kTableInterim), 0);
}

TEST_F(PaperAssemblyTest, FailuresAreReportedAndLeaveInterimEmpty) {
    AddDemoBank();
    struct Case {
        const char* what;
        QuestionCounts counts;
        std::vector<test::QuestionRow> extra;
        const char* expectedPart;
    };
    // 256 single-byte characters, one past the 255 that staging accepts.
    test::QuestionRow tooLong{kTypeMultiple, std::string(256, 'x')};
    // The pipe separates fields on the wire, so it cannot appear inside one.
    test::QuestionRow separator{kTypeMultiple, "甲|乙"};
    std::vector<test::QuestionRow> huge;
    // 200 stems of about 400 wire bytes each come to over 80,000 bytes in all, past the 65535
    // limit.
    for (int i = 0; i < 200; ++i) {
        std::string stem = std::to_string(i);
        for (int k = 0; k < 200; ++k) stem += "题";  // 2 bytes each on the wire
        huge.push_back({kTypeMultiple, stem});
    }
    // Each case replaces the multiple-choice questions of the demo bank. Random
    // papers, drawn from the bank's snapshot, fail with the same texts.
    for (const Case& c : {Case{"more than the bank holds", {10, 16, 0}, {}, "只有15道题"},
                          Case{"text too long to stage", {10, 5, 1}, {tooLong}, "超过255个字"},
                          Case{"separator in a field", {10, 5, 1}, {separator}, "不能传送"},
                          Case{"paper beyond 65535 bytes", {10, 5, 200}, huge, "65535"}}) {
        // Clearing the multiple-choice type makes the case's extra rows the only ones of that
        // type, so a count of 1 or 200 must draw from them.
        Execute("delete from question where 题型=?", {std::string(kTypeMultiple)});
        if (!c.extra.empty()) AddQuestions(c.extra);
        std::string unifiedError;
        for (PaperType type : {PaperType::Unified, PaperType::Random}) {
            SCOPED_TRACE(type == PaperType::Random ? "random" : "unified");
            PaperAssembly assembly(kServerDb, c.counts, type);
            // Unified papers are made with MakePaper, random ones with Assemble; both must fail,
            // keep no paper and leave interim empty.
            auto paper = type == PaperType::Random ? assembly.Assemble()
                                                   : assembly.MakePaper(PaperLetter::A);
            ASSERT_FALSE(paper.ok()) << c.what;
            EXPECT_NE(paper.error().find(c.expectedPart), std::string::npos)
                << c.what << ": " << paper.error();
            // The separator's text names the question's place, which is drawn.
            if (type == PaperType::Unified) {
                unifiedError = paper.error();
            } else if (c.expectedPart != std::string("不能传送")) {
                // Except in the separator case, the random error text must match the unified one
                // word for word.
                EXPECT_EQ(paper.error(), unifiedError);
            }
            EXPECT_FALSE(assembly.KeptPaper(PaperLetter::A)) << c.what;
            EXPECT_EQ(CountRows(kTableInterim), 0) << c.what;
        }
    }
}

// Random papers come from the snapshot taken when the service opens: the
// same records as a paper through `interim` (fields without a value empty,
// numbers as text), and never a question the bank got afterwards.
TEST_F(PaperAssemblyTest, RandomPapersComeFromTheSnapshotOfTheBank) {
    // The rows hold nulls for C, D and one answer, and numbers for points, to check how each turns
    // into text.
    Execute("insert into question(编号,题型,题干,答案,A,B,C,D,分值) "
            "values(1,'单选题','一加一等于几','B','1','2',null,null,1.5)");
    Execute("insert into question(编号,题型,题干,答案,A,B,C,D,分值) "
            "values(2,'判断题','水是液体',null,'正确','错误',null,null,2)");
    PaperAssembly unified(kServerDb, {1, 1, 0}, PaperType::Unified);
    auto staged = unified.Assemble();
    ASSERT_TRUE(staged.ok()) << staged.error();
    const std::string expected = "{单选题|一加一等于几|B|1.5|1|2||}{判断题|水是液体||2|正确|错误||}";
    ASSERT_EQ(PaperTextOf(*staged), "0" + expected);

    PaperAssembly random(kServerDb, {1, 1, 0}, PaperType::Random);
    // TakeBankSnapshot gives nullopt on success and the error text otherwise; replacing the bank
    // afterwards must not change what random papers contain.
    ASSERT_EQ(random.TakeBankSnapshot(), std::nullopt);
    Execute("delete from question");
    AddNumberedQuestions(kTypeSingle, 5, "新");
    for (int i = 0; i < 3; ++i) {
        auto paper = random.Assemble();
        ASSERT_TRUE(paper.ok()) << paper.error();
        // Counts of 1 and 1 over a two-question snapshot can only draw these two, so each paper is
        // the same records behind the random flag 1.
        EXPECT_EQ(PaperTextOf(*paper), "1" + expected);
        auto header = proto::DecodeHeader(**paper);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, proto::kPaperMessage);
        EXPECT_EQ(header->length + proto::kHeaderSize, (*paper)->size());
    }
    EXPECT_EQ(CountRows(kTableInterim), 0);

    // A bank that cannot be read gives no snapshot.
    Execute("drop table question");
    PaperAssembly unreadable(kServerDb, {1, 0, 0}, PaperType::Random);
    EXPECT_EQ(unreadable.TakeBankSnapshot(), std::optional<std::string>("无法读取题库，不能组卷！"));
    EXPECT_FALSE(unreadable.Assemble().ok());
}

TEST_F(PaperAssemblyTest, PrepareAndDropInterim) {
    Execute("insert into interim(题型,题干) values('单选题','旧')");
    ASSERT_TRUE(PrepareInterim(kServerDb));  // exists: emptied
    EXPECT_EQ(CountRows(kTableInterim), 0);
    EXPECT_TRUE(DropInterim(kServerDb));
    EXPECT_FALSE(DropInterim(kServerDb));  // gone: fails quietly
    ASSERT_TRUE(PrepareInterim(kServerDb));  // created again
    EXPECT_EQ(QueryText("select count(*) from interim"), "0");
    // None of these steps, the failing drop included, showed a message.
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
}  // namespace vm

#include "server/service/PaperAssembly.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/db/ScopedConnection.h"
#include "common/db/ScopedTransaction.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Protocol.h"
#include "common/text/LeadingNumber.h"
#include "common/text/WireCodec.h"
#include "server/service/PaperRandom.h"
#include "server/service/QuestionRecord.h"

namespace vm {
namespace {

constexpr const char* kSqlStageQuestion =
    "insert into interim(题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?)";

const char* kNoBank = "无法读取题库，不能组卷！";
const char* kNoInterim = "无法写入组卷表interim，不能组卷！";
const char* kPaperTooLong = "考卷超过65535字节，不能发送，请减少考题数目！";

// The values a question brings into `interim`, in the order of its columns.
std::vector<DbValue> StagedValues(const proto::PaperQuestion& q) {
    return {q.type, q.stem, q.answer, q.a, q.b, q.c, q.d, q.points};
}

// The paper text of a finished draw as the paper message, or why it cannot
// be sent.
Result<PaperMessage> PaperMessageOf(const proto::Paper& paper) {
    auto text = proto::BuildPaperText(paper);
    if (!text) return Fail(text.error() + kCannotAssemble);
    auto built = proto::BuildPaperMessage(*text);
    if (!built) return Fail(kPaperTooLong);
    return PaperMessage(std::make_shared<const std::string>(std::move(built).value()));
}

constexpr std::array<const char*, 3> kTypeWords = {kTypeSingle, kTypeTrueFalse, kTypeMultiple};

// `count` distinct places among the `n` questions of a type, in drawing
// order; the failure text when the type holds too few or too many.
Result<std::vector<std::uint32_t>> DrawPlaces(const char* typeWord, int count, std::size_t n) {
    if (static_cast<std::size_t>(count) > n) {
        return Fail(std::string("题库中“") + typeWord + "”只有" + std::to_string(n) +
                    "道题，不能抽取" + std::to_string(count) + "道" + kCannotAssemble);
    }
    try {
        return DrawDistinctIndices(static_cast<std::uint32_t>(count),
                                   static_cast<std::uint32_t>(n));
    } catch (const std::invalid_argument&) {
        return Fail(std::string("题库中“") + typeWord + "”的题目过多" + kCannotAssemble);
    }
}

}  // namespace

// The questions of the bank by type, in the order of the type's query, each
// with its record of the paper text ready in wire encoding.
struct PaperAssembly::BankSnapshot {
    std::array<std::vector<QuestionRecord>, 3> byType;
};

std::optional<PaperType> PaperTypeFromWord(std::string_view word) {
    if (word == kPaperUnified) return PaperType::Unified;
    if (word == kPaperAB) return PaperType::AB;
    if (word == kPaperRandom) return PaperType::Random;
    return std::nullopt;
}

std::string PaperTextOf(const PaperMessage& message) {
    if (!message || message->size() < proto::kHeaderSize) return {};
    auto text = WireToUtf8(std::string_view(*message).substr(proto::kHeaderSize));
    return text ? *text : std::string();
}

bool PrepareInterim(const std::string& databaseFile) {
    ScopedConnection db(databaseFile);
    if (!db.IsOpen()) return false;
    // Fails without a word when the table is there already.
    db.ExecuteStatement(kSqlCreateInterim, databaseFile);
    try {
        auto rows = db.QueryRows(kSqlSelectInterim, databaseFile);
        return rows->IsEOF() || db.ExecuteStatement(kSqlDeleteInterim, databaseFile);
    } catch (const DbError&) {
        return false;
    }
}

bool DropInterim(const std::string& databaseFile) {
    ScopedConnection db(databaseFile);
    return db.IsOpen() && db.ExecuteStatement(kSqlDropInterim, databaseFile);
}

PaperAssembly::PaperAssembly(std::string databaseFile, QuestionCounts counts, PaperType type)
    : databaseFile_(std::move(databaseFile)), counts_(counts), type_(type) {}

Result<PaperMessage> PaperAssembly::Assemble() {
    if (type_ == PaperType::Random) {
        // Once taken, the snapshot never changes: no lock, no count to share.
        if (const BankSnapshot* taken = snapshotTaken_.load(std::memory_order_acquire))
            return AssembleFromSnapshot(*taken);
        auto bank = Snapshot();
        if (!bank) return Fail(bank.error());
        return AssembleFromSnapshot(**bank);
    }
    std::lock_guard paperLock(paperLock_);
    return AssembleLocked();
}

// Appends `count` questions of one type, drawn at random without repetition,
// to `interim`. Returns the reason when it cannot.
std::optional<std::string> PaperAssembly::DrawQuestions(CADOConn& db, const char* typeWord,
                                                       int count) {
    if (count <= 0) return std::nullopt;
    auto rows = db.QueryRows(kSqlSelectQuestionsOfType, databaseFile_, {std::string(typeWord)});
    if (!rows->IsOpen()) return std::string(kNoBank);
    const auto places =
        DrawPlaces(typeWord, count, static_cast<std::size_t>(rows->RecordCount()));
    if (!places) return places.error();
    for (std::uint32_t index : *places) {
        rows->Move(static_cast<long>(index));
        const QuestionRecord q = ReadQuestionRecord(*rows);
        if (!q.stageable) return q.problem + kCannotAssemble;
        if (!db.ExecuteStatement(kSqlStageQuestion, databaseFile_, StagedValues(q.fields))) {
            return std::string(kNoInterim);
        }
    }
    return std::nullopt;
}

Result<PaperMessage> PaperAssembly::AssembleLocked() {
    ScopedConnection db(databaseFile_);
    if (!db.IsOpen()) return Fail(kNoBank);
    auto paper = DrawThroughInterim(db);
    // Nothing of a failed draw stays behind: its transaction has been rolled
    // back, and whatever else is in `interim` goes too.
    if (!paper) db.ExecuteStatement(kSqlDeleteInterim, databaseFile_);
    return paper;
}

// Stages the draws in `interim`, reads them back as the paper and empties
// `interim` again, all in one transaction.
Result<PaperMessage> PaperAssembly::DrawThroughInterim(CADOConn& db) {
    ScopedTransaction transaction(db);
    if (!transaction.Begun()) return Fail(kNoInterim);
    try {
        const std::array<std::pair<const char*, int>, 3> draws = {
            std::pair{kTypeSingle, counts_.single}, std::pair{kTypeTrueFalse, counts_.trueFalse},
            std::pair{kTypeMultiple, counts_.multiple}};
        for (const auto& [word, count] : draws) {
            if (auto failure = DrawQuestions(db, word, count)) return Fail(*failure);
        }
        auto rows = db.QueryRows(kSqlSelectInterim, databaseFile_);
        if (!rows->IsOpen()) return Fail(kNoInterim);
        proto::Paper paper;
        for (; !rows->IsEOF(); rows->MoveNext()) paper.questions.push_back(ReadPaperQuestion(*rows));
        if (!db.ExecuteStatement(kSqlDeleteInterim, databaseFile_)) return Fail(kNoInterim);
        auto message = PaperMessageOf(paper);
        if (message && !transaction.Commit()) return Fail(kNoInterim);
        return message;
    } catch (const DbError&) {
        return Fail(kNoBank);
    }
}

std::optional<std::string> PaperAssembly::TakeBankSnapshot() {
    auto bank = Snapshot();
    if (!bank) return bank.error();
    return std::nullopt;
}

Result<std::shared_ptr<const PaperAssembly::BankSnapshot>> PaperAssembly::Snapshot() {
    std::lock_guard lock(snapshotMutex_);
    if (snapshot_) return snapshot_;
    auto bank = std::make_shared<BankSnapshot>();
    ScopedConnection db(databaseFile_);
    if (!db.IsOpen()) return Fail(kNoBank);
    try {
        for (std::size_t t = 0; t < kTypeWords.size(); ++t) {
            auto rows = db.QueryRows(kSqlSelectQuestionsOfType, databaseFile_,
                                     {std::string(kTypeWords[t])});
            if (!rows->IsOpen()) return Fail(kNoBank);
            auto& questions = bank->byType[t];
            questions.reserve(static_cast<std::size_t>(rows->RecordCount()));
            for (; !rows->IsEOF(); rows->MoveNext()) questions.push_back(ReadQuestionRecord(*rows));
        }
    } catch (const DbError&) {
        return Fail(kNoBank);
    }
    snapshot_ = std::move(bank);
    snapshotTaken_.store(snapshot_.get(), std::memory_order_release);
    return snapshot_;
}

Result<PaperMessage> PaperAssembly::AssembleFromSnapshot(const BankSnapshot& bank) const {
    const std::array<int, 3> counts = {counts_.single, counts_.trueFalse, counts_.multiple};
    std::vector<const QuestionRecord*> chosen;
    chosen.reserve(static_cast<std::size_t>(std::max(0, counts[0]) + std::max(0, counts[1]) +
                                            std::max(0, counts[2])));
    bool allFit = true;
    for (std::size_t t = 0; t < kTypeWords.size(); ++t) {
        const int count = counts[t];
        if (count <= 0) continue;
        const auto& questions = bank.byType[t];
        const auto places = DrawPlaces(kTypeWords[t], count, questions.size());
        if (!places) return Fail(places.error());
        for (std::uint32_t index : *places) {
            const auto& q = questions[index];
            // Checked in the order of a paper through `interim`: staging
            // first, then the paper text.
            if (!q.stageable) return Fail(q.problem + kCannotAssemble);
            allFit = allFit && q.wire;
            chosen.push_back(&q);
        }
    }
    if (!allFit) {
        // A field that cannot travel: the paper text says which.
        proto::Paper paper;
        paper.random = true;
        for (const auto* q : chosen) paper.questions.push_back(q->fields);
        return PaperMessageOf(paper);
    }
    std::size_t length = 1;  // the random-paper flag
    for (const auto* q : chosen) length += q->wire->size();
    if (length > proto::kMaxTextBytes) return Fail(kPaperTooLong);
    std::string message = proto::EncodeHeader(proto::kPaperMessage,
                                              static_cast<std::uint16_t>(length));
    message.reserve(proto::kHeaderSize + length);
    message += '1';
    for (const auto* q : chosen) message += *q->wire;
    return PaperMessage(std::make_shared<const std::string>(std::move(message)));
}

Result<PaperMessage> PaperAssembly::MakePaper(PaperLetter letter) {
    auto paper = Assemble();
    if (paper) {
        std::lock_guard lock(papersMutex_);
        kept_[static_cast<std::size_t>(letter)] = *paper;
    }
    return paper;
}

PaperMessage PaperAssembly::KeptPaper(PaperLetter letter) const {
    std::lock_guard lock(papersMutex_);
    return kept_[static_cast<std::size_t>(letter)];
}

Result<PaperMessage> PaperAssembly::PaperForConnection(const std::string* seat) {
    if (type_ == PaperType::Random) return Assemble();
    const bool useA = type_ == PaperType::Unified || (seat && SeatIsOdd(*seat));
    PaperMessage paper = KeptPaper(useA ? PaperLetter::A : PaperLetter::B);
    if (!paper) return Fail(useA ? "考卷A尚未生成" : "考卷B尚未生成");
    return paper;
}

}  // namespace vm

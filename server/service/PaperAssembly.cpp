#include "server/service/PaperAssembly.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/protocol/Protocol.h"
#include "common/text/TextFormat.h"
#include "common/text/WireCodec.h"
#include "server/service/DecimalText.h"
#include "server/service/PaperRandom.h"

namespace vm {
namespace {

// The columns a question brings into `interim`, in the order of the record.
constexpr std::array<const char*, 8> kStagedColumns = {kColType, kColStem, kColAnswer, kColA,
                                                       kColB,    kColC,    kColD,      kColPoints};

constexpr const char* kSqlStageQuestion =
    "insert into interim(题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?)";

// Longest text a column of `interim` holds, in characters.
constexpr std::size_t kStagedCharLimit = 255;

const char* kNoBank = "无法读取题库，不能组卷！";
const char* kNoInterim = "无法写入组卷表interim，不能组卷！";

std::string Abbreviated(const std::string& text) {
    constexpr std::size_t kShown = 20;
    if (Utf8CharCount(text) <= kShown) return text;
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < kShown && pos < text.size(); ++chars) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos) + "…";
}

// The values a question brings into `interim`, read from the current row of
// a question query: each as text, a field without a value as null. The
// failure text when one is longer than `interim` holds.
std::optional<std::string> ReadStagedValues(Recordset& rows, std::vector<DbValue>& values) {
    values.assign(kStagedColumns.size(), std::monostate{});
    for (std::size_t c = 0; c < kStagedColumns.size(); ++c) {
        const DbValue value = rows.GetValue(kStagedColumns[c]);
        if (std::holds_alternative<std::monostate>(value)) continue;
        // Staged as text, the way the field reads everywhere else.
        std::string text = FieldText(value);
        if (Utf8CharCount(text) > kStagedCharLimit) {
            return std::string("题目“") + Abbreviated(rows.GetCollect(kColStem)) + "”的" +
                   kStagedColumns[c] + "超过255个字，不能组卷！";
        }
        values[c] = std::move(text);
    }
    return std::nullopt;
}

std::string TextOf(const DbValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

// The paper text of a finished draw as the paper message, or why it cannot
// be sent.
Result<PaperMessage> PaperMessageOf(const proto::Paper& paper) {
    auto text = proto::BuildPaperText(paper);
    if (!text) return Fail(text.error() + "，不能组卷！");
    auto built = proto::BuildPaperMessage(*text);
    if (!built) return Fail("考卷超过65535字节，不能发送，请减少考题数目！");
    return PaperMessage(std::make_shared<const std::string>(std::move(built).value()));
}

constexpr std::array<const char*, 3> kTypeWords = {kTypeSingle, kTypeTrueFalse, kTypeMultiple};

}  // namespace

// The questions of the bank by type, in the order of the type's query, each
// with its record of the paper text ready in wire encoding.
struct PaperAssembly::BankSnapshot {
    struct Question {
        proto::PaperQuestion fields;              // as read back from `interim`
        std::optional<std::string> stageFailure;  // a text too long for `interim`
        std::string record;                       // "{...}" in wire encoding, when fit
        bool fit = false;                         // every field can travel as it is
    };
    std::array<std::vector<Question>, 3> byType;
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
    CADOConn db;
    db.OpenConnection(databaseFile);
    if (!db.IsOpen()) return false;
    // Fails without a word when the table is there already.
    db.ExecuteStatement(kSqlCreateInterim, databaseFile);
    bool ok = true;
    try {
        auto rows = db.QueryRows(kSqlSelectInterim, databaseFile);
        if (!rows->IsEOF()) ok = db.ExecuteStatement(kSqlDeleteInterim, databaseFile);
    } catch (const DbError&) {
        ok = false;
    }
    try {
        db.CloseConnection();
    } catch (const DbError&) {
    }
    return ok;
}

bool DropInterim(const std::string& databaseFile) {
    CADOConn db;
    db.OpenConnection(databaseFile);
    if (!db.IsOpen()) return false;
    const bool ok = db.ExecuteStatement(kSqlDropInterim, databaseFile);
    try {
        db.CloseConnection();
    } catch (const DbError&) {
    }
    return ok;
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
    const long n = rows->RecordCount();
    if (count > n) {
        return std::string("题库中“") + typeWord + "”只有" + std::to_string(n) + "道题，不能抽取" +
               std::to_string(count) + "道，不能组卷！";
    }
    std::vector<std::uint32_t> indices;
    try {
        indices = DrawDistinctIndices(static_cast<std::uint32_t>(count),
                                      static_cast<std::uint32_t>(n));
    } catch (const std::invalid_argument&) {
        return std::string("题库中“") + typeWord + "”的题目过多，不能组卷！";
    }
    std::vector<DbValue> values;
    for (std::uint32_t index : indices) {
        rows->Move(static_cast<long>(index));
        if (auto failure = ReadStagedValues(*rows, values)) return failure;
        if (!db.ExecuteStatement(kSqlStageQuestion, databaseFile_, values)) {
            return std::string(kNoInterim);
        }
    }
    return std::nullopt;
}

Result<PaperMessage> PaperAssembly::AssembleLocked() {
    CADOConn db;
    db.OpenConnection(databaseFile_);
    if (!db.IsOpen()) return Fail(kNoBank);

    std::optional<std::string> failure;
    PaperMessage result;
    const bool inTransaction = db.BeginTransaction();
    if (!inTransaction) failure = kNoInterim;
    try {
        const std::array<std::pair<const char*, int>, 3> draws = {
            std::pair{kTypeSingle, counts_.single}, std::pair{kTypeTrueFalse, counts_.trueFalse},
            std::pair{kTypeMultiple, counts_.multiple}};
        for (const auto& [word, count] : draws) {
            if (!failure) failure = DrawQuestions(db, word, count);
        }
        if (!failure) {
            proto::Paper paper;
            paper.random = type_ == PaperType::Random;
            auto rows = db.QueryRows(kSqlSelectInterim, databaseFile_);
            if (!rows->IsOpen()) {
                failure = kNoInterim;
            } else {
                for (; !rows->IsEOF(); rows->MoveNext()) {
                    proto::PaperQuestion q;
                    q.type = rows->GetCollect(kColType);
                    q.stem = rows->GetCollect(kColStem);
                    q.answer = rows->GetCollect(kColAnswer);
                    q.points = rows->GetCollect(kColPoints);
                    q.a = rows->GetCollect(kColA);
                    q.b = rows->GetCollect(kColB);
                    q.c = rows->GetCollect(kColC);
                    q.d = rows->GetCollect(kColD);
                    paper.questions.push_back(std::move(q));
                }
            }
            if (!failure && !db.ExecuteStatement(kSqlDeleteInterim, databaseFile_)) {
                failure = kNoInterim;
            }
            if (!failure) {
                auto built = PaperMessageOf(paper);
                if (!built) {
                    failure = built.error();
                } else {
                    result = *built;
                }
            }
        }
        if (!failure && !db.CommitTransaction()) failure = kNoInterim;
    } catch (const DbError&) {
        failure = kNoBank;
    }
    if (failure) {
        // Nothing of a failed draw stays behind.
        if (inTransaction) db.RollbackTransaction();
        db.ExecuteStatement(kSqlDeleteInterim, databaseFile_);
    }
    try {
        db.CloseConnection();
    } catch (const DbError&) {
    }
    if (failure) return Fail(*failure);
    return result;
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
    CADOConn db;
    db.OpenConnection(databaseFile_);
    if (!db.IsOpen()) return Fail(kNoBank);
    try {
        std::vector<DbValue> values;
        for (std::size_t t = 0; t < kTypeWords.size(); ++t) {
            auto rows = db.QueryRows(kSqlSelectQuestionsOfType, databaseFile_,
                                     {std::string(kTypeWords[t])});
            if (!rows->IsOpen()) {
                try {
                    db.CloseConnection();
                } catch (const DbError&) {
                }
                return Fail(kNoBank);
            }
            auto& questions = bank->byType[t];
            questions.reserve(static_cast<std::size_t>(rows->RecordCount()));
            for (; !rows->IsEOF(); rows->MoveNext()) {
                BankSnapshot::Question q;
                q.stageFailure = ReadStagedValues(*rows, values);
                // The question as `interim` would give it back: column order
                // 题型, 题干, 答案, A, B, C, D, 分值.
                q.fields = {TextOf(values[0]), TextOf(values[1]), TextOf(values[2]),
                            TextOf(values[7]), TextOf(values[3]), TextOf(values[4]),
                            TextOf(values[5]), TextOf(values[6])};
                // Its record as the paper text writes it ("{...}", after the
                // one-character flag), when every field can travel as it is.
                proto::Paper one;
                one.questions.push_back(q.fields);
                const auto text = proto::BuildPaperText(one);
                if (!q.stageFailure && text) {
                    auto wire = Utf8ToWire(std::string_view(*text).substr(1));
                    q.fit = wire.has_value();
                    if (wire) q.record = std::move(*wire);
                }
                questions.push_back(std::move(q));
            }
        }
        db.CloseConnection();
    } catch (const DbError&) {
        return Fail(kNoBank);
    }
    snapshot_ = std::move(bank);
    snapshotTaken_.store(snapshot_.get(), std::memory_order_release);
    return snapshot_;
}

Result<PaperMessage> PaperAssembly::AssembleFromSnapshot(const BankSnapshot& bank) const {
    const std::array<int, 3> counts = {counts_.single, counts_.trueFalse, counts_.multiple};
    std::vector<const BankSnapshot::Question*> chosen;
    chosen.reserve(static_cast<std::size_t>(std::max(0, counts[0]) + std::max(0, counts[1]) +
                                            std::max(0, counts[2])));
    bool allFit = true;
    for (std::size_t t = 0; t < kTypeWords.size(); ++t) {
        const int count = counts[t];
        if (count <= 0) continue;
        const auto& questions = bank.byType[t];
        const auto n = questions.size();
        if (static_cast<std::size_t>(count) > n) {
            return Fail(std::string("题库中“") + kTypeWords[t] + "”只有" + std::to_string(n) +
                        "道题，不能抽取" + std::to_string(count) + "道，不能组卷！");
        }
        std::vector<std::uint32_t> indices;
        try {
            indices = DrawDistinctIndices(static_cast<std::uint32_t>(count),
                                          static_cast<std::uint32_t>(n));
        } catch (const std::invalid_argument&) {
            return Fail(std::string("题库中“") + kTypeWords[t] + "”的题目过多，不能组卷！");
        }
        for (std::uint32_t index : indices) {
            const auto& q = questions[index];
            if (q.stageFailure) return Fail(*q.stageFailure);
            allFit = allFit && q.fit;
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
    for (const auto* q : chosen) length += q->record.size();
    if (length > proto::kMaxTextBytes) {
        return Fail("考卷超过65535字节，不能发送，请减少考题数目！");
    }
    std::string message = proto::EncodeHeader(proto::kPaperMessage,
                                              static_cast<std::uint16_t>(length));
    message.reserve(proto::kHeaderSize + length);
    message += '1';
    for (const auto* q : chosen) message += q->record;
    return PaperMessage(std::make_shared<const std::string>(std::move(message)));
}

Result<PaperMessage> PaperAssembly::MakePaperA() {
    auto paper = Assemble();
    if (paper) {
        std::lock_guard lock(papersMutex_);
        paperA_ = *paper;
    }
    return paper;
}

Result<PaperMessage> PaperAssembly::MakePaperB() {
    auto paper = Assemble();
    if (paper) {
        std::lock_guard lock(papersMutex_);
        paperB_ = *paper;
    }
    return paper;
}

PaperMessage PaperAssembly::PaperA() const {
    std::lock_guard lock(papersMutex_);
    return paperA_;
}

PaperMessage PaperAssembly::PaperB() const {
    std::lock_guard lock(papersMutex_);
    return paperB_;
}

Result<PaperMessage> PaperAssembly::PaperForConnection(const std::string* seat) {
    if (type_ == PaperType::Random) return Assemble();
    const bool useA = type_ == PaperType::Unified || (seat && SeatIsOdd(*seat));
    PaperMessage paper = useA ? PaperA() : PaperB();
    if (!paper) return Fail(useA ? "考卷A尚未生成" : "考卷B尚未生成");
    return paper;
}

}  // namespace vm

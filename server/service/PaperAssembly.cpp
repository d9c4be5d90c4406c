#include "server/service/PaperAssembly.h"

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

}  // namespace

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
    std::vector<DbValue> values(kStagedColumns.size());
    for (std::uint32_t index : indices) {
        rows->Move(static_cast<long>(index));
        for (std::size_t c = 0; c < kStagedColumns.size(); ++c) {
            const DbValue value = rows->GetValue(kStagedColumns[c]);
            if (std::holds_alternative<std::monostate>(value)) {
                values[c] = std::monostate{};
                continue;
            }
            // Staged as text, the way the field reads everywhere else.
            std::string text = FieldText(value);
            if (Utf8CharCount(text) > kStagedCharLimit) {
                return std::string("题目“") + Abbreviated(rows->GetCollect(kColStem)) + "”的" +
                       kStagedColumns[c] + "超过255个字，不能组卷！";
            }
            values[c] = std::move(text);
        }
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
    std::string message;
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
                auto text = proto::BuildPaperText(paper);
                if (!text) {
                    failure = text.error() + "，不能组卷！";
                } else {
                    auto built = proto::BuildPaperMessage(*text);
                    if (!built) {
                        failure = "考卷超过65535字节，不能发送，请减少考题数目！";
                    } else {
                        message = std::move(built).value();
                    }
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

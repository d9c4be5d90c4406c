/*
 * Runs the checks before the exam service opens and the count check of one count box, showing each
 * refusal through ShowMessage. CheckServiceEntry first checks the bank, the answers and the
 * examinee list on one connection and stores the exam name. Then it parses the counts and the time
 * limit and checks the paper type and the login answer. Last it calls CheckPapers, which scans
 * each requested question type on a second connection for a shortage, for a question that cannot
 * go on a paper, and for the longest paper possible. LongestPaperBytes reuses that same scan.
 */
#include "server/service/ServiceEntry.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Protocol.h"
#include "common/text/LeadingNumber.h"
#include "common/text/WireCodec.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/service/PaperAssembly.h"
#include "server/service/QuestionRecord.h"

namespace vm {
namespace {

constexpr const char* kUnreadable = "无法读取server.mdb，不能进入考试服务！";
constexpr const char* kSqlRememberExamName = "update examinee set 备注=? where 编号=1";

std::string CountMessage(const std::string& typeWord, int m) {
    return "题库中“" + typeWord + "”数目为" + std::to_string(m) + "，输入无效！";
}

// available is the count the query reports. recordBytes has one entry per row read, 0 for a
// question with no wire record. problem keeps only the first problem of the type.
struct TypeScan {
    int available = 0;
    std::vector<std::size_t> recordBytes;  // every question's record on the wire
    std::string problem;                   // a question that cannot go on a paper
};

// Reads every question of a type as the paper assembly would put it on a paper.
std::optional<TypeScan> ScanType(CADOConn& db, const char* typeWord, const std::string& file) {
    TypeScan scan;
    try {
        auto rows = db.QueryRows(kSqlSelectQuestionsOfType, file, {std::string(typeWord)});
        // A result set that did not open is reported as unreadable, just like a DbError.
        if (!rows->IsOpen()) return std::nullopt;
        scan.available = static_cast<int>(rows->RecordCount());
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const QuestionRecord q = ReadQuestionRecord(*rows);
            if (scan.problem.empty() && !q.problem.empty()) {
                // Only the first problem of the type is kept, with kCannotEnterService appended to
                // it.
                scan.problem = q.problem + kCannotEnterService;
            }
            scan.recordBytes.push_back(q.wire ? q.wire->size() : 0);
        }
    } catch (const DbError&) {
        return std::nullopt;
    }
    return scan;
}

struct PaperCheck {
    std::size_t longest = 1;      // the flag alone
    std::string problem;          // shown with caption "警告"
    std::string countProblem;     // shown with caption "提示"
};

std::optional<PaperCheck> CheckPapers(int single, int trueFalse, int multiple,
                                      const std::string& file) {
    // CheckServiceEntry's own connection has been closed by now, so this opens a fresh one.
    ScopedConnection db(file);
    if (!db.IsOpen()) return std::nullopt;
    PaperCheck check;
    const std::array<std::pair<const char*, int>, 3> counts = {
        std::pair{kTypeSingle, single}, std::pair{kTypeTrueFalse, trueFalse},
        std::pair{kTypeMultiple, multiple}};
    for (const auto& [word, k] : counts) {
        // A type with a count of 0 or below is not scanned, so its shortages and problems never
        // refuse entry.
        if (k <= 0) continue;
        auto scan = ScanType(db, word, file);
        if (!scan) return std::nullopt;
        // Only the first shortage is kept. A type that is short adds neither its problem nor its
        // sizes, and a shortage is shown before any problem.
        if (k > scan->available) {
            if (check.countProblem.empty()) check.countProblem = CountMessage(word, scan->available);
            continue;
        }
        if (check.problem.empty()) check.problem = scan->problem;
        auto& sizes = scan->recordBytes;
        // The k largest records are summed for the worst-case paper. For example, sizes 40, 90 and
        // 70 with k 2 put 90 and 70 first; they add 160, giving a longest of 161 with the flag
        // byte.
        std::partial_sort(sizes.begin(), sizes.begin() + k, sizes.end(), std::greater<>());
        for (int i = 0; i < k; ++i) check.longest += sizes[i];
    }
    return check;
}

}  // namespace

std::string ExamNameRefusal(const std::string& examName) {
    // A name that converts to the wire can only have failed by its length; a failed conversion
    // means a character the wire cannot carry.
    return Utf8ToWire(examName) ? "考试名称过长，不能进入考试服务！"
                                : "考试名称含有无法传送给考生的字符，不能进入考试服务！";
}

std::optional<int> CountQuestionsOfType(const std::string& typeWord,
                                        const std::string& databaseFile) {
    ScopedConnection db(databaseFile);
    if (!db.IsOpen()) return std::nullopt;
    try {
        auto rows = db.QueryRows(kSqlCountQuestionsOfType, databaseFile, {typeWord});
        // A DbError, a closed set or an empty result all end in std::nullopt.
        if (rows->IsOpen() && !rows->IsEOF()) return LeadingInteger(rows->GetCollect(0));
    } catch (const DbError&) {
    }
    return std::nullopt;
}

bool CheckQuestionCount(const std::string& typeWord, int n, const std::string& databaseFile) {
    if (n <= 0) return true;
    const auto m = CountQuestionsOfType(typeWord, databaseFile);
    if (!m) return false;
    // For example, n 5 with 3 questions in the bank shows a count of 3 and fails, while n 3 with 3
    // questions passes.
    if (*m == 0 || n > *m) {
        ShowMessage(CountMessage(typeWord, *m), kCaptionNotice);
        return false;
    }
    return true;
}

EntryCheck CheckServiceEntry(const ExamSettings& settings, const std::string& databaseFile) {
    const EntryCheck refused{false, EntryFocus::None};
    {
        ScopedConnection db(databaseFile);
        if (!db.IsOpen()) return refused;  // the database layer has said why
        auto fail = [&](const char* text, const char* caption) {
            ShowMessage(text, caption);
            return refused;
        };
        // HasRows gives std::nullopt when the query fails, and false when it finds no rows. Each
        // std::nullopt becomes the unreadable message.
        const auto questions = HasRows(db, kSqlSelectQuestions, databaseFile);
        if (!questions) return fail(kUnreadable, kCaptionWarning);
        if (!*questions) return fail("题库为空，不能进入考试服务！", kCaptionWarning);
        const auto unanswered = HasRows(db, kSqlSelectQuestionsWithoutAnswer, databaseFile);
        if (!unanswered) return fail(kUnreadable, kCaptionWarning);
        if (*unanswered) return fail("题库中有题目存在空答案，不能考试！", kCaptionWarning);
        const auto examinees = HasRows(db, kSqlSelectExaminees, databaseFile);
        if (!examinees) return fail(kUnreadable, kCaptionWarning);
        if (!*examinees) return fail("考生为空，不能进入考试服务！", kCaptionWarning);
        // The exam name is remembered whatever the checks below decide.
        if (!settings.examName.empty()) {
            db.ExecuteStatement(kSqlRememberExamName, databaseFile, {settings.examName});
        } else {
            db.ExecuteStatement(kSqlClearRemarkOfFirst, databaseFile);
        }
    }
    const int single = LeadingInteger(settings.singleCount);
    const int trueFalse = LeadingInteger(settings.trueFalseCount);
    const int multiple = LeadingInteger(settings.multipleCount);
    // The counts are summed in long long so that three large counts cannot overflow int before the
    // zero test.
    if (static_cast<long long>(single) + trueFalse + multiple == 0) {
        ShowMessage("考题总数目不能为0", kCaptionNotice);
        return {false, EntryFocus::SingleCount};
    }
    if (LeadingInteger(settings.timeLimit) == 0) {
        ShowMessage("考试时限不能为0", kCaptionNotice);
        return {false, EntryFocus::TimeLimit};
    }
    if (!PaperTypeFromWord(settings.paperType)) {
        ShowMessage("考卷选项“" + settings.paperType + "”无效，应为统一卷、AB卷或随机卷。",
                    kCaptionWarning);
        return refused;
    }
    // This is the same build as BuildSettingsAnswer. When the time limit and the exam name cannot
    // fit a login answer, ExamNameRefusal says whether characters or length are the cause.
    if (!proto::BuildLoginAnswer(proto::LoginSettingsText(settings.timeLimit, settings.examName))) {
        ShowMessage(ExamNameRefusal(settings.examName), kCaptionWarning);
        return refused;
    }
    const auto papers = CheckPapers(single, trueFalse, multiple, databaseFile);
    if (!papers) {
        ShowMessage(kUnreadable, kCaptionWarning);
        return refused;
    }
    if (!papers->countProblem.empty()) {
        ShowMessage(papers->countProblem, kCaptionNotice);
        return refused;
    }
    if (!papers->problem.empty()) {
        ShowMessage(papers->problem, kCaptionWarning);
        return refused;
    }
    // The wire limit on text bytes; the message spells it out as 65535 bytes.
    if (papers->longest > proto::kMaxTextBytes) {
        ShowMessage("考卷最长可达" + std::to_string(papers->longest) +
                        "字节，超过65535字节的上限，不能进入考试服务！请减少考题数目。",
                    kCaptionWarning);
        return refused;
    }
    return {true, EntryFocus::None};
}

std::optional<std::size_t> LongestPaperBytes(int single, int trueFalse, int multiple,
                                             const std::string& databaseFile) {
    auto check = CheckPapers(single, trueFalse, multiple, databaseFile);
    if (!check) return std::nullopt;
    return check->longest;
}

}  // namespace vm

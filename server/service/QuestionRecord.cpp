/*
 * Reads one question row as text and checks, in a fixed order, whether it fits `interim` and
 * whether the paper text can carry it, keeping the first problem found. A carried question's
 * record is built once and stored in wire encoding for later draws.
 */
#include "server/service/QuestionRecord.h"

#include <array>
#include <utility>

#include "common/db/Recordset.h"
#include "common/db/Tables.h"
#include "common/text/TextFormat.h"
#include "common/text/WireCodec.h"

namespace vm {

std::string AbbreviatedStem(const std::string& stem) {
    constexpr std::size_t kShown = 20;
    if (Utf8CharCount(stem) <= kShown) return stem;
    std::size_t pos = 0;
    // Each step moves past a lead byte and then any continuation bytes (10xxxxxx), so the cut
    // after 20 characters never splits a multibyte character.
    for (std::size_t chars = 0; chars < kShown && pos < stem.size(); ++chars) {
        ++pos;
        while (pos < stem.size() && (static_cast<unsigned char>(stem[pos]) & 0xC0) == 0x80) ++pos;
    }
    return stem.substr(0, pos) + "…";
}

namespace {

// The columns behind the fields, in the order of the paper text's record.
std::array<std::pair<const char*, std::string*>, 8> FieldsOf(proto::PaperQuestion& f) {
    return {std::pair{kColType, &f.type}, {kColStem, &f.stem}, {kColAnswer, &f.answer},
            {kColPoints, &f.points},      {kColA, &f.a},       {kColB, &f.b},
            {kColC, &f.c},                {kColD, &f.d}};
}

}  // namespace

proto::PaperQuestion ReadPaperQuestion(const Recordset& row) {
    proto::PaperQuestion q;
    for (const auto& [column, text] : FieldsOf(q)) *text = row.GetCollect(column);
    return q;
}

QuestionRecord ReadQuestionRecord(const Recordset& row) {
    QuestionRecord q;
    q.fields = ReadPaperQuestion(row);
    const proto::PaperQuestion& f = q.fields;

    auto named = [&](const std::string& what) {
        return "题目“" + AbbreviatedStem(f.stem) + "”" + what;
    };
    // In the order of the columns of `interim`.
    const std::array<std::pair<const char*, const std::string*>, 8> staged = {
        std::pair{kColType, &f.type}, {kColStem, &f.stem}, {kColAnswer, &f.answer},
        {kColA, &f.a},                {kColB, &f.b},       {kColC, &f.c},
        {kColD, &f.d},                {kColPoints, &f.points}};
    // Only the first over-long field is named; a question that cannot be staged is still checked
    // below for what the paper text can carry.
    for (const auto& [column, text] : staged) {
        if (Utf8CharCount(*text) > kStagedCharLimit) {
            q.stageable = false;
            q.problem = named(std::string("的") + column + "超过255个字");
            break;
        }
    }
    bool carried = true;
    for (const auto& [column, text] : FieldsOf(q.fields)) {
        if (!proto::IsPaperFieldText(*text)) {
            carried = false;
            // A staging problem recorded above stays the reported one, because a draw through
            // `interim` meets that failure first.
            if (q.problem.empty()) {
                q.problem = named(std::string("的") + column + "含有“|”、“{”或“}”");
            }
            break;
        }
    }
    if (carried) {
        proto::Paper one;
        one.questions.push_back(f);
        const auto text = proto::BuildPaperText(one);
        // The record without the paper's one-character flag.
        if (text) q.wire = Utf8ToWire(std::string_view(*text).substr(1));
        if (!q.wire && q.problem.empty()) q.problem = named("含有无法传送的文字");
    }
    return q;
}

}  // namespace vm

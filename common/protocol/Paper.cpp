/*
 * Converts between Paper and the brace-delimited paper text. Both directions walk a question's
 * eight fields through Fields, whose order must match kFieldNames and the record layout so that
 * errors name the right field. BuildPaperText refuses any field that holds a delimiter.
 * ParsePaperText sizes the question list from the count of "{" and then walks each record with a
 * byte search. ParsePaperPayload converts from the wire encoding first.
 */
#include "common/protocol/Paper.h"

#include <algorithm>
#include <array>

#include "common/text/WireCodec.h"

namespace vm::proto {
namespace {

constexpr std::array<const char*, 8> kFieldNames = {"题型", "题干", "答案", "分值",
                                                     "A",    "B",    "C",    "D"};

// The const and mutable overloads must list the fields in the same order as kFieldNames.
std::array<const std::string*, 8> Fields(const PaperQuestion& q) {
    return {&q.type, &q.stem, &q.answer, &q.points, &q.a, &q.b, &q.c, &q.d};
}

std::array<std::string*, 8> Fields(PaperQuestion& q) {
    return {&q.type, &q.stem, &q.answer, &q.points, &q.a, &q.b, &q.c, &q.d};
}

// The zero-based index becomes the one-based number shown in messages.
std::string Number(std::size_t index) { return "第 " + std::to_string(index + 1) + " 题"; }

}  // namespace

bool IsPaperFieldText(std::string_view utf8) {
    return utf8.find_first_of("|{}") == std::string_view::npos;
}

Result<std::string> BuildPaperText(const Paper& paper) {
    std::string text(1, paper.random ? '1' : '0');
    for (std::size_t i = 0; i < paper.questions.size(); ++i) {
        const auto fields = Fields(paper.questions[i]);
        text += '{';
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!IsPaperFieldText(*fields[f])) {
                return Fail("试卷" + Number(i) + "的" + kFieldNames[f] +
                            "含有不能传送的字符“|”、“{”或“}”");
            }
            // Bars go between fields only, so each record is "{" followed by eight fields, seven
            // "|" and "}".
            if (f > 0) text += '|';
            text += *fields[f];
        }
        text += '}';
    }
    return text;
}

Result<Paper> ParsePaperText(std::string_view utf8) {
    if (utf8.empty()) return Fail("试卷为空");
    if (utf8[0] != '0' && utf8[0] != '1') return Fail("试卷格式错误：缺少试卷类型标志");
    Paper paper;
    paper.random = utf8[0] == '1';
    std::string_view rest = utf8.substr(1);
    // Every "{" counts as a record. A stray "{" inside a field is found by the delimiter search
    // below and fails that record.
    const auto count = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '{'));
    paper.questions.resize(count);
    // UTF-8 never has "|", "{" or "}" inside a character, so a byte search is
    // a character search here.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pos >= rest.size() || rest[pos] != '{')
            return Fail("试卷格式错误：" + Number(i) + "缺少“{”");
        ++pos;
        auto fields = Fields(paper.questions[i]);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // The first seven fields must end at "|" and the eighth at "}". Meeting another
            // delimiter first fails the record, for example "}" after five fields.
            const char end = f + 1 < fields.size() ? '|' : '}';
            const std::size_t stop = rest.find_first_of("|{}", pos);
            if (stop == std::string_view::npos || rest[stop] != end) {
                return Fail("试卷格式错误：" + Number(i) + "的" + kFieldNames[f] + "不完整");
            }
            fields[f]->assign(rest.substr(pos, stop - pos));
            pos = stop + 1;
        }
    }
    // Text left after the counted records fails, as in "0{…}x". A lone "0" gives an empty paper,
    // since pos 0 equals the size 0.
    if (pos != rest.size()) return Fail("试卷格式错误：最后一题之后还有多余内容");
    return paper;
}

Result<Paper> ParsePaperPayload(std::string_view payload) {
    auto text = WireToUtf8(payload);
    if (!text) return Fail("试卷含有无法识别的字符");
    return ParsePaperText(*text);
}

}  // namespace vm::proto

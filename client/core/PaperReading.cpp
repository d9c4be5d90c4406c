#include "client/core/PaperReading.h"

#include <algorithm>

#include "client/core/ExamScreen.h"
#include "common/text/WireCodec.h"

namespace vm {
namespace {

// Length in bytes of the UTF-8 character at the front of `text`.
std::size_t FirstCharLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size());
}

// The text up to `separator`, removed from the front of `rest` together with
// the separator. Without a separator: an empty field, and `rest` unchanged.
std::string TakeField(std::string_view& rest, char separator) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) return {};
    std::string field(rest.substr(0, at));
    rest.remove_prefix(at + 1);
    return field;
}

}  // namespace

Result<proto::Paper> ReadPaperPayload(std::string_view payload) {
    const auto text = WireToUtf8(payload);
    if (!text) return Fail("试卷含有无法识别的字符");
    std::string_view rest = *text;
    proto::Paper paper;
    const std::size_t flagLength = FirstCharLength(rest);
    paper.random = rest.substr(0, flagLength) != "0";
    rest.remove_prefix(flagLength);

    // UTF-8 never has "|", "{" or "}" inside a character, so byte searches
    // are character searches here.
    const auto count = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '{'));
    if (count > static_cast<std::size_t>(kMaxGridCells)) {
        return Fail("试卷共 " + std::to_string(count) + " 题，超过 " +
                    std::to_string(kMaxGridCells) + " 题");
    }
    paper.questions.resize(count);
    for (proto::PaperQuestion& q : paper.questions) {
        rest.remove_prefix(FirstCharLength(rest));  // the "{"
        for (std::string* field : {&q.type, &q.stem, &q.answer, &q.points, &q.a, &q.b, &q.c})
            *field = TakeField(rest, '|');
        q.d = TakeField(rest, '}');
    }
    return paper;
}

}  // namespace vm

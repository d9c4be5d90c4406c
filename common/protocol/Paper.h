// The paper text carried by the paper message.
//
// A flag character ("1" random paper per examinee, "0" otherwise) followed by
// question records back to back, each
// "{" type "|" stem "|" answer "|" points "|" A "|" B "|" C "|" D "}".
// The format has no escapes, so no field may hold "|", "{" or "}".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/Result.h"

namespace vm::proto {

struct PaperQuestion {
    std::string type;    // "单选题", "判断题" or "多选题"
    std::string stem;
    std::string answer;  // reference answer in the examinee's answer encoding
    std::string points;
    std::string a, b, c, d;  // options; empty when the question has none
    bool operator==(const PaperQuestion&) const = default;
};

struct Paper {
    bool random = false;
    std::vector<PaperQuestion> questions;
    bool operator==(const Paper&) const = default;
};

// True when the text can travel as a field of a question record.
bool IsPaperFieldText(std::string_view utf8);

// The paper text (UTF-8). Fails, naming the question and field, when a field
// holds "|", "{" or "}".
Result<std::string> BuildPaperText(const Paper& paper);

// Reads a paper text (UTF-8). Fails on an empty text, a flag other than "0"
// or "1", a record without its opening brace, one of its eight fields or its
// closing brace, and on text after the last record.
Result<Paper> ParsePaperText(std::string_view utf8);

// Reads the payload of a paper message (GB18030).
Result<Paper> ParsePaperPayload(std::string_view payload);

}  // namespace vm::proto

// A question of the bank as it goes on a paper.
//
// Read from a row of the question table, checked against what the staging
// table `interim` holds and what the paper text can carry, with its record
// of the paper text ready in wire encoding. The paper assembly (through
// `interim` and from the bank's snapshot) and the entry check of the exam
// service read questions only through ReadQuestionRecord, so they agree on
// what a paper can hold and say it in the same words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/protocol/Paper.h"

namespace vm {

class Recordset;

// Longest text a column of `interim` holds, in characters.
inline constexpr std::size_t kStagedCharLimit = 255;

// The endings of a question's problem in the messages of the paper assembly
// and of the entry check.
inline constexpr const char* kCannotAssemble = "，不能组卷！";
inline constexpr const char* kCannotEnterService = "，不能进入考试服务！";

// How messages name a question: its stem, cut after 20 characters with "…".
std::string AbbreviatedStem(const std::string& stem);

struct QuestionRecord {
    // Every field read as text, a field without a value empty: the question
    // as `interim` gives it back.
    proto::PaperQuestion fields;
    // Every field within kStagedCharLimit characters.
    bool stageable = true;
    // The record "{...}" as the paper text writes it, in wire encoding; none
    // when a field holds "|", "{" or "}" or a text the wire cannot carry.
    std::optional<std::string> wire;
    // The first thing that keeps the question off a paper, without an
    // ending: a field over the limit ("题目“…”的题干超过255个字"), then a field
    // with a separator ("题目“…”的题干含有“|”、“{”或“}”"), then a text the wire
    // cannot carry ("题目“…”含有无法传送的文字"). Empty when nothing does.
    std::string problem;
};

// Reads the current row of a query of the question table. Throws DbError
// as the recordset does (no current row, a missing column).
QuestionRecord ReadQuestionRecord(const Recordset& row);

// Only the fields of the current row of the question table or of `interim`
// (which has the same column names), each read as text.
proto::PaperQuestion ReadPaperQuestion(const Recordset& row);

}  // namespace vm

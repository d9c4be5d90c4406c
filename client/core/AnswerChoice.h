// The examinee's answer between the option controls of the exam window and
// the text stored in 答题 of client.mdb.
//
// Encoding: single choice one letter "A"-"D"; true/false "A" (正确) or "B"
// (错误); multiple choice the ticked letters in the order A-D, at least two.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// The option controls as the examinee left them.
struct AnswerChoice {
    std::array<bool, 4> single{};     // radio buttons A-D
    std::array<bool, 2> trueFalse{};  // "正确", "错误"
    std::array<bool, 4> multiple{};   // check boxes A-D
    bool operator==(const AnswerChoice&) const = default;
};

// The answer text the controls of this question type give, or nothing when
// the stored answer stays as it is: no choice made, a multiple-choice
// question with fewer than two ticked boxes, a type the window does not know.
std::optional<std::string> EncodeAnswer(std::string_view type, const AnswerChoice& choice);

// The controls that show a stored answer (nullopt: never answered): a radio
// button only for an answer that is exactly its letter, a check box for every
// letter the answer holds; every other control clear. Nothing for a type the
// window does not know (its controls stay as they are).
std::optional<AnswerChoice> ChoiceFromAnswer(std::string_view type,
                                             const std::optional<std::string>& stored);

// Whether a stored answer (nullopt: never answered) earns the question's
// points: only an answer equal to the reference answer.
bool AnswerMatches(const std::optional<std::string>& stored, std::string_view reference);

}  // namespace vm

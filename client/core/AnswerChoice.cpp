/*
 * Converts between the exam window's option controls and the answer text kept in client.mdb, and
 * decides whether a stored answer earns points. Both conversions branch on the question type and
 * share kLetters, so index i of each control array stands for letter A + i.
 */
#include "client/core/AnswerChoice.h"

#include "common/db/Tables.h"

namespace vm {
namespace {
constexpr char kLetters[] = "ABCD";
}

std::optional<std::string> EncodeAnswer(std::string_view type, const AnswerChoice& choice) {
    if (type == kTypeSingle) {
        for (int i = 0; i < 4; ++i)
            if (choice.single[i]) return std::string(1, kLetters[i]);
        return std::nullopt;
    }
    if (type == kTypeTrueFalse) {
        if (choice.trueFalse[0]) return std::string("A");
        if (choice.trueFalse[1]) return std::string("B");
        return std::nullopt;
    }
    if (type == kTypeMultiple) {
        std::string letters;
        for (int i = 0; i < 4; ++i)
            if (choice.multiple[i]) letters += kLetters[i];
        // A single ticked box is not an answer, so a saved multiple-choice answer has two to four
        // letters in order, e.g. boxes 0 and 2 give "AC".
        if (letters.size() > 1) return letters;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AnswerChoice> ChoiceFromAnswer(std::string_view type,
                                             const std::optional<std::string>& stored) {
    AnswerChoice choice;
    const std::string answer = stored.value_or("");
    if (type == kTypeSingle) {
        for (int i = 0; i < 4; ++i) choice.single[i] = answer == std::string(1, kLetters[i]);
    } else if (type == kTypeTrueFalse) {
        choice.trueFalse[0] = answer == "A";
        choice.trueFalse[1] = answer == "B";
    } else if (type == kTypeMultiple) {
        for (int i = 0; i < 4; ++i)
            choice.multiple[i] = answer.find(kLetters[i]) != std::string::npos;
    } else {
        return std::nullopt;
    }
    return choice;
}

bool AnswerMatches(const std::optional<std::string>& stored, std::string_view reference) {
    return stored.has_value() && *stored == reference;
}

}  // namespace vm

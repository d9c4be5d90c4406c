// Answer controls for the exam session's tests.
#pragma once

#include <cstddef>
#include <string_view>

#include "client/core/AnswerChoice.h"

namespace vm::test {

// The controls with these letters ticked, in every group: the session reads
// the group of the question's type.
inline AnswerChoice Ticks(std::string_view letters) {
    AnswerChoice c;
    for (char l : letters) {
        const auto i = static_cast<std::size_t>(l - 'A');
        c.single[i] = c.multiple[i] = true;
        if (i < 2) c.trueFalse[i] = true;
    }
    return c;
}

}  // namespace vm::test

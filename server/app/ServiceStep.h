// The exam service step of the window loop as the program runs it: the exam
// service on port 5561 with the six texts, in a plain window that lists every
// status change and ends the service when it closes.
#pragma once

#include <cstdint>

#include "server/service/ExamSettings.h"

namespace vm {

// `port` 0 takes any free port (tests).
void RunPlainExamServiceWindow(const ExamSettings& settings, std::uint16_t port = 5561);

}  // namespace vm

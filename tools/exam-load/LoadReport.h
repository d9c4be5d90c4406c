// exam-load's report: one JSON line with the outcomes and the time each step
// took.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/exam-load/Conversation.h"

namespace vm::load {

struct Stats {
    std::size_t count = 0;
    double min = 0, median = 0, p99 = 0, max = 0;
};
// Nearest-rank statistics of the values.
Stats Summarise(std::vector<double> values);

// The one JSON line of the report.
std::string SummaryJson(const std::vector<ExamineeResult>& results, const Options& options,
                        double wallMs);

}  // namespace vm::load

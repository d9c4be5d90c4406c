// exam-load: the examinees to play.
#pragma once

#include <string>
#include <vector>

#include "common/protocol/Result.h"

namespace vm::load {

struct Examinee {
    std::string seat;
    std::string name;
};

// The examinees of a server.mdb (file name ending in ".mdb", table examinee
// in list order) or of a list file (one "seat|name" per line, blank lines and
// lines starting with "#" skipped).
Result<std::vector<Examinee>> ReadExaminees(const std::string& from);

}  // namespace vm::load

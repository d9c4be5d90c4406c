// The process's limit of open files (every connection is one).
#pragma once

#include <cstdint>
#include <limits>

namespace vm {

// Raises the soft limit of open files towards `wanted`, at most to the hard
// limit; never lowers it. Returns the soft limit in force afterwards
// (the largest value when there is none, 0 when it cannot be read). Called
// without an argument it raises the limit as far as it goes, so a large room
// is not refused for want of descriptors.
std::uint64_t RaiseOpenFileLimit(
    std::uint64_t wanted = std::numeric_limits<std::uint64_t>::max());

}  // namespace vm

/*
 * Reads the soft and hard limits on open descriptors, lifts the soft one when it is below the
 * wanted count, and reports whatever limit holds after the attempt.
 */
#include "common/system/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace vm {

std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // Clamped, so a wanted count above what rlim_t can hold is treated as RLIM_INFINITY.
    const auto want = static_cast<rlim_t>(std::min<std::uint64_t>(wanted, RLIM_INFINITY));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(limit.rlim_max, want);
        // When setrlimit refuses, the old limit stays and is what gets reported.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace vm

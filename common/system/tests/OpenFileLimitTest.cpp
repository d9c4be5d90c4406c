#include "common/system/OpenFileLimit.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace vm {
namespace {

rlimit Current() {
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit;
}

TEST(OpenFileLimitTest, RaisesTowardsWhatIsWantedAndNeverLowers) {
    rlimit limit = Current();
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 200) {
        GTEST_SKIP() << "hard limit " << limit.rlim_max << " is too low for this test";
    }
    limit.rlim_cur = 100;  // lowering the soft limit is always allowed
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    EXPECT_EQ(RaiseOpenFileLimit(150), 150u);
    EXPECT_EQ(Current().rlim_cur, 150u);
    EXPECT_EQ(RaiseOpenFileLimit(120), 150u);  // not lowered
    EXPECT_EQ(Current().rlim_cur, 150u);

    // As far as it goes: the hard limit.
    const std::uint64_t all = RaiseOpenFileLimit();
    EXPECT_EQ(Current().rlim_cur, limit.rlim_max);
    EXPECT_EQ(all, limit.rlim_max == RLIM_INFINITY ? UINT64_MAX : limit.rlim_max);
}

}  // namespace
}  // namespace vm

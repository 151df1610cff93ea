// A real-time thread that runs past RLIMIT_RTTIME (which SDL's way to
// rtkit sets for the whole process) must not end the game: it goes back to
// normal scheduling and runs on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "host/sdl/sdl_priority.h"

namespace sdl_priority_test {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// In a child, so that neither the limit nor the priority reaches the suite.
// Exit codes: 0 demoted and alive, 2 real time refused, 3 never demoted.
int runPastTheLimit() {
    rlimit limit{20000, 400000}; // 20 ms soft, in microseconds
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return 2;
    std::string granted = zax::raiseThisThread(zax::gameThreadPriority);
    if (granted.rfind("SCHED_", 0) != 0) return 2;
    // Busy without a system call that sleeps, for at most 1 s of CPU.
    const double start = threadCpuSeconds();
    while (!zax::realtimeWasDropped() && threadCpuSeconds() - start < 1.0) {
    }
    if (!zax::realtimeWasDropped()) return 3;
    return sched_getscheduler(0) == SCHED_OTHER ? 0 : 3;
}

TEST(SdlPriority, AThreadPastTheRealTimeLimitIsDemotedNotKilled) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(runPastTheLimit());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "real-time scheduling is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace sdl_priority_test

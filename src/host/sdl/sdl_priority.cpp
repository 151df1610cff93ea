#include "host/sdl/sdl_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstring>

namespace zax {

namespace {

constexpr int fallbackNice = -10;

// What the calling thread has now.
std::string currentPriority() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
        (policy == SCHED_FIFO || policy == SCHED_RR))
        return std::string(policy == SCHED_FIFO ? "SCHED_FIFO " : "SCHED_RR ") +
               std::to_string(param.sched_priority);
    errno = 0;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && nice != 0) return "nice " + std::to_string(nice);
    return "normal";
}

bool realtimeNow() {
    int policy = sched_getscheduler(0);
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace

void allowRealtimeThreads() {
    SDL_SetHint(SDL_HINT_THREAD_PRIORITY_POLICY, "fifo");
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
}

std::string raiseThisThread(int realtimePriority) {
    if (realtimeNow()) return currentPriority() + " (already)";
    sched_param param{};
    param.sched_priority = realtimePriority;
    int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (refused == 0) return currentPriority() + " (kernel)";
    // SDL asks rtkit when the kernel says no.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    if (realtimeNow()) return currentPriority() + " (rtkit)";
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && nice > fallbackNice) setpriority(PRIO_PROCESS, tid, fallbackNice);
    return currentPriority() + " (real time refused: " + std::strerror(refused) + ")";
}

} // namespace zax

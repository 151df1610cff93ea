#include "host/sdl/sdl_priority.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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

// The threads this process raised, for the watchdog below.
std::atomic<pid_t> raised[4];
std::atomic<bool> demoted{false};

// SDL's way to rtkit sets RLIMIT_RTTIME (100 ms soft, 200 ms hard) for
// the whole process, and keeps it even where the kernel granted real time
// itself. A real-time thread that runs that long without sleeping, as can
// happen on a loaded machine, gets SIGXCPU, which would end the game without
// a word: instead every raised thread goes back to normal scheduling, and
// the game plays on. The limit itself stays: it is what keeps a runaway
// real-time thread from taking a core.
void onCpuLimit(int) {
    sched_param normal{};
    for (auto& tid : raised)
        if (pid_t t = tid.load(); t > 0) ::syscall(SYS_sched_setscheduler, t, SCHED_OTHER, &normal);
    demoted = true;
}

void guardRealtime(pid_t tid) {
    for (auto& slot : raised) {
        pid_t empty = 0;
        if (slot.load() == tid || slot.compare_exchange_strong(empty, tid)) break;
    }
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = onCpuLimit;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGXCPU, &action, nullptr);
    });
}

} // namespace

bool realtimeWasDropped() {
    return demoted.load();
}

void allowRealtimeThreads() {
    SDL_SetHint(SDL_HINT_THREAD_PRIORITY_POLICY, "fifo");
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
}

std::string raiseThisThread(int realtimePriority) {
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    if (realtimeNow()) {
        guardRealtime(self);
        return currentPriority() + " (already)";
    }
    sched_param param{};
    param.sched_priority = realtimePriority;
    int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (refused == 0) {
        guardRealtime(self);
        return currentPriority() + " (kernel)";
    }
    // SDL asks rtkit when the kernel says no.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    if (realtimeNow()) {
        guardRealtime(self);
        return currentPriority() + " (rtkit)";
    }
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && nice > fallbackNice) setpriority(PRIO_PROCESS, tid, fallbackNice);
    return currentPriority() + " (real time refused: " + std::strerror(refused) + ")";
}

} // namespace zax

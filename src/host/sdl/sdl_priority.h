#pragma once
// Real-time scheduling for the threads whose lateness shows: the audio
// callback (an underrun is heard), the game's own thread, which paces the
// refresh (a late wake-up is a missed period), and the thread that sends its
// pictures to the display (below the game's, which it must never hold up). Each asks for itself,
// first of the kernel directly (allowed to root, or within RLIMIT_RTPRIO), then through SDL, which
// goes to rtkit over D-Bus where it runs, and at last for a higher nice level; whatever is refused
// leaves the thread as it was.
#include <string>

namespace zax {

constexpr int audioThreadPriority = 12;
constexpr int gameThreadPriority = 8;
constexpr int sendingThreadPriority = 6;

// SDL's hints that let its own priority calls ask for real time; before
// SDL starts its audio thread.
void allowRealtimeThreads();

// Raises the calling thread as far as it is allowed; says what it has now
// ("SCHED_FIFO 12", "nice -10", "normal"), and how.
std::string raiseThisThread(int realtimePriority);

// Whether the raised threads were put back to normal scheduling because
// one ran past the system's real-time CPU limit.
bool realtimeWasDropped();

} // namespace zax

// How soon the game gives up without a display: started with no X or Wayland
// display and no SDL_VIDEODRIVER, it says so and exits with status 2. Target:
// well under a second, so that `make run` on a server answers at once.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int runWithoutDisplay() {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::execl(ZAX_GAME_EXE, ZAX_GAME_EXE, "--dir", ZAX_GAME_DIR, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void BM_ExitWithoutDisplay(benchmark::State& state) {
    for (auto _ : state)
        if (runWithoutDisplay() != 2) state.SkipWithError("the game did not exit with status 2");
}
BENCHMARK(BM_ExitWithoutDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#pragma once
// Test play: the game itself, run as a child process on the level being
// edited (written to a file of its own in `playDir`, the directory the game
// reads first) with its direct-start option; the editor waits for it
// without blocking its window.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "model.h"

namespace zax::edit {

struct TestPlay {
    pid_t pid = -1;
    std::filesystem::path levelFile;
};

// players: 1 against the computer, 2 for two players.
// gameDir: the game's --dir, or empty.
bool startTestPlay(TestPlay& play, const std::filesystem::path& gameExe,
                   const std::filesystem::path& gameDir, const std::filesystem::path& playDir,
                   const Level& level, int players, std::string& error);
// The game's exit status once it has ended (its level file is removed then).
std::optional<int> pollTestPlay(TestPlay& play);
bool testPlayRunning(const TestPlay& play);

} // namespace zax::edit

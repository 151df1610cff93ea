#pragma once
// What every fuzz target shares: a game directory of its own, a host whose
// clock is virtual and whose waits always end, and a guarded call that takes
// the program's exits (the fatal screen) as ordinary outcomes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace fuzz {

// A fresh directory for this process, set as the game directory; with
// `seedGame`, a copy of the built game directory (ZAX_FUZZ_GAME_DIR or the
// path compiled in).
const std::filesystem::path& gameDir(bool seedGame = false);
void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// The engine reset, the fuzz host in place, the error screen armed and the
// screen in graphics mode.
void freshGame();

// Runs `body`; false when the program ended inside it.
bool guarded(const std::function<void()>& body);

} // namespace fuzz

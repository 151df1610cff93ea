#include "core/engine_state.h"

#include <tuple>

#include "core/ball.h"
#include "front/error_screen.h"

namespace zax {

namespace {

// The records and their copies, in the same order: one list to keep.
auto liveRecords() {
    return std::tie(game, settings, program, campaign, screen, keyQueue, randomGenerator, sprites,
                    levelGrid, savedPalette, workPalette, glow, delayTimer, soundBank, soundPorts,
                    fileFound, hitSound, rallyMend);
}

// The binding names every member: a record added to EngineState and not
// here does not compile.
template <typename State> auto copiesIn(State& state) {
    auto& [game, settings, program, campaign, screen, keyQueue, randomGenerator, sprites, levelGrid,
           savedPalette, workPalette, glow, delayTimer, soundBank, soundPorts, fileFound, hitSound,
           rallyMend] = state;
    return std::tie(game, settings, program, campaign, screen, keyQueue, randomGenerator, sprites,
                    levelGrid, savedPalette, workPalette, glow, delayTimer, soundBank, soundPorts,
                    fileFound, hitSound, rallyMend);
}

} // namespace

EngineState saveEngineState() {
    EngineState state;
    copiesIn(state) = liveRecords();
    return state;
}

void restoreEngineState(const EngineState& state) {
    liveRecords() = copiesIn(state);
}

} // namespace zax

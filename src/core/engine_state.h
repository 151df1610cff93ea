#pragma once
// Every record the engine changes as it runs, in one place: a copy is the
// whole state of a game, to put back after a look ahead (the level check and
// rating) and to start a game afresh. What runs the engine sets the rest (the
// host, where the files are, the error handler) and keeps it.
#include <vector>

#include "base/game_state.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "play/level.h"
#include "play/rally_mend.h"
#include "sound/sound.h"
#include "video/delay.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/screen.h"

namespace zax {

struct EngineState {
    GameState game;
    Settings settings;
    ProgramStage program;
    Campaign campaign;
    Screen screen;
    KeyQueue keyQueue;
    RandomGenerator randomGenerator;
    SpriteStore sprites;
    LevelGrid levelGrid;
    PaletteTable savedPalette{};
    PaletteTable workPalette{};
    GlowLevels glow;
    DelayTimer delayTimer;
    std::vector<SoundRecord> soundBank;
    SoundPorts soundPorts;
    bool fileFound = false;
    int hitSound = 0;
    RallyMend rallyMend;
};

EngineState saveEngineState();
void restoreEngineState(const EngineState& state);

} // namespace zax

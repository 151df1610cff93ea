#include "front/settings.h"

#include "core/files.h"
#include "core/game_state.h"

namespace zax {

void readSettings() {
    TextFile file;
    openForReading(file, "SETTINGS.CFG");
    game.frameDelay = readReal(file);
    game.soundOn = readInteger(file);
    closeFile(file);
}

} // namespace zax

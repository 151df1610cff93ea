#include "front/settings.h"

#include "base/files.h"
#include "base/game_state.h"

namespace zax {

void readSettings() {
    TextFile file;
    openForReading(file, "SETTINGS.CFG");
    game.frameDelay = readReal(file);
    game.soundOn = readInteger(file);
    closeFile(file);
}

} // namespace zax

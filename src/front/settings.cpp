/*
 * Reads the frame delay and then the sound setting from the settings file, in that order, limiting
 * the delay before the game sees it.
 */
#include "front/settings.h"

#include <cmath>

#include "base/files.h"
#include "base/game_state.h"

namespace zax {

float frameDelayInRange(float delay) {
    if (std::isnan(delay)) return 0;
    return delay > frameDelayLimit ? frameDelayLimit : delay;
}

void readSettings() {
    TextFile file;
    openForReading(file, "SETTINGS.CFG");
    settings.frameDelay = frameDelayInRange(readReal(file));
    settings.soundOn = readInteger(file);
    closeFile(file);
}

} // namespace zax

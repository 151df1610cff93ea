// SETTINGS.CFG: the frame delay and the sound switch, then one frame's wait.
#include "front/settings.h"
#include "base/game_state.h"
#include "support.h"
#include "video/delay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::gameDir();
    fuzz::freshGame();
    fuzz::writeFile("SETTINGS.CFG", data, size);
    zax::program.startupStage = zax::StartupStage::readingSettings;
    if (fuzz::guarded([] { zax::readSettings(); }) && zax::settings.frameDelay > 0)
        fuzz::guarded([] { zax::delayUnits(zax::settings.frameDelay); });
    return 0;
}

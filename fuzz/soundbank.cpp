// ZAXBALL.SND: the bank read, then every effect played on the chip.
#include "base/game_state.h"
#include "sound/sound.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::gameDir();
    fuzz::freshGame();
    fuzz::writeFile("ZAXBALL.SND", data, size);
    zax::settings.soundOn = 1;
    zax::createSoundBank();
    if (!fuzz::guarded([] { zax::loadSoundBank(); })) return 0;
    for (int n = 0; n <= 7; ++n)
        fuzz::guarded([n] { zax::playSound(n); });
    return 0;
}

// Level files: read into the grid and the arena drawn from it.
#include "play/level.h"
#include "base/game_state.h"
#include "support.h"
#include "video/images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::gameDir(true); // the arena needs the game's sprites
    fuzz::freshGame();
    static const zax::SpriteStore loaded = [] {
        fuzz::guarded([] { zax::loadSprites(); });
        return zax::sprites;
    }();
    zax::sprites = loaded;
    fuzz::writeFile("fuzzed.zxb", data, size);
    zax::game.levelName = "fuzzed";
    if (fuzz::guarded([] { zax::loadLevel(); })) fuzz::guarded([] { zax::drawArena(); });
    return 0;
}

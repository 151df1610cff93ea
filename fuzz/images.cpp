// Sprite and picture files: the first byte picks the slot (or the screen),
// the rest is the file; a loaded sprite is then drawn.
#include "video/images.h"
#include "support.h"
#include "video/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::gameDir();
    fuzz::freshGame();
    auto files = zax::spriteFiles();
    std::size_t pick = data[0] % (files.size() + 1);
    fuzz::writeFile("FUZZED.BSG", data + 1, size - 1);
    if (pick == files.size()) {
        fuzz::guarded([] { zax::showPicture("FUZZED.BSG"); });
        return 0;
    }
    zax::Sprite* slot = files[pick].slot;
    if (fuzz::guarded([slot] { zax::loadImageFile("FUZZED.BSG", slot); }))
        fuzz::guarded([slot] { zax::putSprite(100, 50, *slot); });
    return 0;
}

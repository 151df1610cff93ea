#include "support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/host.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "core/flow.h"
#include "front/error_screen.h"
#include "sound/sound.h"
#include "video/delay.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/screen.h"

namespace fuzz {

namespace {

// Time passes only in waits; every empty key read finds a key a moment
// later, so that message boxes and the fatal screen move on. A run that
// still waits after a virtual hour is ended.
struct FuzzHost final : zax::Host {
    double t = 0;
    double now() override { return t; }
    void sleepUntil(double until) override {
        t = std::max(t, until);
        limit();
    }
    void idle() override {
        t += 0.001;
        limit();
        zax::pushKey({' ', 57});
    }
    void present() override {}
    void portWrite(std::uint16_t, std::uint8_t) override {}
    void limit() const {
        if (t > 3600) throw zax::ProgramExit{3};
    }
};

FuzzHost fuzzHost;

// The scratch folder's parent: ZAX_FUZZ_SCRATCH, else memory (/dev/shm)
// where there is one, since the file targets write a file on every run,
// else the temporary directory.
std::filesystem::path scratchRoot() {
    if (const char* given = std::getenv("ZAX_FUZZ_SCRATCH"); given && *given) return given;
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

} // namespace

const std::filesystem::path& gameDir(bool seedGame) {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::filesystem::path* dir = [seedGame] {
        std::cerr.setstate(std::ios::badbit); // the game's own stderr lines
        auto* d = new std::filesystem::path(scratchRoot() /
                                            ("zaxball-fuzz-" + std::to_string(::getpid())));
        std::filesystem::remove_all(*d);
        std::filesystem::create_directories(*d);
        if (seedGame) {
            const char* from = std::getenv("ZAX_FUZZ_GAME_DIR");
            std::filesystem::copy(from ? from : ZAX_FUZZ_GAME_DIR, *d,
                                  std::filesystem::copy_options::recursive);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return d;
    }();
    zax::setGameDirectory(*dir);
    return *dir;
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(gameDir() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void freshGame() {
    zax::resetGame();
    fuzzHost.t = 0;
    zax::setHost(&fuzzHost);
    zax::armErrorHandler(zax::handleError);
    zax::program.startupStage = zax::StartupStage::started;
    zax::delayTimer.delayUnit = 7273;
    zax::soundPorts.sbBase = 0x220;
    zax::setGraphicsMode();
    zax::createSpriteStore();
    zax::setGlowStartValues();
    zax::setMatchStartValues();
    zax::seedRandom(1);
}

bool guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const zax::ProgramExit&) {
        return false;
    }
    return true;
}

} // namespace fuzz

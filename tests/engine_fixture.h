#pragma once
// In-process engine tests: a fresh game in graphics mode with plain sprites,
// on a test host whose clock is virtual and whose waits can end by a key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/host.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "core/flow.h"
#include "fixture.h"
#include "play/level.h"
#include "sound/sound.h"
#include "video/delay.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/screen.h"

namespace fixture {

// Tables of cases name directions and commands as the state report shows them.
inline zax::BallDir dirNamed(std::string_view name) {
    for (auto d : {zax::BallDir::northEast, zax::BallDir::southEast, zax::BallDir::southWest,
                   zax::BallDir::northWest, zax::BallDir::none})
        if (name == zax::ballDirName(d)) return d;
    ADD_FAILURE() << "no direction " << name;
    return zax::BallDir::none;
}
inline std::string cmdLetter(zax::PaddleCmd c) {
    char letter = zax::paddleCmdLetter(c);
    return letter ? std::string(1, letter) : std::string();
}
inline zax::PaddleCmd cmdNamed(std::string_view letter) {
    for (auto c :
         {zax::PaddleCmd::none, zax::PaddleCmd::left, zax::PaddleCmd::right, zax::PaddleCmd::stop})
        if (letter == cmdLetter(c)) return c;
    ADD_FAILURE() << "no command " << letter;
    return zax::PaddleCmd::none;
}

struct TestHost final : zax::Host {
    double t = 0;
    bool keyWhenIdle = false; // a key arrives whenever the game polls an empty queue
    long idles = 0;
    std::vector<double> presents;
    double now() override { return t; }
    void sleepUntil(double until) override { t = std::max(t, until); }
    void idle() override {
        t += 0.001;
        if (++idles > 5'000'000) throw std::runtime_error("the game waited for ever");
        if (keyWhenIdle) zax::pushKey({' ', 57});
    }
    void present() override { presents.push_back(t); }
    void portWrite(std::uint16_t, std::uint8_t) override {}
};

class EngineTest : public ::testing::Test {
  protected:
    TestHost host;
    void SetUp() override {
        zax::resetGame();
        zax::setHost(&host);
        zax::program.startupStage = zax::StartupStage::started;
        zax::delayTimer.delayUnit = 7273;
        zax::soundPorts.sbBase = 0x220;
        zax::setGraphicsMode();
        zax::setGlowStartValues();
        zax::setMatchStartValues();
        zax::seedRandom(1);
        for (int n = 1; n <= 13; ++n)
            zax::sprites.blockSprites[n] = solid(20, 20, 7);
        for (int i = 0; i < 3; ++i) {
            int w = 20 + 10 * i;
            zax::sprites.paddle1Sprites[i] = solid(w, 10, 9);
            zax::sprites.paddle2Sprites[i] = solid(w, 10, 12);
            zax::sprites.eraser[i] = solid(w, 10, 0);
        }
        zax::sprites.ballSprite = solid(9, 9, 15);
    }
    void TearDown() override { zax::setHost(nullptr); }
    static zax::Sprite solid(int w, int h, int colour) {
        return zax::makeSprite(w, h,
                               std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, colour));
    }
    // Runs f, expecting it to end the program; returns the exit status.
    template <typename F> int exitStatusOf(F f) {
        host.keyWhenIdle = true;
        try {
            f();
        } catch (const zax::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
};

// The same with an empty sprite store and the game's files in a directory of
// the test's own, for tests that load image files.
class ImageFileTest : public EngineTest {
  protected:
    TempDir dir;
    void SetUp() override {
        EngineTest::SetUp();
        zax::createSpriteStore();
        zax::setGameDirectory(dir.path);
    }
    void TearDown() override {
        zax::setGameDirectory(".");
        EngineTest::TearDown();
    }
};

} // namespace fixture

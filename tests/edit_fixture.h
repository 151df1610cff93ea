#pragma once
// The editor's tests: the engine with the fixture's sprites loaded, as the
// editor has it, and put back afterwards.
#include <gtest/gtest.h>

#include "base/host.h"
#include "core/flow.h"
#include "fixture.h"
#include "levellib/arena.h"

namespace editfix {

class Engine : public ::testing::Test {
  protected:
    fixture::TempDir game;
    void SetUp() override {
        fixture::writeGameFiles(game);
        zax::resetGame();
        zax::leveltool::loadGameSprites(game.path);
    }
    void TearDown() override {
        zax::setHost(nullptr);
        zax::resetGame();
    }
};

} // namespace editfix

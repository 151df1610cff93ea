#pragma once
// What the tests of real windows on a virtual X display share: the tools
// they need, a photograph read back, and a shell function that waits for
// the display to stand still.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace window {

bool haveTool(const std::string& name);

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// A binary PPM as ImageMagick writes it; empty when it is anything else.
Picture readPpm(const std::string& path);

// A shell function: `still FILE` photographs the display once it stands
// still (a fade is over) and is not black.
extern const char* const stillFunction;

// Skips when the X tools are missing; a game directory and a work directory.
class Test : public ::testing::Test {
  protected:
    fixture::TempDir game, work;
    void SetUp() override;
    std::string file(const std::string& name) const { return (work.path / name).string(); }
};

} // namespace window

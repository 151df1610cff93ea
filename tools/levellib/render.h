#pragma once
// Pictures of levels as the game shows them at a serve.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/render.h"

namespace zax::leveltool {

// The arena already on the screen with both paddles at their serve places
// and the ball on its serve square, the glowing colours at the middle of
// their cycle; the screen's palette is left as it was.
RgbImage servePicture();
// The screen of the level now in the level grid: the arena, both paddles at
// their serve places and the ball on its serve square, with the glowing
// colours at the middle of their cycle.
RgbImage levelPicture(int levelNumber);

// The cycles of the check's traps drawn over a level's picture (the ball's
// centre, one turn each): endless rallies in red, other traps in yellow.
void drawTraps(RgbImage& picture, const std::vector<std::vector<std::pair<int, int>>>& endless,
               const std::vector<std::vector<std::pair<int, int>>>& others);

struct SheetEntry {
    std::string name;
    RgbImage picture;
};
// The pictures in rows of `columns`, each at half size (or full size) with its
// name under it.
RgbImage levelSheet(const std::vector<SheetEntry>& entries, int columns, bool fullSize);

} // namespace zax::leveltool

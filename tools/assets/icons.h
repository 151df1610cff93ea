#pragma once
// The desktop icon: a ball over a row of blocks and a paddle, drawn with the
// game's own sprites and colours, in the usual icon sizes.
#include <filesystem>
#include <vector>

namespace zax::art {

inline const std::vector<int> iconSizes = {16, 32, 48, 64, 128, 256};

// Writes zaxball-N.png for each size into `out`. The sprite store must hold
// the game's sprites.
void writeIcons(const std::filesystem::path& out);

} // namespace zax::art

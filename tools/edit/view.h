#pragma once
// The editor's picture: the arena exactly as the game draws it at a serve
// (its own drawing code and sprites on the machine's frame buffer), with the
// cell under the mouse, the trap paths and any prompt drawn over it, above a
// panel of the fourteen block types and three lines of status.
#include <optional>
#include <string>

#include "host/render.h"
#include "live_check.h"
#include "model.h"

namespace zax::edit {

constexpr int canvasWidth = 320, canvasHeight = 260, panelTop = 200;
constexpr int swatchLeft = 6, swatchTop = 203, swatchStep = 22, swatchSize = 20;
constexpr int statusRows[3] = {228, 239, 250};
// Trap paths are drawn in this colour, which no sprite of the arena uses.
constexpr std::uint8_t trapColour[3] = {255, 0, 255};

enum class Prompt { none, unsaved, restore, help, playing };

struct View {
    std::string name; // the level's name, for the status line
    int levelNumber = 1;
    int hoverColumn = -1, hoverRow = -1; // a grid cell under the mouse
    int hoverSwatch = -1;
    bool checking = false;
    std::optional<CheckSummary> check;
    std::optional<RatingSummary> rating;
    std::string message; // the answer to the last action, for a while
    bool warning = false;
    Prompt prompt = Prompt::none;
};

// The grid cell at a canvas point, or false.
bool cellAt(int x, int y, int& column, int& row);
// The block type of the palette swatch at a canvas point, or -1.
int swatchAt(int x, int y);

// Status line texts, each at most 39 characters.
std::string typeLine(const Editor& e, const View& v);
std::string checkLine(const View& v);
std::string fileLine(const Editor& e, const View& v);

RgbImage drawEditor(const Editor& e, const View& v);

} // namespace zax::edit

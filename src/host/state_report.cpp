/*
 * Writes the state of the game and its emulated machine as text, one `name value` pair to a line,
 * followed by the text rows of the screen. stateReport() gathers the values from the program's
 * global state objects and takes only the time from its caller. The frame buffer and the palette
 * go in as fnv1a64() hashes, so that two reports can be compared without listing every byte.
 */
#include "host/state_report.h"

#include <cstdio>
#include <sstream>

#include "base/game_state.h"
#include "front/error_screen.h"
#include "sound/sound.h"
#include "video/delay.h"
#include "video/palette.h"
#include "video/retrace.h"
#include "video/screen.h"

namespace zax {

// FNV-1a: each byte is mixed in before the multiplication, which wraps at 64 bits. Empty input
// returns the starting value.
std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string stateReport(double time) {
    std::ostringstream out;
    // Both helpers write through here, so the names and the single space after them stay uniform;
    // flag() spells out true and false where the stream would print 1 and 0.
    auto line = [&](const char* name, const auto& value) { out << name << ' ' << value << '\n'; };
    auto flag = [&](const char* name, bool value) { line(name, value ? "true" : "false"); };
    line("levelName", game.levelName);
    auto command = [&](const char* name, PaddleCmd c) {
        char letter = paddleCmdLetter(c);
        // A command without a letter gives an empty value; the zero character itself would end up
        // in the text otherwise.
        line(name, letter ? std::string(1, letter) : std::string());
    };
    line("ballDir", ballDirName(game.ballDir));
    command("paddle1Cmd", game.paddle1Cmd);
    command("paddle2Cmd", game.paddle2Cmd);
    line("paddle1X", game.paddle1X);
    line("paddle2X", game.paddle2X);
    line("ballX", game.ballX);
    line("ballY", game.ballY);
    flag("ballBounced", game.ballBounced);
    line("gameMode", static_cast<int>(program.gameMode));
    line("points1", game.points1);
    line("points2", game.points2);
    line("glowRed", glow.glowRed);
    line("glowGreen", glow.glowGreen);
    line("glowBlue", glow.glowBlue);
    line("wins1", campaign.wins1);
    line("wins2", campaign.wins2);
    line("paddle1Speed", game.paddle1Speed);
    line("paddle2SpeedLevel", game.paddle2SpeedLevel);
    line("paddle1Size", game.paddle1Size);
    line("paddle2Size", game.paddle2Size);
    line("paddle2Speed", game.paddle2Speed);
    line("level", campaign.level);
    flag("effectBlockHit", game.effectBlockHit);
    line("wallStyle", game.wallStyle);
    line("startupStage", static_cast<int>(program.startupStage));
    line("soundOn", settings.soundOn);
    line("frameDelay", settings.frameDelay);
    line("sbBase", soundPorts.sbBase);
    line("delayUnit", delayTimer.delayUnit);
    flag("quitGame", game.quitGame);
    flag("roundOver", game.roundOver);
    flag("gameOver", game.gameOver);
    flag("fileFound", fileFound);
    line("mode", screen.mode == ScreenMode::graphics ? "graphics" : "text");
    line("cursorRow", screen.cursorRow);
    line("cursorColumn", screen.cursorColumn);
    line("textColour", screen.textColour);
    line("frame", refreshIndex(time));
    char buf[32];
    // Six fixed decimals: the stream's default of six significant digits would turn 1234.567891
    // into 1234.57.
    std::snprintf(buf, sizeof buf, "%.6f", time);
    line("time", buf);
    // Padded with zeros to 16 digits, so that every hash has the same width.
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(
                      fnv1a64(screen.frameBuffer.data(), screen.frameBuffer.size())));
    line("fbHash", buf);
    // Hashing the palette as raw bytes relies on its 256 entries being three bytes each with no
    // padding.
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(fnv1a64(
                      reinterpret_cast<const std::uint8_t*>(screen.palette.data()), 256 * 3)));
    line("paletteHash", buf);
    auto rows = screenTextRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Rows count from 1, as in `row 01 |`, and the closing bar makes trailing spaces visible.
        std::snprintf(buf, sizeof buf, "row %02zu |", r + 1);
        out << buf << rows[r] << "|\n";
    }
    return out.str();
}

} // namespace zax

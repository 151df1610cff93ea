#include "host/state_report.h"

#include <cstdio>
#include <sstream>

#include "base/game_state.h"
#include "front/error_screen.h"
#include "video/retrace.h"
#include "video/screen.h"

namespace zax {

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
    auto line = [&](const char* name, const auto& value) { out << name << ' ' << value << '\n'; };
    auto flag = [&](const char* name, bool value) { line(name, value ? "true" : "false"); };
    const GameState& g = game;
    line("levelName", g.levelName);
    auto command = [&](const char* name, PaddleCmd c) {
        char letter = paddleCmdLetter(c);
        line(name, letter ? std::string(1, letter) : std::string());
    };
    line("ballDir", ballDirName(g.ballDir));
    command("paddle1Cmd", g.paddle1Cmd);
    command("paddle2Cmd", g.paddle2Cmd);
    line("paddle1X", g.paddle1X);
    line("paddle2X", g.paddle2X);
    line("ballX", g.ballX);
    line("ballY", g.ballY);
    flag("ballBounced", g.ballBounced);
    line("gameMode", static_cast<int>(g.gameMode));
    line("points1", g.points1);
    line("points2", g.points2);
    line("glowRed", g.glowRed);
    line("glowGreen", g.glowGreen);
    line("glowBlue", g.glowBlue);
    line("wins1", g.wins1);
    line("wins2", g.wins2);
    line("paddle1Speed", g.paddle1Speed);
    line("paddle2SpeedLevel", g.paddle2SpeedLevel);
    line("paddle1Size", g.paddle1Size);
    line("paddle2Size", g.paddle2Size);
    line("paddle2Speed", g.paddle2Speed);
    line("level", g.level);
    flag("effectBlockHit", g.effectBlockHit);
    line("wallStyle", g.wallStyle);
    line("startupStage", static_cast<int>(g.startupStage));
    line("soundOn", g.soundOn);
    line("frameDelay", g.frameDelay);
    line("sbBase", g.sbBase);
    line("delayUnit", g.delayUnit);
    flag("quitGame", g.quitGame);
    flag("roundOver", g.roundOver);
    flag("gameOver", g.gameOver);
    flag("fileFound", fileFound);
    line("mode", screen.mode == ScreenMode::graphics ? "graphics" : "text");
    line("cursorRow", screen.cursorRow);
    line("cursorColumn", screen.cursorColumn);
    line("textColour", screen.textColour);
    line("frame", refreshIndex(time));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", time);
    line("time", buf);
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(
                      fnv1a64(screen.frameBuffer.data(), screen.frameBuffer.size())));
    line("fbHash", buf);
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(fnv1a64(
                      reinterpret_cast<const std::uint8_t*>(screen.palette.data()), 256 * 3)));
    line("paletteHash", buf);
    auto rows = screenTextRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::snprintf(buf, sizeof buf, "row %02zu |", r + 1);
        out << buf << rows[r] << "|\n";
    }
    return out.str();
}

} // namespace zax

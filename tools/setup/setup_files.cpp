/*
 * Turns the settings and the typed answers into values and back. The parsers return an empty
 * optional for text they do not take and leave the message to the caller. Reading and updating
 * share parseGameSettings, and both ways of writing share gameSettingsText, which puts the delay
 * before the sound flag, the order the parser expects.
 */
#include "setup_files.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/files.h"

namespace zax::setup {

// Built once, at the first call. The order shows: the dialogue numbers the speeds from 1 by their
// place here.
const std::vector<Speed>& speeds() {
    static const std::vector<Speed> list = {
        {"normal", 0.001f, "one frame a refresh, 70 a second (as shipped)"},
        {"slow", 0.02f, "one frame every second refresh, 35 a second"},
        {"slower", 0.03f, "one frame every third refresh, about 23 a second"},
        {"nowait", 0.0f, "no wait after a frame: 70 a second on any modern machine"},
    };
    return list;
}

std::optional<float> parseSpeed(const std::string& text) {
    for (const Speed& s : speeds())
        if (text == s.name) return s.frameDelay;
    float v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the whole text: 0.5x stops before the end and is refused.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
    // Written as a negation so that NaN, which from_chars can read, fails too.
    if (!(v >= 0 && v <= maxFrameDelay)) return std::nullopt;
    return v;
}

std::string speedName(float frameDelay) {
    // Exact comparison is enough: 0.02 typed as a number parses to the same float as the list's
    // 0.02f.
    for (const Speed& s : speeds())
        if (s.frameDelay == frameDelay) return s.name;
    return "";
}

std::string formatDelay(float frameDelay) {
    char text[32];
    // Gives the shortest text that reads back as the same float, so 0.02f becomes 0.02. No
    // terminating zero is written; the end pointer sets the length.
    auto [p, ec] = std::to_chars(text, text + sizeof text, frameDelay);
    return ec == std::errc() ? std::string(text, p) : "0";
}

// Read by the game's own rules for SETTINGS.CFG.
std::optional<GameSettings> parseGameSettings(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    // The added line end closes a last field that has none after it. Empty fields are dropped, so
    // "0.02, 1" gives two.
    for (char c : text + "\n") {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
            if (fields.size() == 2) break; // nothing after the second number is read
        } else {
            field += c;
        }
    }
    if (fields.size() < 2) return std::nullopt;
    GameSettings s;
    s.frameDelay = parseReal(fields[0]);
    s.soundOn = parseInteger(fields[1]) != 0;
    return s;
}

std::optional<GameSettings> readGameSettings(const std::filesystem::path& file,
                                             std::string* problem) {
    std::string error;
    bool missing = false;
    auto text = readRegularFile(file, largestGameFile(settingsFileName), error, &missing);
    if (!text) {
        // A missing file is normal and leaves `problem` as it was, as does a readable file with
        // fewer than two fields.
        if (problem && !missing) *problem = error;
        return std::nullopt;
    }
    return parseGameSettings(*text);
}

std::string gameSettingsText(const GameSettings& settings) {
    return formatDelay(settings.frameDelay) + "\r\n" + (settings.soundOn ? "1" : "0") + "\r\n";
}

bool writeGameSettings(const std::filesystem::path& file, const GameSettings& settings,
                       std::string& error) {
    return replaceWholeFile(file, gameSettingsText(settings), error);
}

bool updateGameSettings(const std::filesystem::path& file, const GameSettings& base,
                        const std::function<void(GameSettings&)>& change, std::string& error) {
    return updateWholeFile(
        file, largestGameFile(settingsFileName),
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            std::optional<GameSettings> now;
            if (current) now = parseGameSettings(*current);
            // A missing file and one with too few fields both start from `base`.
            GameSettings settings = now ? *now : base;
            change(settings);
            return gameSettingsText(settings);
        },
        error);
}

std::optional<bool> parseSwitch(const std::string& text) {
    if (text == "on" || text == "yes" || text == "y") return true;
    if (text == "off" || text == "no" || text == "n") return false;
    return std::nullopt;
}

std::optional<int> parseScale(const std::string& text) {
    if (text == "auto") return 0;
    int n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // 0 stands for auto in the result but is refused as typed text, like 17 or 2x.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty() || n < 1 || n > 16)
        return std::nullopt;
    return n;
}

} // namespace zax::setup

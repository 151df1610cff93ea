#include "host/window_prefs.h"

#include <charconv>
#include <sstream>
#include <system_error>

#include "base/files.h"

namespace zax {

namespace {

bool parseFlag(const std::string& text, bool& out) {
    if (text == "yes" || text == "on" || text == "1") return out = true, true;
    if (text == "no" || text == "off" || text == "0") return out = false, true;
    return false;
}

} // namespace

WindowPrefs parseWindowPrefs(const std::string& text) {
    WindowPrefs prefs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        if (!(fields >> key >> value)) continue;
        if (key == "scale") {
            int n = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec == std::errc() && p == value.data() + value.size() && n >= 0 && n <= 16)
                prefs.scale = n;
        } else if (key == "fullscreen") {
            parseFlag(value, prefs.fullscreen);
        } else if (key == "aspect") {
            parseFlag(value, prefs.aspect);
        }
    }
    return prefs;
}

WindowPrefs readWindowPrefs(const std::filesystem::path& file, std::string* problem) {
    std::string error;
    bool missing = false;
    auto text = readRegularFile(file, windowPrefsLargest, error, &missing);
    if (!text) {
        if (problem && !missing) *problem = error;
        return WindowPrefs{};
    }
    return parseWindowPrefs(*text);
}

std::string windowPrefsText(const WindowPrefs& prefs) {
    std::ostringstream out;
    out << "# Zaxball's window (zaxball-setup writes it; so does the game when\n"
           "# Alt+Enter switches fullscreen or the window is resized)\n"
        << "scale " << prefs.scale << "          # 0: the largest that fits\n"
        << "fullscreen " << (prefs.fullscreen ? "yes" : "no") << "\n"
        << "aspect " << (prefs.aspect ? "yes" : "no") << "       # no: square pixels\n";
    return out.str();
}

bool writeWindowPrefs(const std::filesystem::path& file, const WindowPrefs& prefs,
                      std::string& error) {
    return replaceWholeFile(file, windowPrefsText(prefs), error);
}

bool updateWindowPrefs(const std::filesystem::path& file,
                       const std::function<void(WindowPrefs&)>& change, std::string& error) {
    return updateWholeFile(
        file, windowPrefsLargest,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            WindowPrefs prefs = current ? parseWindowPrefs(*current) : WindowPrefs{};
            change(prefs);
            return windowPrefsText(prefs);
        },
        error);
}

} // namespace zax

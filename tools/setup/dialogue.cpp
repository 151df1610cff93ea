/*
 * Puts five questions in a fixed order and stores an accepted answer straight into the caller's
 * structs. The loop in ask prints the prompt, reads a line and hands the trimmed answer, or the
 * current value for an empty one, to a small function that parses and stores it. When the input
 * ends, askSettings returns false at once with the earlier answers already stored, so a caller
 * that gets false must drop both structs.
 */
#include "dialogue.h"

#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace zax::setup {

namespace {

// The carriage return counts as blank because getline leaves it on a line ending in CR LF.
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Asks until `accept` takes the answer; an empty answer takes `current`.
bool ask(std::istream& in, std::ostream& out, const std::string& question,
         const std::string& current, const std::function<bool(const std::string&)>& accept) {
    for (;;) {
        out << question << " [" << current << "]: " << std::flush;
        std::string line;
        if (!std::getline(in, line)) {
            out << "\n";
            return false;
        }
        std::string answer = trimmed(line);
        // The current value goes through the same parser as a typed answer, so it has to be text
        // which that parser takes.
        if (accept(answer.empty() ? current : answer)) return true;
        out << "  '" << answer << "' is not one of the choices.\n";
    }
}

std::string onOff(bool v) {
    return v ? "on" : "off";
}

} // namespace

bool askSettings(std::istream& in, std::ostream& out, GameSettings& s, WindowPrefs& w) {
    if (!ask(in, out, "Sound effects (on, off)", onOff(s.soundOn), [&](const std::string& a) {
            auto v = parseSwitch(a);
            if (v) s.soundOn = *v;
            return v.has_value();
        }))
        return false;

    out << "Game speed:\n";
    const auto& list = speeds();
    std::string current = formatDelay(s.frameDelay);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The padding is an unsigned difference, so a speed's name may have at most 8 characters.
        out << "  " << i + 1 << "  " << list[i].name
            << std::string(8 - std::string(list[i].name).size(), ' ') << "frame delay "
            << formatDelay(list[i].frameDelay) << ": " << list[i].effect << "\n";
        // A listed delay is offered by its number, 0.02 as 2; another, such as 0.05, stays as
        // formatDelay wrote it.
        if (list[i].frameDelay == s.frameDelay) current = std::to_string(i + 1);
    }
    if (!ask(in, out,
             "Choose 1-" + std::to_string(list.size()) + ", a name, or a frame delay from 0 to 1",
             current, [&](const std::string& a) {
                 // A single digit within the list is a choice before it is a delay: 1 picks normal
                 // (0.001), while 1.0 reaches parseSpeed and means a delay of 1.
                 if (a.size() == 1 && a[0] >= '1' && a[0] < '1' + static_cast<int>(list.size())) {
                     s.frameDelay = list[a[0] - '1'].frameDelay;
                     return true;
                 }
                 auto v = parseSpeed(a);
                 if (v) s.frameDelay = *v;
                 return v.has_value();
             }))
        return false;

    if (!ask(in, out, "Window scale (1-16, or auto: the largest that fits)",
             w.scale ? std::to_string(w.scale) : "auto", [&](const std::string& a) {
                 auto v = parseScale(a);
                 if (v) w.scale = *v;
                 return v.has_value();
             }))
        return false;
    if (!ask(in, out, "Start in fullscreen (on, off)", onOff(w.fullscreen),
             [&](const std::string& a) {
                 auto v = parseSwitch(a);
                 if (v) w.fullscreen = *v;
                 return v.has_value();
             }))
        return false;
    return ask(in, out, "Aspect correction, the 4:3 picture of the PC (on, off)", onOff(w.aspect),
               [&](const std::string& a) {
                   auto v = parseSwitch(a);
                   if (v) w.aspect = *v;
                   return v.has_value();
               });
}

} // namespace zax::setup

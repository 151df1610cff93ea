/*
 * Looks up a key by name and gives the character code and scan code that stand for it, or nothing
 * when the name is unknown.
 */
#include "host/keys.h"
#include "base/key_codes.h"

#include <map>

namespace zax {

std::optional<KeyPress> keyByName(const std::string& name) {
    // Characters 33 to 126 stand for themselves with scan code 0, so A gives 65 and a gives 97. A
    // single blank falls outside the range and has to be written as space.
    if (name.size() == 1 && name[0] > 32 && name[0] < 127)
        return KeyPress{static_cast<std::uint8_t>(name[0]), 0};
    static const std::map<std::string, KeyPress> named = [] {
        std::map<std::string, KeyPress> m = {{"esc", {27, scanCode::esc}},
                                             {"enter", {13, scanCode::enter}},
                                             {"backspace", {8, scanCode::backspace}},
                                             {"tab", {9, scanCode::tab}},
                                             {"space", {32, scanCode::space}},
                                             {"left", {0, scanCode::left}},
                                             {"right", {0, scanCode::right}},
                                             {"up", {0, scanCode::up}},
                                             {"down", {0, scanCode::down}},
                                             {"home", {0, scanCode::home}},
                                             {"end", {0, scanCode::end}},
                                             {"pgup", {0, scanCode::pageUp}},
                                             {"pgdn", {0, scanCode::pageDown}},
                                             {"ins", {0, scanCode::insert}},
                                             {"del", {0, scanCode::del}},
                                             {"f11", {0, scanCode::f11}},
                                             {"f12", {0, scanCode::f12}}};
        // The first ten function keys are numbered in a row, so f3 gets the scan code of f1 plus
        // 2; f11 and f12 have constants of their own in the table above.
        for (int i = 1; i <= 10; ++i)
            m["f" + std::to_string(i)] = {0, static_cast<std::uint8_t>(scanCode::f1 + i - 1)};
        return m;
    }();
    auto it = named.find(name);
    if (it == named.end()) return std::nullopt;
    return it->second;
}

} // namespace zax

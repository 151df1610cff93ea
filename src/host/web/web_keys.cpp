/*
 * Turns the browser's key names and polled pad states into PC key presses. A key-down is first
 * checked for being a host action, which types nothing, and then looked up by name or taken as a
 * single character. Pads have no events, so each update compares the connected pads with what the
 * two player slots remember and types only the differences.
 */
#include "host/web/web_keys.h"

#include <map>

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

namespace {

// DOM key names to the names of the PC's keys.
const std::map<std::string, std::string>& namedKeys() {
    static const std::map<std::string, std::string> names = [] {
        // The space bar needs its entry here: the one-character test in pcKeyFor starts above code
        // 32.
        std::map<std::string, std::string> m = {
            {"Enter", "enter"},         {"Escape", "esc"},     {"Esc", "esc"},
            {"Backspace", "backspace"}, {"Tab", "tab"},        {" ", "space"},
            {"ArrowUp", "up"},          {"ArrowDown", "down"}, {"ArrowLeft", "left"},
            {"ArrowRight", "right"},    {"Home", "home"},      {"End", "end"},
            {"PageUp", "pgup"},         {"PageDown", "pgdn"},  {"Insert", "ins"},
            {"Delete", "del"},          {"F11", "f11"}};
        for (int i = 1; i <= 10; ++i)
            m["F" + std::to_string(i)] = "f" + std::to_string(i);
        return m;
    }();
    return names;
}

} // namespace

WebAction webActionFor(const WebKey& key) {
    if (key.ctrl || key.meta) return WebAction::none;
    if (key.key == "F12") return WebAction::screenshot;
    if (key.key == "Enter" && key.alt) return WebAction::toggleFullscreen;
    return WebAction::none;
}

std::optional<KeyPress> pcKeyFor(const WebKey& key) {
    // webActionFor answers none for Ctrl and Meta chords too, so they are tested separately;
    // otherwise Ctrl+R would type an r.
    if (key.ctrl || key.meta || webActionFor(key) != WebAction::none) return std::nullopt;
    auto named = namedKeys().find(key.key);
    if (named != namedKeys().end()) return keyByName(named->second);
    // One printable ASCII character; anything else (dead keys, other
    // scripts, modifiers) has no PC code.
    if (key.key.size() == 1 && key.key[0] > 32 && key.key[0] < 127) return keyByName(key.key);
    return std::nullopt;
}

std::vector<KeyPress> WebPads::update(std::span<const WebPadState> pads) {
    std::vector<KeyPress> keys;
    auto find = [&](int index) -> const WebPadState* {
        for (const WebPadState& p : pads)
            if (p.index == index) return &p;
        return nullptr;
    };
    // Slots are freed before new pads are seated, so a pad that replaces another within one poll
    // gets its player at once.
    for (Slot& s : players)
        if (s.index >= 0 && !find(s.index)) s = Slot{};
    for (const WebPadState& p : pads) {
        bool taken = false;
        for (const Slot& s : players)
            taken = taken || s.index == p.index;
        if (taken) continue;
        for (Slot& s : players) {
            if (s.index >= 0) continue;
            PadInput in{p.dpadLeft, p.dpadRight, p.dpadDown, p.stickX, p.stickY};
            // Seeded with what the pad holds now, so the comparison below finds no change. With
            // both slots taken the pad is passed over and tried again at the next update.
            s = Slot{p.index, padMove(in, PadMove::stop), p.start, p.back, p.a};
            break;
        }
    }
    for (std::size_t player = 0; player < players.size(); ++player) {
        Slot& s = players[player];
        const WebPadState* p = s.index >= 0 ? find(s.index) : nullptr;
        if (!p) continue;
        if (p->start && !s.start) keys.push_back(*keyByName("enter"));
        if (p->back && !s.back) keys.push_back(*keyByName("esc"));
        if (p->a && !s.a) keys.push_back(KeyPress{'p', 0});
        s.start = p->start;
        s.back = p->back;
        s.a = p->a;
        PadInput in{p->dpadLeft, p->dpadRight, p->dpadDown, p->stickX, p->stickY};
        PadMove move = padMove(in, s.move);
        // A direction held over ten polls types one key, at the first.
        if (move != s.move) {
            s.move = move;
            keys.push_back(keyForMove(static_cast<int>(player) + 1, move));
        }
    }
    return keys;
}

} // namespace zax

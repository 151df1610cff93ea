// The browser host's keyboard and gamepads as the PC's keys: DOM key names
// through the same key table as scripts and the window, and pads polled
// from the Gamepad API steering as the window's pads do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/key_codes.h"
#include "host/web/web_keys.h"

namespace web_keys_test {

std::string describe(std::optional<zax::KeyPress> k) {
    return k ? std::to_string(k->code) + "," + std::to_string(k->scan) : "none";
}

struct KeyCase {
    const char* key;
    int modifiers; // 1 alt, 2 ctrl, 4 meta
    const char* typed;
};

zax::WebKey webKey(const char* key, int modifiers) {
    return {key, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
}

TEST(WebKeys, DomKeysTypeThePcKeysTheWindowTypes) {
    const KeyCase cases[] = {
        {"a", 0, "97,0"},
        {"A", 0, "65,0"},
        {"~", 0, "126,0"},
        {"7", 0, "55,0"},
        {" ", 0, "32,57"},
        {"Enter", 0, "13,28"},
        {"Escape", 0, "27,1"},
        {"Backspace", 0, "8,14"},
        {"Tab", 0, "9,15"},
        {"ArrowLeft", 0, "0,75"},
        {"ArrowUp", 0, "0,72"},
        {"Home", 0, "0,71"},
        {"PageDown", 0, "0,81"},
        {"Insert", 0, "0,82"},
        {"Delete", 0, "0,83"},
        {"F1", 0, "0,59"},
        {"F10", 0, "0,68"},
        {"F11", 0, "0,133"},
        // Alt with a character types it, as the window's text input does.
        {"d", 1, "100,0"},
        // The host's own keys, the browser's shortcuts, and keys with no PC code.
        {"F12", 0, "none"},
        {"Enter", 1, "none"},
        {"r", 2, "none"},
        {"a", 4, "none"},
        {"ArrowLeft", 2, "none"},
        {"\xc3\xa9", 0, "none"},
        {"Shift", 0, "none"},
        {"Dead", 0, "none"},
        {"Clear", 0, "none"},
        {"", 0, "none"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(describe(zax::pcKeyFor(webKey(c.key, c.modifiers))), c.typed)
            << "key '" << c.key << "' modifiers " << c.modifiers;
}

TEST(WebKeys, F12AndAltEnterAreTheHostsUnlessTheBrowserHasThem) {
    EXPECT_EQ(zax::webActionFor(webKey("F12", 0)), zax::WebAction::screenshot);
    EXPECT_EQ(zax::webActionFor(webKey("Enter", 1)), zax::WebAction::toggleFullscreen);
    EXPECT_EQ(zax::webActionFor(webKey("Enter", 0)), zax::WebAction::none);
    EXPECT_EQ(zax::webActionFor(webKey("F12", 2)), zax::WebAction::none);
    EXPECT_EQ(zax::webActionFor(webKey("Enter", 1 | 4)), zax::WebAction::none);
}

class WebGamepads : public ::testing::Test {
  protected:
    zax::WebPads pads;
    std::vector<zax::WebPadState> connected;

    zax::WebPadState& pad(int index) {
        for (auto& p : connected)
            if (p.index == index) return p;
        connected.push_back({});
        connected.back().index = index;
        return connected.back();
    }
    void unplug(int index) {
        std::erase_if(connected, [&](auto& p) { return p.index == index; });
    }
    // The keys the pads type at this poll.
    std::string poll() {
        std::string typed;
        for (const auto& k : pads.update(connected))
            typed += std::to_string(k.code) + "," + std::to_string(k.scan) + " ";
        return typed;
    }
};

TEST_F(WebGamepads, TheFirstTwoPadsSteerPlayersOneAndTwo) {
    pad(0);
    pad(3);
    EXPECT_EQ(poll(), "");
    pad(0).dpadLeft = true;
    EXPECT_EQ(poll(), "97,0 ");
    EXPECT_EQ(poll(), ""); // held: typed once
    pad(0).dpadLeft = false;
    EXPECT_EQ(poll(), "115,0 "); // back to the centre: stop
    pad(3).stickX = 30000;
    EXPECT_EQ(poll(), "0,77 ");
    pad(3).stickX = 12000; // inside the dead zone, but not back past its inner edge
    EXPECT_EQ(poll(), "");
    pad(3).stickX = 0;
    EXPECT_EQ(poll(), "0,80 ");
    pad(3).dpadDown = true;
    EXPECT_EQ(poll(), ""); // already stopped
}

TEST_F(WebGamepads, ButtonsTypeOnTheirPressOnly) {
    pad(1);
    poll();
    pad(1).start = true;
    pad(1).a = true;
    EXPECT_EQ(poll(), "13,28 112,0 ");
    EXPECT_EQ(poll(), "");
    pad(1).start = false;
    pad(1).a = false;
    pad(1).back = true;
    EXPECT_EQ(poll(), "27,1 ");
}

TEST_F(WebGamepads, PluggingInAndOutFreesAndTakesPlayers) {
    pad(0);
    pad(1);
    poll();
    unplug(0);
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(pads.players[0].index, -1);
    EXPECT_EQ(pads.players[1].index, 1);
    // A new pad takes the free player 1, and types nothing for what it
    // already holds when it arrives.
    auto& late = pad(2);
    late.stickX = -30000;
    late.start = true;
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(pads.players[0].index, 2);
    pad(2).stickX = 0;
    EXPECT_EQ(poll(), "115,0 ");
    // A third pad waits for a free player.
    pad(5).dpadLeft = true;
    EXPECT_EQ(poll(), "");
}

} // namespace web_keys_test

#pragma once
// The host's quick menu (F1, a pad's Guide or Back+Start): what it shows and
// what a choice does to the host's preferences, with no window system in
// here. The host draws its box with the overlay, feeds it commands from
// keys, a mouse, touches or a pad, and carries out the actions it returns.
// While it is open the host holds the game's clock.
#include <optional>
#include <string>

#include "host/overlay.h"
#include "host/window_prefs.h"

namespace zax {

enum class MenuPage { main, keys, hostKeys };

enum class MenuCommand { up, down, left, right, choose, back };

enum class MenuAction {
    none,
    resume,         // close the menu, the game goes on
    quit,           // end the program
    soundChanged,   // apply volumeGain(prefs.sound, prefs.volume)
    fullscreen,     // switch fullscreen (prefs.fullscreen says which)
    pictureChanged, // prefs.scale or prefs.aspect changed
    keysChanged,    // a key was moved
    captureKey,     // the next physical key goes to capturing()
    saveDemo,       // write the game so far as a demo
    screenshot,     // the picture without the menu
};

struct QuickMenu {
    MenuPage page = MenuPage::main;
    int selected = 0;
    std::optional<KeyAction> capturing; // waiting for the key for this
    std::string notice;                 // what the last action did
    int maxScale = 16;                  // the largest window scale on offer

    // The box to draw for these preferences.
    OverlayBox box(const WindowPrefs& prefs) const;
    MenuAction command(MenuCommand c, WindowPrefs& prefs);
    // A click or tap on a line of the box.
    MenuAction click(int line, WindowPrefs& prefs);
    // The physical key for the action being captured; empty cancels.
    MenuAction captured(const std::string& keyName, WindowPrefs& prefs);
    // Closed: the next opening starts on the first line.
    void reset();

  private:
    MenuAction activate(WindowPrefs& prefs, int direction);
    int lineCount() const;
    bool choosable(int line) const;
};

// The game's own key for an action, named as the menu shows it.
const char* defaultKeyLabel(KeyAction action);

} // namespace zax

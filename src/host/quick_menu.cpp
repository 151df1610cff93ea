/*
 * Keeps the state of a menu with three pages and turns commands, clicks and captured keys into
 * changes of the preferences. `page` and `selected` decide what activate() does; it edits the
 * WindowPrefs in place and returns an action that tells the host what to apply. Choosing a key
 * line starts a capture, during which command() and click() do nothing until captured() ends it.
 * box() builds the text from the same state, so its lines must stay in the order of the line
 * numbers used here.
 */
#include "host/quick_menu.h"

#include <algorithm>

namespace zax {

namespace {

// Line numbers of the main page. box() adds its lines in this order and activate() switches on
// them, so a new line needs its place in all three; mainLines, the count, stays last.
enum MainLine {
    resumeLine,
    soundLine,
    volumeLine,
    fullscreenLine,
    scaleLine,
    aspectLine,
    keysLine,
    hostKeysLine,
    demoLine,
    screenshotLine,
    quitLine,
    mainLines
};

// The keys page has one line per KeyAction first, numbered as the enum is, then these two.
constexpr int keysDefaultsLine = keyActionCount;
constexpr int keysBackLine = keyActionCount + 1;

constexpr const char* actionLabels[keyActionCount] = {
    "Player 1 left",  "Player 1 right", "Player 1 stop", "Player 2 left",
    "Player 2 right", "Player 2 stop",  "Pause"};

// Used for more than display: captured() compares a new key's name with these to recognise the
// default.
constexpr const char* defaultLabels[keyActionCount] = {"A", "D", "S", "Left", "Right", "Down", "P"};

// Every key the window and the page keep for themselves, and the pads'.
constexpr const char* hostKeyLines[] = {
    "F1          this menu",
    "F12         screenshot",
    "Alt+Enter   fullscreen on/off",
    "P           pause (any key goes on)",
    "Esc         end the game",
    "Pad d-pad   steer; down stops",
    "Pad A       pause",
    "Pad Start   Enter",
    "Pad Back    Esc",
    "Guide, or",
    " Back+Start this menu",
};
// Also the line number of Back on that page, which follows the 11 lines of text.
constexpr int hostKeyCount = sizeof hostKeyLines / sizeof hostKeyLines[0];

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string onOff(bool on) {
    return on ? "on" : "off";
}

// Only the shown copy changes; the preferences keep the name with its underscores.
std::string shownKey(const std::string& stored) {
    std::string s = stored;
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

} // namespace

const char* defaultKeyLabel(KeyAction action) {
    return defaultLabels[static_cast<int>(action)];
}

void QuickMenu::reset() {
    // The largest scale is the host's setting rather than menu state, so it survives. An
    // unfinished capture and the notice are dropped with the rest.
    int scales = maxScale;
    *this = QuickMenu{};
    maxScale = scales;
}

int QuickMenu::lineCount() const {
    switch (page) {
    case MenuPage::main: return mainLines;
    case MenuPage::keys: return keysBackLine + 1;
    case MenuPage::hostKeys: return hostKeyCount + 1;
    }
    return 0;
}

bool QuickMenu::choosable(int line) const {
    // The range check lets click() take the -1 that overlayLineAt() returns for no line.
    if (line < 0 || line >= lineCount()) return false;
    return page != MenuPage::hostKeys || line == hostKeyCount;
}

OverlayBox QuickMenu::box(const WindowPrefs& prefs) const {
    OverlayBox b;
    auto add = [&](std::string text) { b.lines.push_back({std::move(text), true}); };
    switch (page) {
    case MenuPage::main: {
        b.title = "Zaxball";
        add("Resume");
        add("Sound: " + onOff(prefs.sound));
        // The volume must lie between 0 and volumeSteps, or one of the two lengths turns negative
        // and becomes a huge size_t.
        std::string bar(static_cast<std::size_t>(prefs.volume), '#');
        bar.append(static_cast<std::size_t>(volumeSteps - prefs.volume), '.');
        add("Volume: < " + bar + " >");
        add("Fullscreen: " + onOff(prefs.fullscreen));
        add("Window scale: < " + (prefs.scale ? std::to_string(prefs.scale) : "auto") + " >");
        add(std::string("Pixels: ") + (prefs.aspect ? "4:3" : "square"));
        add("Keys...");
        add("Host keys...");
        add("Save the last game as a demo");
        add("Screenshot");
        add("Quit to desktop");
        b.footer = notice.empty() ? "F1 or Esc: back to the game" : notice;
        break;
    }
    case MenuPage::keys:
        b.title = "Keys";
        for (int a = 0; a < keyActionCount; ++a) {
            const std::string& stored = prefs.keys[static_cast<std::size_t>(a)];
            // The longest label has 14 characters, so a width of 16 leaves at least two spaces
            // before the key.
            add(padded(actionLabels[a], 16) +
                (stored.empty() ? defaultLabels[a] : shownKey(stored)));
        }
        add("The game's own keys");
        add("Back");
        if (capturing)
            b.footer = std::string("Press a key for ") +
                       actionLabels[static_cast<int>(*capturing)] + " (Esc: keep)";
        else
            b.footer = "Not while a name is typed";
        break;
    case MenuPage::hostKeys:
        b.title = "Host keys";
        for (const char* line : hostKeyLines)
            b.lines.push_back({line, false});
        add("Back");
        break;
    }
    b.selected = selected;
    return b;
}

MenuAction QuickMenu::command(MenuCommand c, WindowPrefs& prefs) {
    if (capturing) return MenuAction::none; // the host sends captured()
    const int n = lineCount();
    switch (c) {
    case MenuCommand::up:
    case MenuCommand::down: {
        int step = c == MenuCommand::up ? -1 : 1;
        int line = selected;
        for (int i = 0; i < n; ++i) {
            line = (line + step + n) % n;
            // Skips plain text lines. On the host keys page the search comes round to Back again,
            // and n steps are enough to try each line once.
            if (choosable(line)) break;
        }
        selected = line;
        return MenuAction::none;
    }
    case MenuCommand::left: return activate(prefs, -1);
    case MenuCommand::right: return activate(prefs, 1);
    case MenuCommand::choose: return activate(prefs, 0);
    case MenuCommand::back:
        if (page == MenuPage::main) return MenuAction::resume;
        // Returns to the line that opened the page. This reads `page`, so it has to come before
        // the assignment below.
        selected = page == MenuPage::keys ? keysLine : hostKeysLine;
        page = MenuPage::main;
        return MenuAction::none;
    }
    return MenuAction::none;
}

MenuAction QuickMenu::click(int line, WindowPrefs& prefs) {
    if (capturing || !choosable(line)) return MenuAction::none;
    selected = line;
    return activate(prefs, 0);
}

MenuAction QuickMenu::captured(const std::string& keyName, WindowPrefs& prefs) {
    if (!capturing) return MenuAction::none;
    KeyAction action = *capturing;
    // The capture ends even when the name is empty, so a cancel leaves the keys alone and the menu
    // takes commands again.
    capturing.reset();
    if (keyName.empty()) return MenuAction::none;
    // One physical key plays one action: the one that had it gives it up.
    for (std::string& k : prefs.keys)
        if (k == keyName) k.clear();
    std::string& slot = prefs.keys[static_cast<std::size_t>(action)];
    // A default is stored as an empty string: "A" for player 1 left is saved as "", which box()
    // shows as "A".
    slot = keyName == defaultLabels[static_cast<int>(action)] ? "" : keyName;
    return MenuAction::keysChanged;
}

// `direction` is -1 or 1 for Left and Right, 0 for choosing the line.
MenuAction QuickMenu::activate(WindowPrefs& prefs, int direction) {
    if (page == MenuPage::hostKeys) {
        if (direction != 0) return MenuAction::none;
        return command(MenuCommand::back, prefs);
    }
    if (page == MenuPage::keys) {
        if (direction != 0) return MenuAction::none;
        // The first lines carry the numbers of KeyAction, so the line converts directly.
        if (selected < keyActionCount) {
            capturing = static_cast<KeyAction>(selected);
            return MenuAction::captureKey;
        }
        if (selected == keysDefaultsLine) {
            prefs.keys = {};
            return MenuAction::keysChanged;
        }
        return command(MenuCommand::back, prefs);
    }
    // A message from an earlier action gives way to the usual footer once another main line is
    // used.
    notice.clear();
    switch (selected) {
    case resumeLine: return direction ? MenuAction::none : MenuAction::resume;
    // Left, Right and choosing all toggle; lines that open a page or return a one-off action
    // ignore Left and Right.
    case soundLine: prefs.sound = !prefs.sound; return MenuAction::soundChanged;
    case volumeLine: {
        int step = direction ? direction : 1;
        int v = prefs.volume + step;
        // Choosing at the top wraps to 1, while Right stays at the top and Left stays at 1 through
        // the clamp.
        if (direction == 0 && v > volumeSteps) v = 1; // choosing cycles
        prefs.volume = std::clamp(v, 1, volumeSteps);
        prefs.sound = true; // a volume is chosen to be heard
        return MenuAction::soundChanged;
    }
    case fullscreenLine: prefs.fullscreen = !prefs.fullscreen; return MenuAction::fullscreen;
    case scaleLine: {
        // auto, then 1 .. maxScale, round again
        int s = prefs.scale + (direction ? direction : 1);
        // With maxScale 16, Left from auto gives -1 and so 16, and Right from 16 gives 17 and so
        // auto. A stored scale that is still too large after the step also falls back to auto.
        if (s < 0) s = maxScale;
        if (s > maxScale) s = 0;
        prefs.scale = s;
        return MenuAction::pictureChanged;
    }
    case aspectLine: prefs.aspect = !prefs.aspect; return MenuAction::pictureChanged;
    case keysLine:
        if (direction) return MenuAction::none;
        page = MenuPage::keys;
        selected = 0;
        return MenuAction::none;
    case hostKeysLine:
        if (direction) return MenuAction::none;
        page = MenuPage::hostKeys;
        // Back is the only line there that can be chosen, so the selection starts on it.
        selected = hostKeyCount;
        return MenuAction::none;
    case demoLine: return direction ? MenuAction::none : MenuAction::saveDemo;
    case screenshotLine: return direction ? MenuAction::none : MenuAction::screenshot;
    case quitLine: return direction ? MenuAction::none : MenuAction::quit;
    default: return MenuAction::none;
    }
}

} // namespace zax

#pragma once
// One editing session of a level file, without a window: what the mouse and
// the keys do, the live check, saving, the autosave and the prompts. The
// window only turns its events into these calls and shows drawEditor.
#include <filesystem>
#include <string>

#include "live_check.h"
#include "model.h"
#include "view.h"

namespace zax::edit {

struct Session {
    Editor editor;
    View view;
    std::filesystem::path file; // where the level is saved: NAME.zxb
    BackgroundCheck check;
    int strokeType = -1;        // the type a held button paints, or -1
    bool strokeChanged = false; // the stroke under way changed the level
    int lastColumn = -1, lastRow = -1;
    double messageUntil = 0;      // seconds of the session clock
    bool quit = false;            // the session is over
    bool changed = true;          // the picture needs drawing
    bool autosaveRefused = false; // the autosave's name is taken by something not ours
};

// Opens the level file `source` (a new empty level when there is none; a
// file that cannot be read is an error) to be saved as `file`; offers to
// restore unsaved work that the autosave of an earlier session kept.
bool openSession(Session& s, const std::filesystem::path& source, const std::filesystem::path& file,
                 std::string& error);
void closeSession(Session& s);
// Writes the autosave now when there are unsaved changes (before the
// program is ended from outside).
void keepUnsavedWork(Session& s);

// The mouse on the canvas: a button pressed (1 left paints, 3 right clears),
// moved with it held, released; a move without a button only hovers.
void pressButton(Session& s, int button, int x, int y, double now);
void moveMouse(Session& s, int x, int y, double now);
void releaseButton(Session& s);
void leaveCanvas(Session& s);

enum class Action {
    nextType,
    previousType,
    nextWall,
    previousWall,
    toggleMirror,
    undo,
    redo,
    save,
    help,
    quit, // asks first when there are unsaved changes
    yes,  // the prompts' answers: Y, N, Esc, R, D
    no,
    cancel,
    restore,
    discard,
};
void act(Session& s, Action a, double now);
void pickType(Session& s, int type);

// Writes the level file; says whether it holds a trap.
bool saveLevel(Session& s, double now);
// Each frame: takes a finished check's result and lets old messages go.
void tick(Session& s, double now);
void say(Session& s, const std::string& message, bool warning, double now);

} // namespace zax::edit

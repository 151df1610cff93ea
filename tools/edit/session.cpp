/*
 * Turns mouse events and actions into edits of the level, and keeps the picture's data, the
 * autosave and the background check in step with them. Level changes from painting, wall styles,
 * undo, redo and restoring meet in changedLevel, which drops the old verdicts and starts a new
 * check; tick then collects the results as they arrive. A strokeType of 0 or more means a button
 * is held, which puts off the autosave until releaseButton. While a prompt is open, presses are
 * ignored and actions go to answerPrompt. openSession comes first, and closeSession stops the
 * check at the end.
 */
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "level_file.h"
#include "levellib/arena.h"

namespace zax::edit {

namespace fs = std::filesystem;

namespace {

// Counted on the caller's clock: a message said at 10 goes at the first tick at 14 or later.
constexpr double messageSeconds = 4.0;

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The autosave is removed only when it is a file the editor wrote: a
// link or anything else of that name is someone else's.
void removeAutosave(Session& s) {
    // After a refusal the file of that name is not this session's own, so it must survive saves
    // and discards.
    if (s.autosaveRefused) return;
    std::error_code ec;
    if (fs::symlink_status(autosavePath(s.file), ec).type() == fs::file_type::regular)
        fs::remove(autosavePath(s.file), ec);
}

// Keeps the work on disk next to the level file while it differs from the
// file, so that a crash loses nothing.
void autosave(Session& s) {
    // Undoing back to the saved state also ends here, and the copy on disk goes because the level
    // file already holds the same level.
    if (!s.editor.dirty()) {
        removeAutosave(s);
        return;
    }
    if (s.autosaveRefused) return;
    std::string error;
    if (!writeLevel(autosavePath(s.file), s.editor.level, error)) report("autosave: " + error);
}

// Call this after the level has changed, since it hands the present level to the check. The old
// check and rating are cleared at once because they describe the level before the change.
void changedLevel(Session& s) {
    s.changed = true;
    s.view.check.reset();
    s.view.rating.reset();
    s.view.checking = true;
    startCheck(s.check, s.editor.level);
    // A drag writes the autosave once, when the button comes up.
    if (s.strokeType < 0)
        autosave(s);
    else
        s.strokeChanged = true;
}

void reportCheck(const CheckSummary& c) {
    char line[160];
    if (c.serveBlocked)
        std::snprintf(line, sizeof line, "check: serve square blocked: %s", c.serveDetail.c_str());
    else if (c.trapped())
        std::snprintf(line, sizeof line, "check: trap: %zu cycles, %d of %d entries, from %s",
                      static_cast<std::size_t>(c.trapCount), c.trappedEntries, c.entryStates,
                      c.trapFrom.c_str());
    else
        std::snprintf(line, sizeof line, "check: ok: longest %d frames, serve %d frames",
                      c.longestFrames, c.serveFrames);
    report(line);
}

// level1 .. level45, in any case: the campaign reads the player's own first.
bool isCampaignName(const std::string& name) {
    if (name.size() < 6 || name.size() > 7) return false;
    for (std::size_t i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "level"[i]) return false;
    // The digit test must come before stoi, which throws on text without a number. The leading
    // zero is refused, so "Level12" counts, while "level07", "level0" and "level46" do not.
    if (!std::all_of(name.begin() + 5, name.end(),
                     [](unsigned char c) { return std::isdigit(c); }) ||
        name[5] == '0')
        return false;
    int n = std::stoi(name.substr(5));
    return n >= 1 && n <= 45;
}

// One poll can bring the check, the rating or both. The check stays marked as running after its
// own result is in, for as long as the rating is still being worked out.
void takeCheck(Session& s) {
    if (!checkRunning(s.check)) return;
    CheckNews news = pollCheck(s.check);
    if (news.check) {
        s.view.check = news.check;
        s.view.checking = false;
        s.changed = true;
        reportCheck(*news.check);
    }
    if (news.rating) {
        s.view.rating = news.rating;
        s.changed = true;
        char line[80];
        std::snprintf(line, sizeof line, "rating: %.2f over %d serves", news.rating->winShare,
                      news.rating->serves);
        report(line);
    }
    if (news.failed) {
        s.view.checking = false;
        s.changed = true;
        // The check is reported before the rating, so a failure with a check already in hand can
        // only concern the rating.
        report(s.view.check ? "rating: failed" : "check: failed");
    }
}

// A save says whether the level has a trap, so it waits for the check: a
// fraction of a second, but many seconds on a slow or loaded machine (or
// under the sanitizers); a check that takes longer still saves without
// the word.
void awaitCheck(Session& s) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The wait ends with the check's result and does not sit through the rating that follows it.
    while (checkRunning(s.check) && !s.view.check && std::chrono::steady_clock::now() < until) {
        takeCheck(s);
        if (checkRunning(s.check)) ::usleep(1000);
    }
}

void paintAt(Session& s, int x, int y, double now) {
    int column, row;
    // Movement within one cell stops here; otherwise each small move over a serve cell would renew
    // the warning and its time.
    if (!cellAt(x, y, column, row) || (column == s.lastColumn && row == s.lastRow)) return;
    s.lastColumn = column;
    s.lastRow = row;
    PaintResult r = paint(s.editor, column, row, s.strokeType);
    if (r == PaintResult::serveCell)
        say(s, "Serve square: keep it empty", true, now);
    else if (r == PaintResult::changed)
        changedLevel(s);
}

void hover(Session& s, int x, int y) {
    int column = -1, row = -1;
    // Both are set back because a failed cellAt may have written to them.
    if (!cellAt(x, y, column, row)) column = row = -1;
    int swatch = swatchAt(x, y);
    if (column != s.view.hoverColumn || row != s.view.hoverRow || swatch != s.view.hoverSwatch)
        s.changed = true;
    s.view.hoverColumn = column;
    s.view.hoverRow = row;
    s.view.hoverSwatch = swatch;
}

void answerPrompt(Session& s, Action a, double now) {
    if (s.view.prompt == Prompt::help) {
        if (a == Action::help || a == Action::cancel || a == Action::quit)
            s.view.prompt = Prompt::none;
        return;
    }
    if (s.view.prompt == Prompt::unsaved) {
        if (a == Action::yes && saveLevel(s, now)) s.quit = true;
        // A failed save leaves quit unset, so the prompt closes and the editor stays open with the
        // work still unsaved.
        if (a == Action::yes && !s.quit) s.view.prompt = Prompt::none;
        if (a == Action::no) {
            // Without this the next session would offer the work just given up.
            removeAutosave(s);
            s.quit = true;
        }
        if (a == Action::cancel) s.view.prompt = Prompt::none;
        return;
    }
    if (s.view.prompt == Prompt::restore) {
        if (a == Action::restore) {
            std::string error;
            if (auto kept = readLevel(autosavePath(s.file), error)) {
                // The level as opened becomes an undo step, so a restore can be undone. The saved
                // copy is left alone, so the restored work counts as unsaved.
                s.editor.undoSteps.push_back(s.editor.level);
                s.editor.level = *kept;
            }
            s.view.prompt = Prompt::none;
            changedLevel(s);
        } else if (a == Action::discard) {
            removeAutosave(s);
            s.view.prompt = Prompt::none;
        }
    }
}

// An autosave left by an earlier session is offered for restoring. One that
// is a link is neither read nor written (it could lead anywhere); one that
// cannot be read as a level is kept under a new name, never removed.
void openAutosave(Session& s, const Level& opened) {
    fs::path path = autosavePath(s.file);
    std::error_code ec;
    // symlink_status looks at the name itself; plain status would follow a link and report on its
    // target.
    fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return;
    if (status.type() == fs::file_type::symlink) {
        s.autosaveRefused = true;
        report("autosave: " + path.string() + " is a symbolic link to " +
               fs::read_symlink(path, ec).string() +
               "; it is neither read nor written, and this session keeps no autosave");
        say(s, "The autosave is a link: no autosave", true, 0);
        return;
    }
    std::string why;
    auto kept = readLevel(path, why);
    if (kept) {
        // A copy equal to the opened level holds nothing to restore, so it is removed without
        // asking.
        if (!(*kept == opened))
            s.view.prompt = Prompt::restore;
        else
            removeAutosave(s);
        return;
    }
    for (int n = 1; n <= 999; ++n) {
        fs::path aside = path;
        aside += ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        // The names tried are ".damaged", ".damaged-2", ".damaged-3" and so on. Taken ones are
        // skipped because a rename would replace the file there.
        if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
        fs::rename(path, aside, ec);
        if (ec) break;
        report("autosave: " + why + "; kept as " + aside.string());
        say(s, "Damaged autosave kept as " + aside.filename().string(), true, 0);
        return;
    }
    // Reached when the rename failed or no name was free. The flag keeps later autosaves from
    // writing over the damaged file.
    s.autosaveRefused = true;
    report("autosave: " + why + "; it stays where it is, and this session keeps no autosave");
    say(s, "Damaged autosave: no autosave", true, 0);
}

} // namespace

void keepUnsavedWork(Session& s) {
    // The test matters: autosave on an unchanged level removes the file, which may be the one
    // still on offer at the restore prompt.
    if (s.editor.dirty()) autosave(s);
}

bool openSession(Session& s, const fs::path& source, const fs::path& file, std::string& error) {
    s.file = file;
    s.view.name = file.stem().string();
    s.view.levelNumber = leveltool::levelNumberOf(file);
    Level level;
    std::error_code ec;
    // A source that does not exist is no error: the session starts with the empty level.
    if (fs::exists(source, ec)) {
        auto read = readLevel(source, error);
        if (!read) return false;
        level = *read;
    }
    startEditing(s.editor, level);
    // A save goes over what is there: said when that is not what was opened.
    if (isCampaignName(s.view.name))
        say(s, "Saving replaces the campaign's " + s.view.name, true, 0);
    else if (!fs::equivalent(source, file, ec) && fs::exists(file, ec))
        say(s, "Saving replaces the game's " + file.filename().string(), true, 0);
    openAutosave(s, level);
    // changedLevel would not do here: the level is still unchanged, so its autosave step would
    // remove the very file openAutosave may just have offered.
    s.view.checking = true;
    startCheck(s.check, s.editor.level);
    return true;
}

void closeSession(Session& s) {
    stopCheck(s.check);
}

void pressButton(Session& s, int button, int x, int y, double now) {
    if (s.view.prompt != Prompt::none) return;
    int swatch = swatchAt(x, y);
    if (swatch >= 0 && button == 1) {
        pickType(s, swatch);
        return;
    }
    if (button != 1 && button != 3) return;
    beginStroke(s.editor);
    // Button 3 erases by painting type 0. The type is fixed for the whole stroke, even if another
    // is picked meanwhile.
    s.strokeType = button == 1 ? s.editor.selected : 0;
    // Forgetting the last cell lets a new press act on the cell where the previous stroke ended.
    s.lastColumn = s.lastRow = -1;
    paintAt(s, x, y, now);
}

void moveMouse(Session& s, int x, int y, double now) {
    hover(s, x, y);
    if (s.strokeType >= 0) paintAt(s, x, y, now);
}

void releaseButton(Session& s) {
    if (s.strokeType < 0) return;
    endStroke(s.editor);
    s.strokeType = -1;
    // Makes up for the autosave that changedLevel put off during the drag; a stroke that changed
    // nothing writes nothing.
    if (s.strokeChanged) autosave(s);
    s.strokeChanged = false;
}

void leaveCanvas(Session& s) {
    hover(s, -1, -1);
}

void pickType(Session& s, int type) {
    selectType(s.editor, type);
    s.view.message.clear();
    s.changed = true;
}

void act(Session& s, Action a, double now) {
    s.changed = true;
    if (s.view.prompt != Prompt::none) {
        answerPrompt(s, a, now);
        return;
    }
    switch (a) {
    case Action::nextType: pickType(s, (s.editor.selected + 1) % (lastBlockType + 1)); break;
    case Action::previousType:
        // Adding 13 modulo 14 is one step back without going negative: 5 gives 18 % 14 = 4, and 0
        // gives 13.
        pickType(s, (s.editor.selected + lastBlockType) % (lastBlockType + 1));
        break;
    case Action::nextWall:
    case Action::previousWall:
        cycleWallStyle(s.editor, a == Action::nextWall ? 1 : -1);
        changedLevel(s);
        break;
    case Action::toggleMirror:
        s.editor.mirror = !s.editor.mirror;
        say(s, s.editor.mirror ? "Mirror on: paints both halves" : "Mirror off", false, now);
        break;
    case Action::undo:
        if (undo(s.editor))
            changedLevel(s);
        else
            say(s, "Nothing to undo", false, now);
        break;
    case Action::redo:
        if (redo(s.editor))
            changedLevel(s);
        else
            say(s, "Nothing to redo", false, now);
        break;
    case Action::save: saveLevel(s, now); break;
    case Action::help: s.view.prompt = Prompt::help; break;
    case Action::quit:
        if (s.editor.dirty())
            s.view.prompt = Prompt::unsaved;
        else
            s.quit = true;
        break;
    default: break;
    }
}

// The order matters. A failed write returns before markSaved, so the level stays unsaved and its
// autosave stays on disk. The autosave goes only once the level file is written.
bool saveLevel(Session& s, double now) {
    std::string error;
    if (!writeLevel(s.file, s.editor.level, error)) {
        say(s, "Not saved: see the terminal", true, now);
        report("save failed: " + error);
        return false;
    }
    markSaved(s.editor);
    awaitCheck(s);
    removeAutosave(s);
    // With no result by the end of the wait, both flags are false and the message is a plain
    // "Saved".
    bool trapped = s.view.check && s.view.check->trapped();
    bool blocked = s.view.check && s.view.check->serveBlocked;
    std::string name = s.file.filename().string();
    if (trapped)
        say(s, "Saved " + name + ", but it has a trap", true, now);
    else if (blocked)
        say(s, "Saved " + name + "; serve square blocked", true, now);
    else
        say(s, "Saved " + name, false, now);
    report("saved " + s.file.string() + (trapped ? " (it has a trap)" : ""));
    return true;
}

// Must be called regularly, with the same clock as the other calls: it is what brings in results
// and takes down old messages.
void tick(Session& s, double now) {
    takeCheck(s);
    if (!s.view.message.empty() && now >= s.messageUntil) {
        s.view.message.clear();
        s.changed = true;
    }
}

// There is room for one message, so a new one replaces the last and starts its time afresh.
void say(Session& s, const std::string& message, bool warning, double now) {
    s.view.message = message;
    s.view.warning = warning;
    s.messageUntil = now + messageSeconds;
    s.changed = true;
}

} // namespace zax::edit

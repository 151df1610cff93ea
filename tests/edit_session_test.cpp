// An editing session without a window: the mouse and keys as the window
// passes them on, saving, the autosave and the prompts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "edit_fixture.h"
#include "level_file.h"
#include "session.h"

namespace edit_session_test {

using namespace zax::edit;
namespace fs = std::filesystem;

// The canvas point in the middle of a grid cell.
int cellX(int column) {
    // A cell is 20 pixels square and the grid starts at x 20, y 40, so the 30 and 50 add half a
    // cell. Column 6 and row 2 give (150, 90), inside the first serve cell.
    return 30 + 20 * column;
}
int cellY(int row) {
    return 50 + 20 * row;
}

class EditSession : public editfix::Engine {
  protected:
    Session s;
    // The save target of the fixture's session, whatever source it was opened from. While it does
    // not exist, opening it as the source gives an empty level.
    fs::path file() const { return game.path / "mine.zxb"; }
    void open(const fs::path& source) {
        std::string error;
        ASSERT_TRUE(openSession(s, source, file(), error)) << error;
    }
    // The session closes before the base class takes the engine down. A test that has already
    // closed s itself brings closeSession here a second time on the same session.
    void TearDown() override {
        closeSession(s);
        editfix::Engine::TearDown();
    }
    // Press and release together make one whole stroke, so one click that changes something is one
    // undo step.
    void click(int button, int column, int row) {
        pressButton(s, button, cellX(column), cellY(row), 0);
        releaseButton(s);
    }
    void settle() {
        for (int i = 0; i < 20000 && checkRunning(s.check); ++i) {
            tick(s, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Reads the level back from disk, so the tests compare what was written and not what the
    // editor holds. An unreadable file is recorded as a failure and an empty level returned, so
    // that the caller has something to compare.
    Level saved() {
        std::string error;
        auto l = readLevel(file(), error);
        EXPECT_TRUE(l) << error;
        return l ? *l : Level{};
    }
};

TEST_F(EditSession, PaintDragClearMirrorUndoAndSave) {
    open(file());
    EXPECT_EQ(s.editor.level, Level{}); // a new level
    pickType(s, 4);
    click(1, 0, 0);
    // A drag across a row paints every cell it passes, as one step.
    pressButton(s, 1, cellX(1), cellY(1), 0);
    // Steps of 5 pixels are shorter than a 20-pixel cell, so the walk from x 50 to x 110 has
    // points in each of columns 1 to 4 and skips none.
    for (int x = cellX(1); x <= cellX(4); x += 5)
        moveMouse(s, x, cellY(1), 0);
    releaseButton(s);
    moveMouse(s, cellX(5), cellY(1), 0); // no button held: only hovers
    EXPECT_EQ(s.view.hoverColumn, 5);
    // Takes column 2 out of the row just painted, which is why the wanted level lists only columns
    // 1, 3 and 4.
    click(3, 2, 1); // right button clears
    act(s, Action::toggleMirror, 0);
    pickType(s, 12);
    click(1, 0, 6);
    act(s, Action::nextWall, 0);
    act(s, Action::nextWall, 0);

    Level want;
    want.wallStyle = 2;
    want.at(0, 0) = 4;
    for (int column : {1, 3, 4})
        want.at(column, 1) = 4;
    // With the mirror on, column c is painted together with column 13 - c, so 0 goes with 13.
    want.at(0, 6) = want.at(13, 6) = 12;
    EXPECT_EQ(s.editor.level, want);

    // The last three steps go back in turn: wall style 2 to 1, 1 to 0, then the mirrored pair as a
    // single step. The strokes before them stay.
    act(s, Action::undo, 0);
    act(s, Action::undo, 0);
    act(s, Action::undo, 0);
    EXPECT_EQ(s.editor.level.wallStyle, 0);
    EXPECT_EQ(s.editor.level.at(0, 6), 0);
    act(s, Action::redo, 0);
    act(s, Action::redo, 0);
    act(s, Action::redo, 0);
    EXPECT_EQ(s.editor.level, want);

    act(s, Action::save, 0);
    EXPECT_EQ(saved(), want);
    EXPECT_FALSE(s.editor.dirty());
    // rfind from position 0 matches only at the start, so the message may go on after the file
    // name.
    EXPECT_EQ(s.view.message.rfind("Saved mine.zxb", 0), 0u) << s.view.message;
}

TEST_F(EditSession, TheServeSquareRefusesPaintAndSaysWhy) {
    open(file());
    moveMouse(s, cellX(6), cellY(2), 0);
    EXPECT_EQ(typeLine(s.editor, s.view), "Serve square: the ball starts here");
    click(1, 6, 2);
    EXPECT_EQ(s.editor.level, Level{});
    EXPECT_EQ(s.view.message, "Serve square: keep it empty");
    EXPECT_TRUE(s.view.warning);
    // The message was set at time 0, and a tick at time 10 is late enough to drop it.
    tick(s, 10); // messages go after a while
    EXPECT_EQ(s.view.message, "");
}

TEST_F(EditSession, ASwatchClickPicksItsType) {
    open(file());
    pressButton(s, 1, swatchLeft + swatchStep * 11 + 10, swatchTop + 10, 0);
    releaseButton(s);
    EXPECT_EQ(s.editor.selected, 11);
    moveMouse(s, swatchLeft + swatchStep * 3 + 3, swatchTop + 3, 0);
    EXPECT_EQ(typeLine(s.editor, s.view), "3 green: slows the top paddle");
    act(s, Action::previousType, 0);
    EXPECT_EQ(s.editor.selected, 10);
    pickType(s, 0);
    // Stepping back from type 0 wraps round to the last type, 13, while selectType given a
    // negative number stops at 0.
    act(s, Action::previousType, 0);
    EXPECT_EQ(s.editor.selected, 13);
}

TEST_F(EditSession, ALevelWithATrapIsSavedButSaysSo) {
    open(file());
    // Steel in both top corners against steel walls.
    pickType(s, 2);
    act(s, Action::toggleMirror, 0);
    click(1, 0, 0);
    act(s, Action::nextWall, 0);
    act(s, Action::save, 0); // waits for the check to know
    EXPECT_EQ(saved().at(13, 0), 2);
    // The check is dereferenced next, so the test has to stop here if saving left none.
    ASSERT_TRUE(s.view.check);
    EXPECT_TRUE(s.view.check->trapped());
    EXPECT_EQ(s.view.message, "Saved mine.zxb, but it has a trap");
    EXPECT_TRUE(s.view.warning);
}

TEST_F(EditSession, OpensAFileElsewhereAndSavesInTheGameDirectory) {
    fixture::TempDir other;
    // 14 columns by 7 rows make 98 cells, and index 0 is the top-left one.
    std::vector<int> cells(98, 0);
    cells[0] = 13;
    other.write("elsewhere.zxb", fixture::levelText(3, cells));
    open(other.path / "elsewhere.zxb");
    EXPECT_EQ(s.editor.level.at(0, 0), 13);
    EXPECT_EQ(s.editor.level.wallStyle, 3);
    EXPECT_FALSE(s.editor.dirty());
    // Nothing has changed since opening, yet the save has to write: the level came from another
    // directory and the game's own does not hold it yet.
    act(s, Action::save, 0);
    EXPECT_EQ(saved().at(0, 0), 13);
    std::string error;
    // A level file holds 99 numbers, the wall style and 98 cells; this one stops after three.
    game.write("short.zxb", "1 2 3");
    Session broken;
    EXPECT_FALSE(openSession(broken, game.path / "short.zxb", file(), error));
    EXPECT_NE(error.find("ends after 3"), std::string::npos) << error;
    closeSession(broken);
}

TEST_F(EditSession, SaysWhenASaveWouldReplaceAnotherLevel) {
    struct Case {
        std::string name;
        bool fromElsewhere;
        std::string message;
    };
    // Only a file other than the one opened, or a campaign level, earns the warning. Campaign
    // names match in either case of letters, but level46 is past the last of them and level07,
    // with its leading zero, is not one.
    const Case cases[] = {
        {"mine", false, ""},
        {"mine", true, "Saving replaces the game's mine.zxb"},
        {"level7", false, "Saving replaces the campaign's level7"},
        {"LEVEL45", false, "Saving replaces the campaign's LEVEL45"},
        {"level46", false, ""},
        {"level07", false, ""},
    };
    fixture::TempDir other;
    other.write("mine.zxb", fixture::levelText(2, {}));
    for (const Case& c : cases) {
        // The target exists in every case, so the message depends on the name and on where the
        // level came from, not on whether there is a file to replace.
        game.write(c.name + ".zxb", fixture::levelText(1, {}));
        Session t;
        std::string error;
        fs::path target = game.path / (c.name + ".zxb");
        ASSERT_TRUE(
            openSession(t, c.fromElsewhere ? other.path / "mine.zxb" : target, target, error))
            << error;
        EXPECT_EQ(t.view.message, c.message) << c.name;
        closeSession(t);
    }
}

TEST_F(EditSession, UnsavedWorkIsKeptAndOfferedBackAfterACrash) {
    open(file());
    fs::path kept = autosavePath(file());
    pressButton(s, 1, cellX(2), cellY(2), 0);
    EXPECT_FALSE(fs::exists(kept)); // written once the button comes up
    releaseButton(s);
    ASSERT_TRUE(fs::exists(kept));
    act(s, Action::undo, 0); // the same as the file again: nothing to keep
    EXPECT_FALSE(fs::exists(kept));
    act(s, Action::redo, 0);
    ASSERT_TRUE(fs::exists(kept));
    closeSession(s); // as a crash would leave it: the autosave stays

    Session again;
    std::string error;
    // The autosave is only offered: until the prompt is answered the editor holds the file's
    // level, here an empty one, and a press on the canvas paints nothing.
    ASSERT_TRUE(openSession(again, file(), file(), error));
    EXPECT_EQ(again.view.prompt, Prompt::restore);
    EXPECT_EQ(again.editor.level, Level{});
    pressButton(again, 1, cellX(5), cellY(5), 0); // the prompt first
    EXPECT_EQ(again.editor.level, Level{});
    act(again, Action::restore, 0);
    EXPECT_EQ(again.view.prompt, Prompt::none);
    // No type was picked before the stroke, so it was painted with type 1, the one a new session
    // starts with.
    EXPECT_EQ(again.editor.level.at(2, 2), 1);
    EXPECT_TRUE(again.editor.dirty());
    closeSession(again);

    Session third;
    ASSERT_TRUE(openSession(third, file(), file(), error));
    // Discarding deletes the autosave and leaves the level as the file has it, still empty because
    // nothing was ever saved.
    act(third, Action::discard, 0);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(third.editor.level, Level{});
    closeSession(third);
}

TEST_F(EditSession, QuittingWithUnsavedChangesAsksFirst) {
    struct Case {
        Action answer;
        bool quits, fileWritten;
    };
    // Cancel goes back to editing, no leaves without writing the level, and yes writes it before
    // leaving.
    const Case cases[] = {
        {Action::cancel, false, false},
        {Action::no, true, false},
        {Action::yes, true, true},
    };
    for (const Case& c : cases) {
        // Each case must start from a new level, and the yes case can only prove its write if no
        // file was there. Taking an error code keeps remove from throwing when there is nothing to
        // remove.
        std::error_code ec;
        fs::remove(file(), ec);
        fs::remove(autosavePath(file()), ec); // kept by the case before
        Session t;
        std::string error;
        ASSERT_TRUE(openSession(t, file(), file(), error));
        act(t, Action::quit, 0);
        EXPECT_TRUE(t.quit); // nothing to lose
        // Cleared by hand, or the flag from the first quit would still be set when the second one
        // is checked.
        t.quit = false;
        pressButton(t, 1, cellX(1), cellY(1), 0);
        releaseButton(t);
        act(t, Action::quit, 0);
        EXPECT_FALSE(t.quit);
        EXPECT_EQ(t.view.prompt, Prompt::unsaved);
        act(t, c.answer, 0);
        EXPECT_EQ(t.quit, c.quits);
        EXPECT_EQ(fs::exists(file()), c.fileWritten);
        // Whatever the answer, no autosave outlives a session that ended.
        if (c.quits) {
            EXPECT_FALSE(fs::exists(autosavePath(file())));
        }
        closeSession(t);
    }
}

} // namespace edit_session_test

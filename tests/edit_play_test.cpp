// What the editor saves, played by the game: through the menu's option 3,
// and by the direct start the editor's test play uses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/host.h"
#include "edit_fixture.h"
#include "front_fixture.h"
#include "host/headless.h"
#include "host/options.h"
#include "level_file.h"
#include "session.h"

namespace edit_play_test {

using namespace zax::edit;

// Cells whose block's top-left corner is on a text cell, so the game's
// screen read back as text shows the block's mark there: odd columns
// (x = 20 column + 20 is a multiple of 8) and even rows.
struct Mark {
    int column, row, type;
};
constexpr Mark marks[] = {{1, 0, 3}, {3, 2, 13}, {11, 6, 9}, {9, 4, 5}};

int textRow(int row) {
    return (40 + 20 * row) / 8 + 1;
}
int textColumn(int column) {
    return (20 + 20 * column) / 8 + 1;
}

void expectMarks(std::map<std::string, std::string>& state) {
    for (const Mark& m : marks) {
        const std::string& row = state[front::rowKey(textRow(m.row))];
        EXPECT_EQ(front::at(row, textColumn(m.column), 1), std::string(1, front::blockMark(m.type)))
            << m.column << "," << m.row << "\n"
            << row;
    }
}

class EditPlay : public editfix::Engine {
  protected:
    // Paints the marks with the editor's mouse handling and saves.
    void paintAndSave(const std::string& name) {
        front::writeMarkedBlocks(game);
        zax::leveltool::loadGameSprites(game.path);
        Session s;
        std::string error;
        auto file = game.path / (name + ".zxb");
        ASSERT_TRUE(openSession(s, file, file, error)) << error;
        for (const Mark& m : marks) {
            pickType(s, m.type);
            pressButton(s, 1, 30 + 20 * m.column, 50 + 20 * m.row, 0);
            releaseButton(s);
        }
        act(s, Action::nextWall, 0);
        act(s, Action::nextWall, 0);
        act(s, Action::nextWall, 0);
        act(s, Action::save, 0);
        closeSession(s);
    }
};

TEST_F(EditPlay, TheSavedLevelLoadsThroughTheMenuAsPainted) {
    paintAndSave("mine");
    zax::setHost(nullptr);
    zax::resetGame();
    front::ScriptRun r;
    r.dir.write("mine.zxb", game.read("mine.zxb"));
    front::writeMarkedBlocks(r.dir);
    r.add(fixture::pastTitle).add("after 0.5 key 3").add("after 0.1 type mine");
    r.add("after 0.1 key enter").add("after 0.3 key 2").stateAfter(0.5, "play.txt");
    r.add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto state = r.state("play.txt");
    EXPECT_EQ(state["gameMode"], "2");
    EXPECT_EQ(state["wallStyle"], "3");
    expectMarks(state);
}

// The game run as the editor runs it, headless: straight into one game on
// the level and out when the game ends.
int runDirect(const fixture::TempDir& dir, const std::string& level, int players,
              const std::string& script, const std::string& endState) {
    fixture::TempDir scripts;
    scripts.write("run.script", script);
    std::string command =
        std::string("'") + ZAX_GAME_EXE + "' --dir '" + dir.path.string() +
        "' --seed 1 --headless --script '" + (scripts.path / "run.script").string() +
        "' --play-level " + level + (players ? " --players " + std::to_string(players) : "") +
        " --end-state '" + endState + "' 2>'" + (dir.path / "err.txt").string() + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EditPlay, DirectStartPlaysOneGameOnTheLevelAndEnds) {
    paintAndSave("mine");
    struct Case {
        int players;
        std::string mode;
    };
    for (const Case& c : {Case{0, "1"}, Case{1, "1"}, Case{2, "2"}}) {
        std::string first = (game.path / "first.txt").string(),
                    end = (game.path / "end.txt").string();
        // Start-up shows no title and waits for no key: play is under way
        // at once. Esc ends the game, its score screen waits for a key, and
        // then the program ends by itself, long before the script's end.
        int status = runDirect(
            game, "mine", c.players,
            "at 0.5 state " + first + "\nat 1 key esc\nat 4 key space\nat 30 quit\n", end);
        EXPECT_EQ(status, 0) << game.read("err.txt");
        auto state = fixture::readState(first);
        EXPECT_EQ(state["gameMode"], c.mode) << c.players;
        EXPECT_EQ(state["levelName"], "mine");
        EXPECT_EQ(state["wallStyle"], "3");
        EXPECT_NE(state["ballY"], "0");
        expectMarks(state);
        auto last = fixture::readState(end);
        EXPECT_LT(std::stod(last["time"]), 10.0) << "the run did not end with the game";
        EXPECT_EQ(last["gameOver"], "true");
    }
}

TEST_F(EditPlay, DirectStartRefusesWhatItCannotPlay) {
    struct Case {
        std::string args, error;
    };
    const Case cases[] = {
        {"--play-level nosuch", "no level nosuch.zxb among"},
        {"--play-level mine --players 3", "--players needs 1 or 2"},
        {"--players 2", "--players needs --play-level NAME"},
        {"--play-level mine --play x.demo", "--play-level cannot be used with --record or --play"},
    };
    game.write("mine.zxb", fixture::levelText(0, {}));
    for (const Case& c : cases) {
        std::string command = std::string("'") + ZAX_GAME_EXE + "' --dir '" + game.path.string() +
                              "' " + c.args + " 2>'" + (game.path / "err.txt").string() + "'";
        int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
        EXPECT_NE(game.read("err.txt").find(c.error), std::string::npos)
            << c.args << ": " << game.read("err.txt");
    }
}

} // namespace edit_play_test

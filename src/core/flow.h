#pragma once
// The program's single line of control: start-up, the outer loop, games,
// rallies and frames.
#include <string>

namespace zax {

// Start-up, then the outer loop for ever; ends only through ProgramExit.
// With a direct start set, one game on that level instead, then the end.
[[noreturn]] void runProgram();
// A game straight from the command line (the level editor's test play): the
// level of that name, against the computer (1 player) or two players (2);
// 0 players for the menu as usual.
void setDirectStart(const std::string& levelName, int players);
void startUp();
// Start-up without the title, the main screen and the key wait.
void startUpForOneGame();
[[noreturn]] void playOneLevel(const std::string& levelName, int players);
void outerLoopPass();
void playGame();
void playRally();
void playFrame();
// The ball's step in a rally, with the mend for rallies that never end: one
// for play and for the level tool's rallies alike.
void stepRallyBall();
void handleKey();
void finishGame();
void newServe();
void pointEffect();
// Every record of the engine back to the state before start-up.
void resetGame();

} // namespace zax

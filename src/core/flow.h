#pragma once
// The program's single line of control: start-up, the outer loop, games,
// rallies and frames.
namespace zax {

// Start-up, then the outer loop for ever; ends only through ProgramExit.
[[noreturn]] void runProgram();
void startUp();
void outerLoopPass();
void playGame();
void playRally();
void playFrame();
void handleKey();
void finishGame();
void newServe();
void pointEffect();
// Every store of the game back to the state before start-up.
void resetGame();

} // namespace zax

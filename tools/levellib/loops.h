#pragma once
// Rallies that never end: a cycle of the ball's way through the field that
// passes both paddle rows, with every ball met by a paddle's face, and the
// question whether the computer, moved by its own rules, meets it for ever.
//
// The ball's way is fixed by the field once both paddles return it off their
// faces (a face bounce turns the ball the same way wherever the paddle
// stands), so a cycle is one list of ball states. Player 1 can always be
// under the ball: its paddle is at least as fast as the ball. The computer
// follows a rising ball and wanders at random while the ball falls; it keeps
// the cycle up for ever when there is a set of its states (place and
// command) from which every wandering it may do ends where it meets every
// rising ball and comes back into that set. Its speed and size are those
// the cycle's own effects settle to, from any speeds and sizes the rally may
// bring into it.
#include <cstdint>
#include <memory>
#include <vector>

#include "check.h"

namespace zax::leveltool {

enum class Effect : std::uint8_t {
    none,
    speedUp1,
    slow1,
    speedUp2,
    slow2,
    enlarge1,
    enlarge2,
    shrink1,
    shrink2
};

struct BallLoop {
    std::vector<BallState> states; // the ball before each frame of one turn
    std::vector<Effect> effects;   // what each frame's ball step did to the paddles
};

struct LoopVerdict {
    bool bothRows = false; // the cycle meets both paddle rows
    bool endless = false;  // the computer keeps it up for ever from some of its states
    int parkedX = -1;      // and a paddle 1 left standing here keeps it up too, or -1
    // Without an endless rally: the mean frames the rally lasts in the cycle
    // before the computer misses, its rolls as the game draws them.
    double meanFrames = 0;
};

// Judges the loops of one field. Uses the game record, the frame buffer and
// the random generator and leaves them changed.
class LoopJudge {
  public:
    // `inField`: the effects of every colour the field holds; a rally may
    // bring any of their results into a loop.
    explicit LoopJudge(const std::vector<Effect>& inField);
    ~LoopJudge();
    LoopJudge(const LoopJudge&) = delete;
    LoopJudge& operator=(const LoopJudge&) = delete;
    // `meanTimes`: also the mean time of a loop that is not endless.
    LoopVerdict judge(const BallLoop& loop, bool meanTimes);

  private:
    LoopVerdict judgeNew(const BallLoop& loop, bool meanTimes);
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace zax::leveltool

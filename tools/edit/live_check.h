#pragma once
// The trap check and the rating of the level being edited. The check takes
// some tens of milliseconds and the rating longer, more than a frame, and both
// run the game's code on the engine's globals, so the editor runs them in a
// child process forked from itself (which has the sprites in memory already)
// and reads the results from a pipe as they come; a newer change stops a
// check still under way.
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model.h"

namespace zax::edit {

// A trap's cycle: the centre of the ball after each frame of one turn, and
// the paddle row it keeps to ("top", "bottom", "neither").
struct TrapPath {
    std::vector<std::pair<int, int>> points;
    std::string keepsTo;
    bool operator==(const TrapPath&) const = default;
};

struct CheckSummary {
    bool serveBlocked = false;
    std::string serveDetail;
    int trappedEntries = 0;
    int entryStates = 0;
    int longestFrames = 0; // the longest way from one paddle row to the other
    int serveFrames = 0;   // the longest way from a serve to a paddle row
    std::string trapFrom;  // where the first trapped ball enters, "(154,94) NE"
    int trapCount = 0;     // distinct cycles
    // The cycles to draw: neighbouring cycles (the ball one pixel over) look
    // the same, so each one here runs mostly where no earlier one does.
    std::vector<TrapPath> traps;
    bool trapped() const { return trapCount > 0; }
    bool operator==(const CheckSummary&) const = default;
};

// The level-rating model's verdict: the share of points a player model with
// a person's reaction time wins against the computer.
struct RatingSummary {
    int serves = 0;
    double winShare = 0;
    double meanRallyFrames = 0;
    bool operator==(const RatingSummary&) const = default;
};

// The level drawn into the engine's screen as the game draws it at a serve
// of campaign level `levelNumber`, without paddles or ball. Needs the sprites.
void drawLevel(const Level& level, int levelNumber);
constexpr int drawnTrapLimit = 12;

// Checks or rates the level on the spot; the engine's screen, game record and
// level grid are put back as they were.
CheckSummary checkLevel(const Level& level);
RatingSummary rateLevel(const Level& level);
// Seconds of the game's 70 Hz frames.
double framesToSeconds(int frames);

// The child's report: the check, then the rating, each a block of text.
std::string encodeSummary(const CheckSummary& s);
std::string encodeRating(const RatingSummary& r);
// A whole check block at the start of `text`, and how far it reaches.
std::optional<CheckSummary> decodeSummary(const std::string& text, std::size_t* used = nullptr);
std::optional<RatingSummary> decodeRating(const std::string& text);

struct BackgroundCheck {
    pid_t pid = -1;
    int fd = -1;
    std::string received;
    bool checkTaken = false; // the check's block has been handed out
};
struct CheckNews {
    std::optional<CheckSummary> check;
    std::optional<RatingSummary> rating;
    bool failed = false; // the child ended without a whole report
};
// Starts checking (and then rating) the level, stopping a check still running.
void startCheck(BackgroundCheck& check, const Level& level);
// What arrived since the last poll, without waiting.
CheckNews pollCheck(BackgroundCheck& check);
bool checkRunning(const BackgroundCheck& check);
void stopCheck(BackgroundCheck& check);

} // namespace zax::edit

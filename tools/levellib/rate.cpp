#include "rate.h"

#include <algorithm>
#include <random>
#include <vector>

#include "base/game_state.h"
#include "base/random.h"
#include "core/ball.h"
#include "core/engine_state.h"
#include "core/flow.h"
#include "play/paddles.h"

namespace zax::leveltool {

namespace {

// Player 1 as a person: it sees the ball a reaction time late, and so
// steers towards where the ball would be now had it kept the way it was
// going then; a bounce inside that time it does not know of yet. It stands
// still once the paddle's middle is close to that place. Its aim is off by
// a few pixels, afresh each time the ball turns towards it.
struct Player {
    int reactionFrames = 14;
    int aimError = 12;
    int parkedX = -1;
    bool predicting = false;
    std::mt19937 random;
    int aim = 0;
    bool coming = false;
    int turned = 0; // the frame the ball last turned towards or away from the paddle
    struct Seen {
        int x;
        bool east;
    };
    std::vector<Seen> seen; // by frame of the rally

    // The predicting model: where the ball it saw comes down, and from what.
    int predictedX = 0;
    int predictedFrom = -1;

    void serve() {
        seen.clear();
        coming = false;
        predictedFrom = -1;
        sights.clear();
    }
    PaddleCmd towards(int target) const {
        int middle = game.paddle1X + (20 + game.paddle1Size) / 2;
        if (target > middle + 1) return PaddleCmd::right;
        if (target < middle - 1) return PaddleCmd::left;
        return PaddleCmd::stop;
    }
    // Where the ball seen at (x, y, dir) reaches paddle 1's row, by the
    // game's own step on the field as it is now (put back afterwards).
    static int landing(int x, int y, BallDir dir) {
        GameState saved = game;
        auto savedScreen = screen.frameBuffer;
        int savedSound = settings.soundOn;
        settings.soundOn = 0;
        // The ball where it is now is no obstacle to the ball it saw.
        fillRect(game.ballX, game.ballY, game.ballX + 9, game.ballY + 9, 0);
        game.ballX = x;
        game.ballY = y;
        game.ballDir = dir;
        int result = x + 4;
        for (int i = 0; i < 2000; ++i) {
            if (game.ballY >= 180 && isSouth(game.ballDir)) {
                result = game.ballX + 4 + (isEast(game.ballDir) ? 1 : -1);
                break;
            }
            stepBall();
        }
        screen.frameBuffer = savedScreen;
        settings.soundOn = savedSound;
        game = saved;
        return result;
    }
    PaddleCmd command() {
        if (parkedX >= 0) {
            if (game.paddle1X < parkedX - 1) return PaddleCmd::right;
            if (game.paddle1X > parkedX + 1) return PaddleCmd::left;
            return PaddleCmd::stop;
        }
        if (predicting) return predictingCommand();
        seen.push_back({game.ballX + 4, isEast(game.ballDir)});
        bool south = isSouth(game.ballDir);
        if (south && !coming) aim = std::uniform_int_distribution<int>(-aimError, aimError)(random);
        if (south != coming) turned = static_cast<int>(seen.size());
        coming = south;
        // Waiting for the ball to come back, or not yet seen it turn.
        if (!south || static_cast<int>(seen.size()) - turned < reactionFrames)
            return PaddleCmd::stop;
        int n = static_cast<int>(seen.size());
        int late = std::min(reactionFrames, n - 1);
        const Seen& then = seen[n - 1 - late];
        int target = then.x + (then.east ? late : -late) + aim;
        return towards(target);
    }
    // Sees the ball's place and way a reaction time late, as the following
    // model does, and works out where it will come down; a bounce it has not
    // seen yet it does not know of.
    struct Sight {
        int x, y;
        BallDir dir;
    };
    std::vector<Sight> sights;
    PaddleCmd predictingCommand() {
        sights.push_back({game.ballX, game.ballY, game.ballDir});
        seen.push_back({game.ballX + 4, false});
        int n = static_cast<int>(sights.size());
        if (n <= reactionFrames) return PaddleCmd::stop;
        const Sight& then = sights[n - 1 - reactionFrames];
        if (!isSouth(then.dir)) {
            coming = false;
            return PaddleCmd::stop;
        }
        if (!coming) aim = std::uniform_int_distribution<int>(-aimError, aimError)(random);
        coming = true;
        // A new prediction whenever the way it sees changes.
        const Sight& before = sights[std::max(0, n - 2 - reactionFrames)];
        if (predictedFrom < 0 || before.dir != then.dir) {
            predictedX = landing(then.x, then.y, then.dir);
            predictedFrom = n;
        }
        return towards(predictedX + aim);
    }
};

// Where the step from the ball's place arrives: 2 at paddle 2's face (row
// 29), 1 at paddle 1's (row 190), 0 at neither.
int arrivalOf(int y, BallDir dir) {
    bool north = isNorth(dir);
    if (y == 30 && north) return 2;
    if (y == 180 && !north) return 1;
    return 0;
}

// The ball stands where it leaves paddle `side`'s row for the field.
bool leaving(int side) {
    bool north = isNorth(game.ballDir);
    if (side == 2) return !north && (game.ballY == 30 || game.ballY == 31);
    return north && (game.ballY == 180 || game.ballY == 179);
}

// The step from (x, row 30 or 180) was a bounce off a paddle's face: the
// ball one pixel on in x, the same way, and one pixel back into the field.
bool faceBounce(int side, int x, bool east) {
    bool nowEast = isEast(game.ballDir);
    int y = side == 2 ? 31 : 179;
    return game.ballY == y && nowEast == east && game.ballX == x + (east ? 1 : -1);
}

struct Rally {
    int frames = 0;
    int winner = 0; // 1, 2, or 0 unfinished
    int serveFrames = 0;
    int longestLeg = 0;
};

// One rally as the game plays it (a serve, then frames until a point) with
// the keys of player 1 given by the player model.
Rally playOne(Player& player, int cap, bool noPlayer, bool idle) {
    newServe();
    if (noPlayer) game.paddle1Size = -1;
    drawArena();
    player.serve();
    Rally r;
    // The side the ball last reached, and the frame it was first seen
    // leaving that side since (-1 not yet): a way across as the check counts it.
    int legSide = 0, legStart = -1;
    while (true) {
        game.paddle1Cmd = player.command();
        if (idle) game.paddle1Cmd = PaddleCmd::none;
        int arrival = arrivalOf(game.ballY, game.ballDir);
        int x = game.ballX;
        bool east = isEast(game.ballDir);
        stepRallyBall();
        movePaddle1();
        movePaddle2Computer();
        ++r.frames;
        if (arrival != 0 && legSide == 0) r.serveFrames = r.frames;
        // The check returns a ball that comes back to its own side off the
        // paddle's face; one the real paddle meets otherwise leaves again in
        // a state of its own, from which the way across is counted anew.
        if (arrival != 0 && arrival != legSide) {
            if (legStart >= 0) r.longestLeg = std::max(r.longestLeg, r.frames - legStart);
            legSide = arrival;
            legStart = -1;
        } else if (arrival != 0 && !faceBounce(arrival, x, east)) {
            legStart = -1;
        }
        if (legSide != 0 && legStart < 0 && leaving(legSide)) legStart = r.frames;
        if (game.ballY + 10 >= 200) {
            r.winner = 2;
            break;
        }
        if (game.ballY <= 20) {
            r.winner = 1;
            break;
        }
        if (r.frames >= cap) break;
    }
    resetRallyEffects();
    return r;
}

} // namespace

void setUpCampaignMatch(int levelNumber) {
    setMatchStartValues();
    program.gameMode = GameMode::campaign;
    campaign.level = levelNumber;
    settings.soundOn = 0;
}

RateResult rateLevel(const LevelData& level, int levelNumber, const RateOptions& options) {
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    setUpCampaignMatch(levelNumber);
    game.points1 = game.points2 = 0;
    seedRandom(options.seed);

    Player player;
    player.reactionFrames = options.reactionFrames;
    player.aimError = options.aimError;
    player.parkedX = options.parkedX;
    player.predicting = options.predicting;
    player.random.seed(options.seed);
    RateResult result;
    long totalFrames = 0;
    for (int i = 0; i < options.serves; ++i) {
        Rally r = playOne(player, options.rallyFrameCap, options.noPlayer, options.idlePlayer);
        ++result.serves;
        (r.winner == 1 ? result.points1 : r.winner == 2 ? result.points2 : result.unfinished)++;
        totalFrames += r.frames;
        result.longestRallyFrames = std::max(result.longestRallyFrames, r.frames);
        result.longestServeFrames = std::max(result.longestServeFrames, r.serveFrames);
        result.longestSideToSideFrames = std::max(result.longestSideToSideFrames, r.longestLeg);
    }
    if (result.serves > 0) {
        result.winShare = static_cast<double>(result.points1) / result.serves;
        result.meanRallyFrames = static_cast<double>(totalFrames) / result.serves;
    }
    restoreEngineState(saved);
    return result;
}

const std::vector<PlayerModel>& playerModels() {
    static const std::vector<PlayerModel> models = {
        {"follow-0.15s", 10, 8, false},  {"follow-0.25s", 18, 12, false},
        {"follow-0.35s", 25, 16, false}, {"follow-0.25s-wide", 18, 24, false},
        {"predict-0.25s", 18, 12, true},
    };
    return models;
}

void applyModel(RateOptions& options, const PlayerModel& model) {
    options.reactionFrames = model.reactionFrames;
    options.aimError = model.aimError;
    options.predicting = model.predicting;
}

GameTally playGames(const LevelData& level, int levelNumber, const RateOptions& options,
                    int games) {
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    GameTally tally;
    for (int g = 0; g < games; ++g) {
        setUpCampaignMatch(levelNumber);
        game.points1 = game.points2 = 0;
        seedRandom(options.seed + static_cast<unsigned>(g));
        Player player;
        player.reactionFrames = options.reactionFrames;
        player.aimError = options.aimError;
        player.parkedX = options.parkedX;
        player.predicting = options.predicting;
        player.random.seed(options.seed + static_cast<unsigned>(g));
        ++tally.games;
        int frames = 0;
        bool finished = true;
        while (game.points1 < 4 && game.points2 < 4) {
            Rally r = playOne(player, gameFrameCap - frames, options.noPlayer, options.idlePlayer);
            frames += r.frames;
            if (r.winner == 0) {
                finished = false;
                break;
            }
            (r.winner == 1 ? game.points1 : game.points2)++;
        }
        tally.frames += frames;
        tally.longestGameFrames = std::max(tally.longestGameFrames, frames);
        if (!finished)
            ++tally.unfinished;
        else
            (game.points1 == 4 ? tally.won : tally.lost)++;
    }
    restoreEngineState(saved);
    return tally;
}

} // namespace zax::leveltool

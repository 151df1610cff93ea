/*
 * Runs the program from start-up through menu, games and results. runProgram either plays one
 * chosen level and exits, or starts up and repeats outerLoopPass without end. A game is a series
 * of rallies, each a loop of frames that lasts until roundOver; playGame then scores the ball's
 * final position and stops at 4 points or on quitting. The parts talk through the shared records,
 * so the order matters: settings before game data, effects before their reset, and results before
 * the points are cleared.
 */
#include "core/flow.h"

#include "base/errors.h"
#include "base/game_state.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "base/rounding.h"
#include "core/ball.h"
#include "core/engine_state.h"
#include "front/ending.h"
#include "front/error_screen.h"
#include "front/highscores.h"
#include "front/menu.h"
#include "front/settings.h"
#include "play/level.h"
#include "play/paddles.h"
#include "play/pieces.h"
#include "play/rally_mend.h"
#include "sound/sound.h"
#include "video/delay.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/retrace.h"
#include "video/screen.h"

namespace zax {

namespace {

// What the allocations of the game's large tables leave: reported, as the
// original did, after the stores have been created.
long freeArrayMemory() {
    // Counts what the stores hold at the moment of the call, so createStores has to run first; the
    // total is taken from 640 * 1024 bytes.
    long used = 0;
    for (const auto& s : sprites.blockSprites)
        used += static_cast<long>(s.bytes.size());
    for (int i = 0; i < 3; ++i)
        used += static_cast<long>(sprites.paddle1Sprites[i].bytes.size() +
                                  sprites.paddle2Sprites[i].bytes.size() +
                                  sprites.eraser[i].bytes.size());
    used += static_cast<long>(sprites.ballSprite.bytes.size() + sprites.endPicture.bytes.size());
    used += static_cast<long>(soundBank.size() * sizeof(SoundRecord));
    used += static_cast<long>(sizeof(LevelGrid));
    constexpr long conventionalMemory = 655360;
    return conventionalMemory - used;
}

void sparks(int paddleX, int size, int baseY) {
    for (int n = 0; n < 20; ++n) {
        // Offsets run from size + 1 to size + 20 across and 1 to 9 down, in colours 20 to 29, so a
        // wider paddle shifts the sparks to the right.
        int sx = floorValue(randomFraction() * 20) + size + 1;
        int sy = floorValue(randomFraction() * 9) + 1;
        int c = floorValue(randomFraction() * 10) + 20;
        setPixel(paddleX + sx, baseY + sy, c);
    }
}

void finishTwoPlayerGame() {
    campaign.wins1 = 0;
    campaign.wins2 = 0;
    clearScreen();
    writeLine("Final Score");
    writeLine("");
    writeText("Player 1: ");
    writeNumberLine(game.points1);
    writeText("Player 2: ");
    writeNumberLine(game.points2);
    writeLine("");
    if (game.points2 < game.points1) {
        setTextColour(1);
        writeLine("Player 1 is the winner!");
    } else if (game.points2 > game.points1) {
        setTextColour(2);
        writeLine("Player 2 is the winner!");
    } else {
        setTextColour(4);
        writeLine("We have a draw!");
    }
    delayUnits(2.0f);
    waitAnyKey();
}

void campaignLost() {
    setTextColour(2);
    drawMessageBox();
    setCursor(14, 14);
    writeLine("You have lost.");
    delayUnits(2.0f);
    waitAnyKey();
    // The high score check comes before endCampaign, which clears the level and the wins.
    checkHighScore();
    endCampaign();
}

void campaignWon() {
    setTextColour(1);
    drawMessageBox();
    setCursor(14, 8);
    writeLine("Advancing to next level...");
    delayUnits(3.0f);
    // Level 46 stands for a finished campaign and is not loaded: winning level 45 raises the level
    // to 46, shows the area screen and then the completion screen. Winning level 15 shows the area
    // screen and loads level 16.
    if (campaign.level < 46) ++campaign.level;
    ++campaign.wins1;
    if (campaign.level == 16 || campaign.level == 31 || campaign.level == 46) areaBeatenScreen();
    if (campaign.level < 46) {
        game.levelName = "level" + std::to_string(campaign.level);
        loadLevel();
    }
    if (campaign.level == 46) campaignCompletedScreen();
}

void finishCampaignGame() {
    // A game left early counts as lost whatever the score: quitting at 3 to 1 makes it 3 to 4.
    if (game.points1 < 4 && game.points2 < 4) game.points2 = 4;
    if (game.points1 < game.points2)
        campaignLost();
    else if (game.points2 < game.points1)
        campaignWon();
}

struct DirectStart {
    std::string levelName;
    int players = 0;
};
// Zero players means that no direct start was asked for. This is not part of EngineState, so
// resetGame leaves it alone.
DirectStart directStart;

void createStores() {
    armErrorHandler(handleError);
    createSpriteStore();
    clearLevelGrid();
    createSoundBank();
    soundPorts.sbBase = defaultSbBase;
    delayTimer.delayUnit = calibrateDelay();
}

void readSettingsAtStart() {
    setTextColour(12);
    // The stage is set around the read so that an error raised inside it can be told from later
    // ones.
    program.startupStage = StartupStage::readingSettings;
    readSettings();
    program.startupStage = StartupStage::started;
}

void loadGameData() {
    loadSprites();
    // Depends on the settings having been read; with sound off the bank is not loaded.
    if (settings.soundOn != 0) {
        loadSoundBank();
        setMasterVolume(15, 15);
    }
}

} // namespace

void setDirectStart(const std::string& levelName, int players) {
    directStart = {levelName, players};
}

void resetGame() {
    armErrorHandler(handleError);
    // Default records have an empty sound bank, among other things, so the stores are created
    // again afterwards.
    restoreEngineState(EngineState{});
    resetScreen();
    createSpriteStore();
    clearLevelGrid();
    createSoundBank();
}

void startUp() {
    createStores();
    readSettingsAtStart();
    setGraphicsMode();
    writeText("Free array memory:");
    writeNumberLine(freeArrayMemory());
    writeLine("Please wait...");
    fadeOutAll();
    showPicture("RETRO.FSI");
    fadeInAll();
    loadGameData();
    fadeOutAll();
    showMainScreen();
    fadeInAll();
    // Drops keys pressed during loading, which would otherwise answer the prompt at once.
    discardKeys();
    setCursor(14, 13);
    writeLine("Press any key..");
    waitAnyKey();
    // Seeding after the key wait lets the moment of the key press decide the seed, unless a fixed
    // clock seed is set.
    seedRandomFromClock();
}

void outerLoopPass() {
    // After a won campaign level the mode is still campaign, so the next level starts without the
    // menu; endCampaign brings the menu back by setting twoPlayers.
    if (program.gameMode == GameMode::twoPlayers) mainMenu();
    playGame();
    finishGame();
    game.points1 = 0;
    game.points2 = 0;
    game.gameOver = false;
    game.quitGame = false;
}

// The erasers are captured from the top-left corner of a screen cleared to
// colour 0, which is what the title picture has there.
void startUpForOneGame() {
    createStores();
    readSettingsAtStart();
    setGraphicsMode();
    loadGameData();
    seedRandomFromClock();
}

void playOneLevel(const std::string& levelName, int players) {
    startUpForOneGame();
    // Any count other than 2 puts the computer on paddle 2, yet the game still ends with the
    // two-player score screen.
    program.gameMode = players == 2 ? GameMode::twoPlayers : GameMode::campaign;
    game.levelName = levelName;
    loadLevel();
    playGame();
    finishTwoPlayerGame();
    endProgram(0);
}

void runProgram() {
    // playOneLevel does not come back, because endProgram throws.
    if (directStart.players != 0) playOneLevel(directStart.levelName, directStart.players);
    startUp();
    for (;;)
        outerLoopPass();
}

void playGame() {
    while (!game.gameOver) {
        newServe();
        drawArena();
        playRally();
        pointEffect();
        // Must follow pointEffect, which places its sparks by the paddle sizes of the rally just
        // played.
        resetRallyEffects();
        // A ball at y 190 or below on the screen scores for player 2, one at y 20 or above for
        // player 1. Quitting with the ball in between scores for neither.
        if (game.ballY + 10 >= 200)
            ++game.points2;
        else if (game.ballY <= 20)
            ++game.points1;
        if (game.points1 == 4 || game.points2 == 4 || game.quitGame) game.gameOver = true;
        // Without this the next playRally would return before its first frame.
        game.roundOver = false;
        drawStatusLine();
    }
}

void stepRallyBall() {
    // stepBall may change the direction, so the old one is kept for mendRally.
    BallDir before = game.ballDir;
    stepBall();
    mendRally(before);
}

void playFrame() {
    handleKey();
    stepRallyBall();
    movePaddle1();
    if (program.gameMode == GameMode::twoPlayers)
        movePaddle2Human();
    else
        movePaddle2Computer();
    cycleGlow();
    if (settings.frameDelay > 0) delayUnits(settings.frameDelay);
    waitRetraceStart();
    if (game.ballY + 10 >= 200 || game.ballY <= 20 || game.quitGame) game.roundOver = true;
}

void playRally() {
    while (!game.roundOver)
        playFrame();
}

namespace {

constexpr char escape = 27;

char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void pause() {
    drawMessageBox();
    setCursor(14, 17);
    writeLine("Paused");
    discardKeys();
    waitAnyKey();
    // Repaints the arena that the message box covered.
    drawArena();
}

} // namespace

// A read gives one character, or a zero and the scan code of an extended key.
void handleKey() {
    std::string key = readKey();
    if (key.size() == 2) {
        // Through the unsigned type a scan code above 127, such as 133, does not turn negative.
        auto scan = static_cast<std::uint8_t>(key[1]);
        if (scan == scanCode::left)
            game.paddle2Cmd = PaddleCmd::left;
        else if (scan == scanCode::right)
            game.paddle2Cmd = PaddleCmd::right;
        else if (scan == scanCode::down)
            game.paddle2Cmd = PaddleCmd::stop;
        return;
    }
    // With no key waiting the commands stay, so a paddle keeps its last order until another key
    // changes it.
    if (key.size() != 1) return;
    switch (upperCase(key[0])) {
    case 'A': game.paddle1Cmd = PaddleCmd::left; break;
    case 'D': game.paddle1Cmd = PaddleCmd::right; break;
    case 'S': game.paddle1Cmd = PaddleCmd::stop; break;
    case 'P': pause(); break;
    case escape: game.quitGame = true; break;
    default: break;
    }
}

void finishGame() {
    if (program.gameMode == GameMode::twoPlayers)
        finishTwoPlayerGame();
    else
        finishCampaignGame();
}

void newServe() {
    constexpr BallDir serves[4] = {BallDir::northEast, BallDir::southEast, BallDir::southWest,
                                   BallDir::northWest};
    // A fraction of 0.6 gives floor(2.4) + 1 = 3, which serves south-west; the fraction stays
    // below 1, so r is at most 4.
    int r = floorValue(randomFraction() * 4) + 1;
    game.ballDir = serves[r - 1];
    game.paddle1Cmd = PaddleCmd::none;
    game.paddle2Cmd = PaddleCmd::none;
    game.ballX = 154;
    game.ballY = 94;
    game.paddle1X = 149;
    game.paddle2X = 149;
    startRallyMend();
}

// Relies on the ball still lying where the rally ended, before newServe moves it. After a quit in
// mid-field only the volume is set.
void pointEffect() {
    setMasterVolume(15, 15);
    if (game.ballY <= 20) {
        fillRect(20, 20, 299, 39, 0);
        if (settings.soundOn != 0) playSound(3);
        sparks(game.paddle2X, game.paddle2Size, 20);
        delayUnits(2.5f);
    } else if (game.ballY + 10 >= 200) {
        fillRect(20, 180, 299, 199, 0);
        if (settings.soundOn != 0) playSound(6);
        sparks(game.paddle1X, game.paddle1Size, 190);
        delayUnits(2.5f);
    }
}

} // namespace zax

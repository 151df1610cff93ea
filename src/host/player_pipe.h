#pragma once
// A player in another program, in lock-step with the headless host: at each
// key read the host writes one line of what the player sees and reads one
// line of keys back before the read looks at the queue. The answers are the
// only thing that reaches the game, and the host's clock moves as without
// them, so a player that answers the same lines the same way gets the same
// game, however long it takes to answer.
//
// The host's lines (one per key read, and one per millisecond that a read
// or a picture waits for a key):
//   read|wait INDEX frame F mode graphics|text gameMode M level L
//     points1 P points2 P ballX X ballY Y ballDir NE|SE|SW|NW|-
//     paddle1X X paddle1Size S paddle1Speed V paddle1Cmd l|r|s|-
//     paddle2X X paddle2Size S paddle2Speed V roundOver B gameOver B
//   end STATUS      (the run is over: its exit status)
// The player's answer: `none`, `quit`, or key names separated by spaces
// (the script's names: a, space, esc, left, ...).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_codes.h"

namespace zax {

// Far longer than any answer (15 keys of the longest name).
constexpr std::size_t playerLineLongest = 1024;

struct PlayerAnswer {
    bool quit = false;
    std::vector<KeyPress> keys;
};

// The answer on one line (without its newline), or an error in `error`.
std::optional<PlayerAnswer> parsePlayerAnswer(std::string_view line, std::string& error);

// What the player sees at key read `index` (`waiting`: again, while the
// game waits for a key), from the game's shared records, without newline.
std::string playerView(long index, bool waiting, double time);

// The player's two ends: lines go out on `out`, answers come in on `in`.
struct PlayerPipe {
    int in = 0;
    int out = 1;
    // Writes `line` and its newline; false (and why in `error`) when the
    // player has gone.
    bool send(const std::string& line, std::string& error);
    // The next answer line, without its newline; nothing (and why in
    // `error`) at the end of the input, on a read error or a line longer
    // than playerLineLongest.
    std::optional<std::string> receive(std::string& error);

  private:
    std::string buffered; // read beyond the last line
    bool ended = false;   // the input is at its end
};

// A line of the player's input as a message shows it: printable, cut short.
std::string shownLine(std::string_view line);

} // namespace zax

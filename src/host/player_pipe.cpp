/*
 * Exchanges text lines with a player program over two file descriptors. playerView() formats the
 * shared game records into one line, send() writes it out, receive() cuts the incoming bytes into
 * lines, and parsePlayerAnswer() turns such a line into keys or a request to quit. Failures come
 * back as a message in `error`, with the player's text passed through shownLine() first.
 */
#include "host/player_pipe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unistd.h>
#include <utility>

#include "base/game_state.h"
#include "base/keyboard.h"
#include "host/keys.h"
#include "video/retrace.h"
#include "video/screen.h"

namespace zax {

std::optional<PlayerAnswer> parsePlayerAnswer(std::string_view line, std::string& error) {
    // Accepts lines that end in CR LF, since receive() removes only the LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32 && c != '\t') {
            // Without the cast above, bytes from 128 up would be negative where char is signed and
            // be refused as control characters.
            error = "a control character in the line '" + shownLine(line) + "'";
            return std::nullopt;
        }
    std::vector<std::string> words;
    std::istringstream split{std::string(line)};
    for (std::string w; split >> w;)
        words.push_back(w);
    if (words.empty()) {
        error = "an empty line (no key is 'none')";
        return std::nullopt;
    }
    PlayerAnswer answer;
    // These two words are special only when alone on the line. `none` returns an answer with no
    // keys and quit false.
    if (words.size() == 1 && (words[0] == "none" || words[0] == "quit")) {
        answer.quit = words[0] == "quit";
        return answer;
    }
    if (words.size() > static_cast<std::size_t>(keyQueueCapacity)) {
        error = "more keys than the keyboard holds (" + std::to_string(keyQueueCapacity) +
                ") in the line '" + shownLine(line) + "'";
        return std::nullopt;
    }
    // One unknown name rejects the whole line, so the caller does not get half an answer.
    for (const std::string& w : words) {
        auto key = keyByName(w);
        if (!key) {
            error = "unknown key '" + shownLine(w) + "' in the line '" + shownLine(line) + "'";
            return std::nullopt;
        }
        answer.keys.push_back(*key);
    }
    return answer;
}

std::string playerView(long index, bool waiting, double time) {
    std::ostringstream out;
    auto pair = [&](const char* name, const auto& value) { out << ' ' << name << ' ' << value; };
    auto flag = [&](const char* name, bool value) { pair(name, value ? "true" : "false"); };
    auto command = [&](const char* name, PaddleCmd c) {
        // A command without a letter, like a ball direction without a name below, is written as
        // '-', so each name keeps a value after it and the words stay in step.
        char letter = paddleCmdLetter(c);
        pair(name, letter ? letter : '-');
    };
    out << (waiting ? "wait " : "read ") << index;
    pair("frame", refreshIndex(time));
    pair("mode", screen.mode == ScreenMode::graphics ? "graphics" : "text");
    pair("gameMode", static_cast<int>(program.gameMode));
    pair("level", campaign.level);
    pair("points1", game.points1);
    pair("points2", game.points2);
    pair("ballX", game.ballX);
    pair("ballY", game.ballY);
    const char* dir = ballDirName(game.ballDir);
    pair("ballDir", *dir ? dir : "-");
    pair("paddle1X", game.paddle1X);
    pair("paddle1Size", game.paddle1Size);
    pair("paddle1Speed", game.paddle1Speed);
    command("paddle1Cmd", game.paddle1Cmd);
    pair("paddle2X", game.paddle2X);
    pair("paddle2Size", game.paddle2Size);
    pair("paddle2Speed", game.paddle2Speed);
    flag("roundOver", game.roundOver);
    flag("gameOver", game.gameOver);
    return out.str();
}

bool PlayerPipe::send(const std::string& line, std::string& error) {
    std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from `done`; a call
        // interrupted by a signal is repeated.
        ssize_t n = ::write(out, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EPIPE is seen only if the process ignores or handles SIGPIPE, whose default action
            // ends it.
            error = errno == EPIPE
                        ? std::string("the player closed its input")
                        : std::string("cannot write to the player: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> PlayerPipe::receive(std::string& error) {
    for (;;) {
        // Looks in the buffer before reading: when one read brings two answers, the second is
        // returned by the next call without waiting for more input.
        if (auto newline = buffered.find('\n'); newline != std::string::npos) {
            // A line of 1024 bytes passes and one of 1025 fails. The long line stays in the
            // buffer, so later calls fail the same way.
            if (newline > playerLineLongest) break;
            std::string line = buffered.substr(0, newline);
            buffered.erase(0, newline + 1);
            return line;
        }
        // Stops a line without end from growing the buffer: at most 1024 + 512 = 1536 bytes are
        // held.
        if (buffered.size() > playerLineLongest) break;
        if (ended) {
            if (buffered.empty()) {
                error = "the player closed its output";
                return std::nullopt;
            }
            // A last line without its newline still counts.
            return std::exchange(buffered, {});
        }
        char chunk[512];
        ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read from the player: ") + std::strerror(errno);
            return std::nullopt;
        }
        // The end is only noted here; the next turn of the loop still hands out what is buffered,
        // and the call after that reports the end.
        if (n == 0)
            ended = true;
        else
            buffered.append(chunk, static_cast<std::size_t>(n));
    }
    error = "a line longer than " + std::to_string(playerLineLongest) + " bytes, starting '" +
            shownLine(std::string_view(buffered).substr(0, 40)) + "'";
    return std::nullopt;
}

std::string shownLine(std::string_view line) {
    constexpr std::size_t longest = 60;
    std::string shown;
    for (std::size_t i = 0; i < line.size() && i < longest; ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        // The backslash is escaped too, so `\x09` in a message means a tab and not four typed
        // characters. The limit counts input bytes; the shown text can be longer.
        if (c >= 32 && c < 127 && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    if (line.size() > longest) shown += "...";
    return shown;
}

} // namespace zax

/*
 * Checks and rates a level in a forked child process so the editor can go on working meanwhile.
 * The child sends its results as text through a pipe, first the check and then the rating; the
 * editor calls pollCheck repeatedly to collect them without blocking. The BackgroundCheck holds
 * the child's pid, the pipe's read end and the text received so far, and one such object serves
 * one child at a time. The encode and decode functions define the text format and must change
 * together.
 */
#include "live_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "base/game_state.h"
#include "levellib/check.h"
#include "levellib/rate.h"
#include "play/level.h"
#include "video/screen.h"

namespace zax::edit {

namespace {

leveltool::LevelData levelData(const Level& level) {
    leveltool::LevelData data;
    data.wallStyle = level.wallStyle;
    // The editor counts cells from 0, while the checker's grid has its blocks starting at
    // firstBlockColumn and firstBlockRow.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            data.grid.at(column + firstBlockColumn, row + firstBlockRow) = level.at(column, row);
    return data;
}

// The pixels near the paths chosen so far.
struct Coverage {
    // Each path point marks a 7 x 7 square, so a path running up to 3 pixels beside another counts
    // as the same.
    static constexpr int margin = 3;
    std::vector<bool> near = std::vector<bool>(screenWidth * screenHeight, false);
    bool covered(int x, int y) const {
        // Points off the screen count as covered. The add method relies on this to stay inside the
        // buffer.
        return x < 0 || y < 0 || x >= screenWidth || y >= screenHeight || near[y * screenWidth + x];
    }
    bool mostlyCovers(const TrapPath& path) const {
        std::size_t hits = 0;
        for (auto [x, y] : path.points)
            hits += covered(x, y);
        // More than half must be covered: 6 of 10 points are enough, 5 are not. An empty path is
        // never mostly covered.
        return hits * 2 > path.points.size();
    }
    void add(const TrapPath& path) {
        for (auto [x, y] : path.points)
            for (int dy = -margin; dy <= margin; ++dy)
                for (int dx = -margin; dx <= margin; ++dx)
                    if (!covered(x + dx, y + dy)) near[(y + dy) * screenWidth + x + dx] = true;
    }
};

// Leaves the pid alone, so the child must still be reaped afterwards.
void closeCheck(BackgroundCheck& check) {
    if (check.fd >= 0) ::close(check.fd);
    check.fd = -1;
    check.received.clear();
    check.checkTaken = false;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take just part of the text, so writing goes on from where it stopped. An
        // interrupted call is repeated; any other error drops the rest, and the reader then finds
        // the message incomplete.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void reap(BackgroundCheck& check) {
    // Blocks until the child has ended, so callers first kill it or see its output finish. The
    // test keeps -1 away from waitpid, where it would mean any child.
    if (check.pid > 0) ::waitpid(check.pid, nullptr, 0);
    check.pid = -1;
}

} // namespace

void drawLevel(const Level& level, int levelNumber) {
    leveltool::drawLevelData(levelData(level), levelNumber);
}

CheckSummary checkLevel(const Level& level) {
    leveltool::CheckResult r = leveltool::checkLevel(levelData(level));
    CheckSummary s;
    s.serveBlocked = r.serveBlocked;
    s.serveDetail = r.serveDetail;
    s.trappedEntries = r.trappedEntries;
    s.entryStates = r.entryStates;
    s.longestFrames = r.longestFrames;
    s.serveFrames = r.serveFrames;
    // Counts all traps found, while s.traps holds just the distinct paths picked for drawing, up
    // to drawnTrapLimit.
    s.trapCount = static_cast<int>(r.traps.size());
    if (!r.traps.empty()) s.trapFrom = leveltool::describe(r.traps.front().entry);
    Coverage drawn;
    for (const leveltool::Trap& trap : r.traps) {
        if (static_cast<int>(s.traps.size()) == drawnTrapLimit) break;
        TrapPath path;
        path.keepsTo = leveltool::describe(trap.keepsTo);
        for (auto [x, y] : trap.path)
            path.points.push_back({x + 5, y + 5});
        // The comparison must come before add, or the path would be covered by its own points and
        // always be dropped.
        if (drawn.mostlyCovers(path)) continue;
        drawn.add(path);
        s.traps.push_back(std::move(path));
    }
    return s;
}

RatingSummary rateLevel(const Level& level) {
    leveltool::RateResult r = leveltool::rateLevel(levelData(level), 1);
    return {r.serves, r.winShare, r.meanRallyFrames};
}

double framesToSeconds(int frames) {
    // 701 frames come to about 10 seconds.
    return frames / 70.086;
}

std::string encodeSummary(const CheckSummary& s) {
    std::ostringstream out;
    out << "check " << s.serveBlocked << ' ' << s.trappedEntries << ' ' << s.entryStates << ' '
        << s.longestFrames << ' ' << s.serveFrames << ' ' << s.trapCount << ' ' << s.traps.size()
        << '\n';
    out << "serve " << s.serveDetail << '\n' << "from " << s.trapFrom << '\n';
    for (const TrapPath& t : s.traps) {
        // This is read back as a single word, so keepsTo must not be empty or contain blanks. The
        // serve and from texts take the rest of their line and may hold blanks, but no line break.
        out << t.keepsTo << ' ' << t.points.size();
        for (auto [x, y] : t.points)
            out << ' ' << x << ' ' << y;
        out << '\n';
    }
    out << "end\n";
    return out.str();
}

std::string encodeRating(const RatingSummary& r) {
    std::ostringstream out;
    out << "rating " << r.serves << ' ' << r.winShare << ' ' << r.meanRallyFrames << '\n';
    return out.str();
}

std::optional<CheckSummary> decodeSummary(const std::string& text, std::size_t* used) {
    // Nothing is parsed until the end line has arrived whole, so a partly received message gives
    // an empty result and can be tried again with more text.
    std::size_t end = text.find("\nend\n");
    if (end == std::string::npos) return std::nullopt;
    std::istringstream in(text.substr(0, end + 5));
    CheckSummary s;
    std::string word;
    std::size_t traps = 0;
    if (!(in >> word) || word != "check") return std::nullopt;
    if (!(in >> s.serveBlocked >> s.trappedEntries >> s.entryStates >> s.longestFrames >>
          s.serveFrames >> s.trapCount >> traps) ||
        traps > 10000)
        return std::nullopt;
    // The number before leaves its line end unread; without this the next getline would return an
    // empty line and the serve test would fail.
    in.ignore(1);
    std::string line;
    if (!std::getline(in, line) || line.rfind("serve ", 0) != 0) return std::nullopt;
    s.serveDetail = line.substr(6);
    if (!std::getline(in, line) || line.rfind("from ", 0) != 0) return std::nullopt;
    s.trapFrom = line.substr(5);
    for (std::size_t i = 0; i < traps; ++i) {
        TrapPath t;
        std::size_t n = 0;
        if (!(in >> t.keepsTo >> n) || n > 1000000) return std::nullopt;
        for (std::size_t k = 0; k < n; ++k) {
            int x, y;
            if (!(in >> x >> y)) return std::nullopt;
            t.points.push_back({x, y});
        }
        s.traps.push_back(std::move(t));
    }
    if (!(in >> word) || word != "end") return std::nullopt;
    // Tells the caller where the message stops, 5 characters on from the found line break, so that
    // the rating behind it can be kept.
    if (used) *used = end + 5;
    return s;
}

std::optional<RatingSummary> decodeRating(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    RatingSummary r;
    if (!(in >> word) || word != "rating" || !(in >> r.serves >> r.winShare >> r.meanRallyFrames))
        return std::nullopt;
    return r;
}

void startCheck(BackgroundCheck& check, const Level& level) {
    // Starting over an unfinished check would lose its pid and pipe, so the old child is ended
    // first.
    stopCheck(check);
    int fds[2];
    // On failure here or at the fork the check simply stays idle, and checkRunning returns false.
    if (::pipe(fds) != 0) return;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Sent before the rating begins, so the editor can show the check while the child is still
        // rating.
        writeAll(fds[1], encodeSummary(checkLevel(level)));
        writeAll(fds[1], encodeRating(rateLevel(level)));
        ::_exit(0); // nothing of the editor's (its window) is touched on the way out
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    check.pid = pid;
    check.fd = fds[0];
}

CheckNews pollCheck(BackgroundCheck& check) {
    CheckNews news;
    if (check.fd < 0) return news;
    char buffer[4096];
    bool over = false;
    for (;;) {
        ssize_t n = ::read(check.fd, buffer, sizeof buffer);
        if (n > 0) {
            check.received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the pipe is empty for now. A read of 0 means the child has closed its end,
        // which shows up because the parent closed its own copy of the write end after the fork.
        over = !(n < 0 && errno == EAGAIN);
        break;
    }
    std::size_t used = 0;
    // The check is handed out once. Its text is then removed, leaving the rating at the front of
    // the buffer, so both can arrive in a single poll.
    if (!check.checkTaken) {
        news.check = decodeSummary(check.received, &used);
        if (news.check) {
            check.checkTaken = true;
            check.received.erase(0, used);
        }
    }
    // Waits for the line end, since a number cut off by the pipe, such as 12 out of 123, would
    // otherwise decode as complete.
    if (check.checkTaken && check.received.find('\n') != std::string::npos) {
        news.rating = decodeRating(check.received);
        over = true;
    }
    if (over) {
        // Also set when the check arrived but the rating did not, so news can carry a check and a
        // failure from the same child.
        news.failed = !check.checkTaken || !news.rating;
        closeCheck(check);
        reap(check);
    }
    return news;
}

bool checkRunning(const BackgroundCheck& check) {
    return check.pid > 0;
}

void stopCheck(BackgroundCheck& check) {
    closeCheck(check);
    // SIGKILL cannot be caught or ignored, so the wait in reap does end. The pid test matters, as
    // kill with -1 would signal every process it may reach. On an idle check the whole call does
    // nothing beyond resetting fields.
    if (check.pid > 0) ::kill(check.pid, SIGKILL);
    reap(check);
}

} // namespace zax::edit

/*
 * Turns the command line into an Options value or an error text. parseOptions walks the arguments
 * once, returns at the first bad one, and then checks which options may stand together. The Given
 * flags it sets on the way tell applyWindowPrefs what the player chose, so that function has to
 * run after it. useFileLocations passes the choice of directories on to the file functions, which
 * must happen before game files are looked up.
 */
#include "host/options.h"

#include <charconv>
#include <cstring>

#include "host/window_prefs.h"

namespace zax {

namespace {

// Accepts a string made wholly of decimal digits that fits 64 bits. "", "-3", "+5" and "12x" fail.
// `out` may be written even then, as "12x" stores 12, so callers use it only after a true result.
bool parseNumber(const char* text, std::uint64_t& out) {
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && p != text;
}

} // namespace

// This text is kept by hand, apart from parseOptions. A new option needs an entry here and a
// branch there, and the default ports named here must match the ones in use.
std::string usageText() {
    return "usage: zaxball [options]\n"
           "  --dir DIR        keep everything in DIR (data, SETTINGS.CFG, HIGHS.DAT); default: "
           "the\n"
           "                   installed data and the player's XDG directories\n"
           "  --seed N         seed the random generator with N instead of the time of day\n"
           "  --scale N        window scale factor (default: the largest that fits)\n"
           "  --fullscreen     start in fullscreen (Alt+Enter toggles)\n"
           "  --windowed       start in a window\n"
           "  --no-aspect      square pixels instead of 4:3 aspect correction\n"
           "  --aspect         4:3 aspect correction\n"
           "  --record FILE    record the seed and every key into a demo file\n"
           "  --play FILE      replay a demo file\n"
           "  --stats FILE     write one line per shown frame: time and frame interval\n"
           "  --end-state FILE write the state report when the run ends (demos end at a key read)\n"
           "  --headless       run without a window, on a virtual clock\n"
           "  --script FILE    headless: the script of keys, screen waits, screenshots and\n"
           "                   state dumps (the README's \"Running without a window\")\n"
           "  --wav FILE       headless: write the sound as a 16-bit stereo WAV file\n"
           "  --player-pipe    headless: another program plays, in lock-step: at each key\n"
           "                   read one line of what it sees goes to standard output, and\n"
           "                   one line of keys (or 'none', 'quit') is read from standard\n"
           "                   input (the README's \"A player in another program\")\n"
           "  --play-level NAME  start straight into one game on level NAME (NAME.zxb in the\n"
           "                   game directory) and end with it, as the level editor's test play\n"
           "  --players N      with --play-level: 1 against the computer (default), 2 players\n"
           "  --host [PORT]    play over the network: wait for the other player on UDP PORT\n"
           "                   (default 24950); you are player 1\n"
           "  --join HOST[:PORT]  play over the network with the player hosting on HOST\n"
           "                   (an IPv4 address or a name); you are player 2\n"
           "  --online SERVER[:PORT]  play through a room server (default port 7390), with\n"
           "                   --create: make a room and show its code; you are player 1\n"
           "                   --room CODE: join the room with that code; you are player 2\n"
           "                   --watch CODE: watch that room's match from its start\n"
           "  --net-wait SECONDS  with --host: how long to wait for the other player\n"
           "  --net-delay N    a fixed delay of N key reads instead of one from the round trip\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n";
}

std::string versionText() {
    // The newline belongs to the text. sessionConfig strips it before the version goes into the
    // session's settings.
    return "zaxball 0.1.0\n";
}

void useFileLocations(const Options& options) {
    // A full set of locations takes precedence; `dir` is used only when there is none.
    if (options.files)
        setFileLocations(*options.files);
    else
        setGameDirectory(options.dir);
}

// The command line wins over the saved preferences. With --scale 3 and a saved scale of 2,
// scaleGiven is set and the scale stays 3.
void applyWindowPrefs(Options& options, const WindowPrefs& prefs) {
    if (!options.scaleGiven) options.scale = prefs.scale;
    if (!options.fullscreenGiven) options.fullscreen = prefs.fullscreen;
    if (!options.aspectGiven) options.aspect = prefs.aspect;
}

// Starts at argument 1, since argument 0 is the program's name. Where an option that takes a value
// is repeated, the last one counts. Errors found in the loop return at once, so `error` is still
// empty when the checks on combinations begin.
ParsedOptions parseOptions(int argc, char** argv) {
    ParsedOptions r;
    Options& o = r.options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read it as an
        // option. It is taken as it stands, even if it begins with dashes: "--record --play"
        // records into a file named "--play". At the end of the line it sets the error and returns
        // false.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                r.error = "option " + arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--dir") {
            if (!value(o.dir)) return r;
            o.dirGiven = true;
        } else if (arg == "--seed") {
            std::uint64_t n;
            if (!value(text)) return r;
            if (!parseNumber(text.c_str(), n)) {
                r.error = "--seed needs a non-negative whole number, not '" + text + "'";
                return r;
            }
            // Any 64-bit number will do, 0 included. Whether a seed was given is kept apart from
            // its value, which the checks below depend on.
            o.seed = n;
        } else if (arg == "--scale") {
            std::uint64_t n;
            if (!value(text)) return r;
            // `n` has no value until parseNumber succeeds; the order of the tests keeps it from
            // being read before that. The range also makes the cast to int exact.
            if (!parseNumber(text.c_str(), n) || n < 1 || n > 16) {
                r.error = "--scale needs a whole number from 1 to 16, not '" + text + "'";
                return r;
            }
            o.scale = static_cast<int>(n);
            o.scaleGiven = true;
        } else if (arg == "--fullscreen" || arg == "--windowed") {
            // One branch serves both spellings, and the later one on the line wins. The flag is
            // needed because a plain false could not be told from an option that was never given.
            o.fullscreen = arg == "--fullscreen";
            o.fullscreenGiven = true;
        } else if (arg == "--no-aspect" || arg == "--aspect") {
            o.aspect = arg == "--aspect";
            o.aspectGiven = true;
        } else if (arg == "--record") {
            if (!value(o.record)) return r;
        } else if (arg == "--play") {
            if (!value(o.play)) return r;
        } else if (arg == "--stats") {
            if (!value(o.stats)) return r;
        } else if (arg == "--end-state") {
            if (!value(o.endState)) return r;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--script") {
            if (!value(o.script)) return r;
        } else if (arg == "--wav") {
            if (!value(o.wav)) return r;
        } else if (arg == "--player-pipe") {
            o.playerPipe = true;
        } else if (arg == "--play-level") {
            if (!value(o.playLevel)) return r;
            // Elsewhere an empty name means that the option was not given, so an empty value has
            // to be refused here or it would be silently ignored.
            if (o.playLevel.empty()) {
                r.error = "--play-level needs the name of a level";
                return r;
            }
        } else if (arg == "--players") {
            if (!value(text)) return r;
            if (text != "1" && text != "2") {
                r.error = "--players needs 1 or 2, not '" + text + "'";
                return r;
            }
            // The text is exactly "1" or "2" by now, so '2' - '0' gives 2. That leaves 0 free to
            // mean that --players was absent.
            o.players = text[0] - '0';
        } else if (arg == "--host") {
            o.netHost = true;
            std::uint64_t n;
            // The port is optional, so the next argument is only looked at. In "--host 5000" it is
            // a number and is taken; in "--host --seed 5" it is not, and --seed is read as an
            // option on the next turn.
            if (i + 1 < argc && parseNumber(argv[i + 1], n)) {
                // A number that is too large is reported as a bad port. The limit also keeps the
                // cast to 16 bits from wrapping: 65536 would become 0.
                if (n > 65535) {
                    r.error = "--host needs a port from 0 to 65535";
                    return r;
                }
                o.netPort = static_cast<std::uint16_t>(n);
                ++i;
            }
        } else if (arg == "--join") {
            if (!value(o.join)) return r;
            // The checks below recognise --join by a non-empty string, so an empty address would
            // look like no --join at all.
            if (o.join.empty()) {
                r.error = "--join needs HOST[:PORT]";
                return r;
            }
        } else if (arg == "--online") {
            if (!value(o.online)) return r;
            if (o.online.empty()) {
                r.error = "--online needs SERVER[:PORT]";
                return r;
            }
        } else if (arg == "--create") {
            o.createRoom = true;
        } else if (arg == "--room") {
            if (!value(o.roomCode)) return r;
        } else if (arg == "--watch") {
            if (!value(o.watchCode)) return r;
        } else if (arg == "--net-wait") {
            std::uint64_t n;
            if (!value(text)) return r;
            // The upper limit is one day, 24 * 60 * 60 seconds.
            if (!parseNumber(text.c_str(), n) || n < 1 || n > 86400) {
                r.error = "--net-wait needs seconds from 1 to 86400, not '" + text + "'";
                return r;
            }
            o.netWait = static_cast<double>(n);
        } else if (arg == "--net-delay") {
            std::uint64_t n;
            if (!value(text)) return r;
            if (!parseNumber(text.c_str(), n) || n < 1 || n > 60) {
                r.error = "--net-delay needs a whole number from 1 to 60, not '" + text + "'";
                return r;
            }
            o.netDelay = static_cast<int>(n);
        } else if (arg == "--help" || arg == "-h") {
            // Does not stop the loop: the remaining arguments are still read, and a mistake in
            // them still sets `error`.
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else {
            r.error = "unknown option '" + arg + "'";
            return r;
        }
    }
    // The first rule that matches gives the message, so the order decides which of several
    // conflicts is reported. For --online the three room options are counted: --create with --room
    // makes 2 and none makes 0, and both are refused. Later rules lean on earlier ones, as the
    // seed rules for --room and --watch come after the one that ties them to --online.
    if (!o.headless && (!o.script.empty() || !o.wav.empty() || o.playerPipe))
        r.error = "--script, --wav and --player-pipe need --headless";
    else if (o.headless && o.script.empty() && o.play.empty() && !o.playerPipe)
        r.error = "--headless needs --script FILE, --play FILE or --player-pipe";
    else if (o.playerPipe && !o.play.empty())
        r.error = "--player-pipe cannot be used with --play (the demo gives the keys)";
    else if (o.playerPipe && o.networked())
        r.error = "--player-pipe cannot be used with network play";
    else if (!o.record.empty() && !o.play.empty())
        r.error = "--record and --play cannot be used together";
    else if (o.seed && !o.play.empty())
        r.error = "--seed and --play cannot be used together (a demo carries its seed)";
    else if (o.players != 0 && o.playLevel.empty())
        r.error = "--players needs --play-level NAME";
    else if (!o.playLevel.empty() && (!o.record.empty() || !o.play.empty()))
        r.error = "--play-level cannot be used with --record or --play (a demo starts at the menu)";
    else if (o.netHost && !o.join.empty())
        r.error = "--host and --join cannot be used together";
    else if (o.networked() && (!o.play.empty() || !o.playLevel.empty()))
        r.error = "network play cannot be used with --play or --play-level";
    else if (!o.join.empty() && o.seed)
        r.error = "--seed is the host's to choose";
    else if (!o.online.empty() && (o.netHost || !o.join.empty()))
        r.error = "--online cannot be used with --host or --join";
    else if (!o.online.empty() &&
             int(o.createRoom) + int(!o.roomCode.empty()) + int(!o.watchCode.empty()) != 1)
        r.error = "--online needs one of --create, --room CODE, --watch CODE";
    else if (o.online.empty() && (o.createRoom || !o.roomCode.empty() || !o.watchCode.empty()))
        r.error = "--create, --room and --watch need --online SERVER";
    else if (!o.watchCode.empty() && o.seed)
        r.error = "--seed is the room creator's to choose";
    else if (!o.roomCode.empty() && o.seed)
        r.error = "--seed is the room creator's to choose";
    // Filled in after the checks, because there a non-zero count means that --players was typed.
    // By now a level without a count can safely become a game against the computer.
    if (!o.playLevel.empty() && o.players == 0) o.players = 1;
    return r;
}

} // namespace zax

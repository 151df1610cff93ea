/*
 * Reads a script line by line into a list of timed actions and gives up at the first bad line.
 * Each line is a time, a verb and the rest of the line as its argument. Times carry over from one
 * line to the next, and a waitfor restarts the count, because the moment it ends is unknown while
 * parsing.
 */
#include "host/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

namespace {

// The whole word must be a number: "1.5s" fails because strtod stops before the terminator.
// Negative, infinite and NaN values are refused too. `out` is written even on failure.
bool parseTime(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && out >= 0 && std::isfinite(out);
}

} // namespace

Script parseScript(const std::string& text, std::string& error) {
    Script script;
    std::istringstream lines(text);
    std::string line;
    // `previous` counts from the start, or with `sinceWait` from the end of
    // the latest wait; `earliest` is the soonest that end can be (the wait's
    // start), so that an absolute time before it is refused here already.
    double previous = 0, earliest = 0;
    bool sinceWait = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The cut is made before the line is split, so a '#' inside the text of a type or waitfor
        // also starts a comment.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string when, timeText, verb;
        if (!(words >> when)) continue;
        // An error returns an empty script, so the actions already read are dropped.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return Script{};
        };
        double t;
        if ((when != "at" && when != "after") || !(words >> timeText) || !parseTime(timeText, t))
            return fail("expected 'at SECONDS' or 'after SECONDS'");
        double time = previous + t;
        if (when == "at") {
            // After "at 5 waitfor X" and "after 2 shot a", `earliest` is 5 and `previous` 2, so
            // "at 6" is refused and "at 7" accepted.
            if (t < earliest + previous) return fail("time goes backwards");
            time = t;
            earliest = 0;
            sinceWait = false;
        }
        // After a wait `time` is relative, so the soonest start of the count is added before
        // comparing with the limit.
        if (earliest + time > scriptTimeLimit)
            return fail("the time lies more than 1000000 seconds after the start");
        previous = time;
        if (!(words >> verb)) return fail("missing action");
        std::string rest;
        std::getline(words >> std::ws, rest);
        // This also removes the carriage return of a CRLF file, which would otherwise end up in
        // file names and key names.
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\t'))
            rest.pop_back();
        auto add = [&](ScriptAction::Kind kind, KeyPress key, const std::string& path) {
            script.actions.push_back({kind, time, key, path, sinceWait, number});
        };
        if (verb == "key") {
            auto key = keyByName(rest);
            if (!key) return fail("unknown key '" + rest + "'");
            add(ScriptAction::Kind::key, *key, {});
        } else if (verb == "type") {
            if (rest.empty()) return fail("type needs text");
            // Each character becomes its own key action, all with the same time, so their order in
            // the list is the typing order.
            for (char c : rest)
                add(ScriptAction::Kind::key, KeyPress{static_cast<std::uint8_t>(c), 0}, {});
        } else if (verb == "shot" || verb == "state") {
            if (rest.empty()) return fail(verb + " needs a file name");
            add(verb == "shot" ? ScriptAction::Kind::shot : ScriptAction::Kind::state, {}, rest);
        } else if (verb == "quit") {
            add(ScriptAction::Kind::quit, {}, {});
        } else if (verb == "waitfor") {
            if (rest.empty()) return fail("waitfor needs text");
            add(ScriptAction::Kind::waitFor, {}, rest);
            // What follows counts from the moment the text shows.
            earliest += time;
            // With "at 5 waitfor A" then "after 2 waitfor B", `earliest` grows from 5 to 7 and the
            // next line counts from 0 again.
            previous = 0;
            sinceWait = true;
        } else {
            return fail("unknown action '" + verb + "'");
        }
    }
    return script;
}

} // namespace zax

#include "host/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

namespace {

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
    double previous = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string when, timeText, verb;
        if (!(words >> when)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return Script{};
        };
        double t;
        if ((when != "at" && when != "after") || !(words >> timeText) || !parseTime(timeText, t))
            return fail("expected 'at SECONDS' or 'after SECONDS'");
        double time = when == "at" ? t : previous + t;
        if (time < previous) return fail("time goes backwards");
        if (time > scriptTimeLimit)
            return fail("the time lies more than 1000000 seconds after the start");
        previous = time;
        if (!(words >> verb)) return fail("missing action");
        std::string rest;
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\t'))
            rest.pop_back();
        if (verb == "key") {
            auto key = keyByName(rest);
            if (!key) return fail("unknown key '" + rest + "'");
            script.actions.push_back({ScriptAction::Kind::key, time, *key, {}});
        } else if (verb == "type") {
            if (rest.empty()) return fail("type needs text");
            for (char c : rest)
                script.actions.push_back(
                    {ScriptAction::Kind::key, time, KeyPress{static_cast<std::uint8_t>(c), 0}, {}});
        } else if (verb == "shot" || verb == "state") {
            if (rest.empty()) return fail(verb + " needs a file name");
            script.actions.push_back(
                {verb == "shot" ? ScriptAction::Kind::shot : ScriptAction::Kind::state,
                 time,
                 {},
                 rest});
        } else if (verb == "quit") {
            script.actions.push_back({ScriptAction::Kind::quit, time, {}, {}});
        } else {
            return fail("unknown action '" + verb + "'");
        }
    }
    script.lastTime = previous;
    return script;
}

} // namespace zax

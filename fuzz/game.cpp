// The whole game with one data file replaced (or removed) and fuzzed keys.
// Input: one byte choosing the file (high bit: remove it), two bytes of
// length, the file's bytes, then one key per byte.
#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "base/key_codes.h"
#include "host/demo.h"
#include "host/headless.h"
#include "support.h"

namespace {

std::map<std::string, std::vector<char>> originals;

void remember() {
    if (!originals.empty()) return;
    for (const auto& e : std::filesystem::directory_iterator(fuzz::gameDir(true))) {
        std::ifstream in(e.path(), std::ios::binary);
        originals[e.path().filename().string()] =
            std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
}

// Back to the game as built: the replaced file and the table as they were,
// and nothing the run made.
void restore(const std::string& replaced) {
    const auto& dir = fuzz::gameDir();
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (!originals.count(e.path().filename().string())) std::filesystem::remove_all(e.path());
    for (const std::string& name : {replaced, std::string("HIGHS.DAT")}) {
        const auto& bytes = originals[name];
        fuzz::writeFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

// Bytes to keys: the menu's digits, the paddles' letters, Esc, Enter,
// Backspace, space and the arrows come up often; any other byte is a code.
zax::KeyPress keyFor(std::uint8_t b) {
    static const zax::KeyPress common[] = {
        {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5}, {'5', 6},  {'6', 7},  {'a', 30},
        {'d', 32}, {'s', 31}, {'p', 25}, {27, 1},  {13, 28},  {8, 14},   {' ', 57},
        {0, 75},   {0, 77},   {0, 80},   {0, 72},  {'l', 38}, {'e', 18},
    };
    constexpr std::size_t n = sizeof common / sizeof common[0];
    if (b < 2 * n) return common[b % n];
    return {b, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    remember();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : originals)
        names.push_back(name);
    const std::string target = names[(data[0] & 0x7f) % names.size()];
    std::size_t length = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    if (data[0] & 0x80)
        std::filesystem::remove(fuzz::gameDir() / target);
    else
        fuzz::writeFile(target, data + 3, length);

    zax::Script script;
    double t = 3.5;
    for (std::size_t i = 3 + length; i < size && i < 3 + length + 200; ++i) {
        t += 0.05 + (data[i] & 3) * 0.4;
        script.actions.push_back({zax::ScriptAction::Kind::key, t, keyFor(data[i]), {}});
    }
    zax::HeadlessHost host(std::move(script));
    host.keepPortWrites = false;
    host.runOn = 5;
    zax::Options options;
    options.dir = fuzz::gameDir().string();
    options.seed = 1;
    options.headless = true;
    zax::runGame(host, options);
    restore(target);
    return 0;
}

// HIGHS.DAT: read, listed, and rewritten by a campaign's end. Whatever table
// the game reads, the file it writes reads back as the same table (a double
// quote in a name written as an apostrophe) and is written again unchanged.
#include <cstdlib>

#include "base/files.h"
#include "base/game_state.h"
#include "front/highscores.h"
#include "support.h"

namespace {

std::string fileText() {
    auto bytes = zax::readWholeFile(zax::highScoreFileName);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::gameDir();
    fuzz::freshGame();
    fuzz::writeFile(zax::highScoreFileName, data, size);
    zax::HighScoreTable table{};
    if (!fuzz::guarded([&] { zax::readHighScores(table); })) return 0;
    fuzz::guarded([] { zax::showHighScores(); });

    // A result that earns no place: the table is written back as it was read.
    zax::campaign.wins1 = -32768;
    check(fuzz::guarded([] { zax::checkHighScore(); }));
    std::string written = fileText();
    check(written == zax::highScoreFileText(table));
    zax::HighScoreTable again{};
    check(fuzz::guarded([&] { zax::readHighScores(again); }));
    for (int p = 0; p < zax::highScorePlaces; ++p) {
        std::string name = table[p].name;
        for (char& c : name)
            if (c == '"') c = '\'';
        check(again[p].wins == table[p].wins);
        check(again[p].name == name);
    }
    check(zax::highScoreFileText(again) == written);
    return 0;
}

// Builds the game's FM sound bank from the patch descriptions in
// data/sounds/, or plays one record of a bank into a WAV file to listen to.
//
//   zaxball-soundbank OUT.SND PATCH.txt...
//   zaxball-soundbank --render BANK.SND RECORD OUT.wav [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/host.h"
#include "host/headless.h"
#include "host/wav.h"
#include "patch.h"
#include "sound/sound.h"

namespace {

using namespace zax::soundbank;

// Zero padding after each record, so that records start soundRecordStride bytes apart.
constexpr int trailingBytes = zax::soundRecordStride - zax::soundRecordBytes;

// Fails just when the file cannot be opened. An empty file gives empty text, which parsePatch then
// rejects for its missing record number.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Parses and checks every patch before opening the output, so a bad description leaves an existing
// bank untouched.
int buildBank(const std::string& outPath, const std::vector<std::string>& patchPaths) {
    // Keyed by record number, so the bank comes out in record order whatever the order of the
    // paths.
    std::map<int, Patch> patches;
    std::map<int, int> channelOwner;
    for (const auto& path : patchPaths) {
        // Fresh for each file, because parsePatch does not clear error.
        std::string text, error;
        if (!readText(path, text)) {
            std::fprintf(stderr, "zaxball-soundbank: cannot read %s\n", path.c_str());
            return 1;
        }
        Patch patch = parsePatch(text, error);
        if (error.empty() && patches.count(patch.record)) error = "record used twice";
        // One channel per record across the bank, which with channels 0..8 limits it to nine
        // records.
        if (error.empty() && channelOwner.count(patch.channel))
            error = "channel already used by record " + std::to_string(channelOwner[patch.channel]);
        if (!error.empty()) {
            std::fprintf(stderr, "zaxball-soundbank: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        channelOwner[patch.channel] = patch.record;
        patches[patch.record] = patch;
    }
    int count = static_cast<int>(patches.size());
    // The keys are distinct and at least 1, so the largest equals the count exactly when there are
    // no gaps: 1, 2, 4 has count 3 but ends at 4. The empty case is tested first because rbegin
    // needs an element.
    if (count < 1 || count > zax::maxSoundRecords || patches.rbegin()->first != count) {
        std::fprintf(stderr, "zaxball-soundbank: records must be numbered 1..N without gaps\n");
        return 1;
    }
    // Header: four characters, then the record count with its low byte first.
    std::vector<std::uint8_t> bytes = {'S',
                                       'L',
                                       '1',
                                       '0',
                                       static_cast<std::uint8_t>(count & 0xFF),
                                       static_cast<std::uint8_t>(count >> 8)};
    for (const auto& [number, patch] : patches) {
        for (auto [reg, value] : encodePatch(patch)) {
            bytes.push_back(reg);
            bytes.push_back(value);
        }
        bytes.insert(bytes.end(), trailingBytes, 0);
    }
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches a write that fails late.
    out.close();
    if (!out) {
        std::fprintf(stderr, "zaxball-soundbank: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

// The record played through the game's own playSound at time 0, heard on
// the emulated chip for the given seconds.
int renderRecord(const std::string& bankPath, int record, const std::string& wavPath,
                 double seconds) {
    // The bank is opened by bare file name, so its folder becomes the game directory, or the
    // current one if the path has none.
    std::filesystem::path bank(bankPath);
    zax::setGameDirectory(bank.has_parent_path() ? bank.parent_path() : ".");
    zax::HeadlessHost host(zax::Script{});
    zax::setHost(&host);
    // A status of -1 means the bank was loaded; other values are reported as errors.
    int status = zax::readSoundBank(bank.filename().string());
    if (status == -1) zax::playSound(record);
    // host is local to this function, so it must be unregistered before any return.
    zax::setHost(nullptr);
    if (status != -1) {
        std::fprintf(stderr, "zaxball-soundbank: %s is not a sound bank (status %d)\n",
                     bankPath.c_str(), status);
        return 1;
    }
    // A record that played leaves port writes behind, so none at all is taken to mean it does not
    // exist.
    if (host.portWrites.empty()) {
        std::fprintf(stderr, "zaxball-soundbank: the bank has no record %d\n", record);
        return 1;
    }
    std::string error;
    if (!zax::writeWav(wavPath, host.portWrites, seconds, error)) {
        std::fprintf(stderr, "zaxball-soundbank: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Returns 2 for a wrong command line, where the other failures return 1.
int usage() {
    std::fprintf(stderr, "usage: zaxball-soundbank OUT.SND PATCH.txt...\n"
                         "       zaxball-soundbank --render BANK.SND RECORD OUT.wav [SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--render") {
        if (args.size() != 4 && args.size() != 5) return usage();
        // Two seconds unless given; atof turns text that is not a number into 0.
        double seconds = args.size() == 5 ? std::atof(args[4].c_str()) : 2.0;
        return renderRecord(args[1], std::atoi(args[2].c_str()), args[3], seconds);
    }
    if (args.size() < 2) return usage();
    return buildBank(args[0], {args.begin() + 1, args.end()});
}

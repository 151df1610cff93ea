/*
 * Takes the command line to a finished run and its exit status. The options are parsed first, then
 * the game's files are located and the user's prepared, and only then does the headless or the
 * window run start. Errors found before that print a message and give status 2, while help and
 * version need no game files and return 0 early.
 */
#include <iostream>

#include "core/flow.h"
#include "host/headless.h"
#include "host/options.h"
#include "host/sdl/sdl_host.h"
#include "host/user_dirs.h"
#include "host/window_prefs.h"

int main(int argc, char** argv) {
    auto parsed = zax::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "zaxball: " << parsed.error << "\n"
                  << "Try 'zaxball --help'.\n";
        return 2;
    }
    auto& options = parsed.options;
    if (options.help) {
        std::cout << zax::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << zax::versionText();
        return 0;
    }
    std::optional<std::string> dir;
    if (options.dirGiven) dir = options.dir;
    zax::GamePlaces places =
        zax::locateGameFiles(dir, zax::currentExecutable(), zax::currentEnvironment());
    if (!places.error.empty()) {
        std::cerr << "zaxball: " << places.error << "\n";
        return 2;
    }
    std::cerr << zax::prepareUserFiles(places);
    options.files = places.files;
    std::cerr << zax::useGamePlaces(places);
    if (!options.playLevel.empty()) {
        zax::useFileLocations(options);
        // The locations are put in use before findGameFile looks for the level, so that a missing
        // one is reported here and not in the middle of a run.
        if (!zax::findGameFile(options.playLevel + ".zxb")) {
            std::cerr << "zaxball: no level " << options.playLevel
                      << ".zxb among the game's files\n";
            return 2;
        }
        zax::setDirectStart(options.playLevel, options.players);
    }
    if (options.headless) return zax::runHeadless(options);
    options.windowPrefsFile = (options.files->configDir / zax::windowPrefsFileName).string();
    std::string problem;
    zax::applyWindowPrefs(options, zax::readWindowPrefs(options.windowPrefsFile, &problem));
    if (!problem.empty()) std::cerr << "zaxball: " << problem << "; the window's defaults hold\n";
    return zax::runInWindow(options);
}

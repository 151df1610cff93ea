#include <iostream>

#include "host/headless.h"
#include "host/options.h"
#include "host/sdl_host.h"

int main(int argc, char** argv) {
    auto parsed = zax::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "zaxball: " << parsed.error << "\n"
                  << "Try 'zaxball --help'.\n";
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help) {
        std::cout << zax::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << zax::versionText();
        return 0;
    }
    return options.headless ? zax::runHeadless(options) : zax::runInWindow(options);
}

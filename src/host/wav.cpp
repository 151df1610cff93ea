#include "host/wav.h"

namespace zax {

bool writeWav(const std::string& path, const std::vector<TimedPortWrite>&, double, std::string& error) {
    error = "cannot write " + path + ": sound output is not built yet";
    return false;
}

} // namespace zax

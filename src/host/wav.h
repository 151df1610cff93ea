#pragma once
// What the OPL2 chip and the mixer made of the port writes, as a WAV file.
#include <string>
#include <vector>

#include "host/headless.h"

namespace zax {

bool writeWav(const std::string& path, const std::vector<TimedPortWrite>& writes, double endTime,
              std::string& error);

} // namespace zax

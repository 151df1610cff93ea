#pragma once
// The questions zaxball-setup asks in a terminal, one a line, each with the
// current value as its default (an empty answer keeps it). A wrong answer is
// asked again; false when the input ends before the last answer.
#include <iosfwd>

#include "setup_files.h"

namespace zax::setup {

bool askSettings(std::istream& in, std::ostream& out, GameSettings& settings, WindowPrefs& window);

} // namespace zax::setup

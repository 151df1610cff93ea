#include "front/help.h"

namespace zax {

void showHelp() {}

} // namespace zax

#pragma once
namespace zax {

void showHelp();

} // namespace zax

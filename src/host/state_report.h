#pragma once
// The machine and game state as `name value` lines, then the screen as text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zax {

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size);
std::string stateReport(double time);

} // namespace zax

#pragma once
namespace zax {

// Reads frameDelay and soundOn from SETTINGS.CFG.
void readSettings();

} // namespace zax

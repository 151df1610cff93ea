#pragma once
namespace zax {

// The longest frame delay the game waits, in delay units (about a second a
// frame): a longer one, or an infinite one, would make the game look frozen.
constexpr float frameDelayLimit = 1.0f;

// A frame delay as the game uses it: longer delays wait the limit, a delay
// that is not a number waits nothing; ordinary and negative ones are kept.
float frameDelayInRange(float delay);

// Reads frameDelay and soundOn from SETTINGS.CFG.
void readSettings();

} // namespace zax

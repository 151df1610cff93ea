#pragma once
// The ball: one pixel per frame, collisions found by pixel colour.
namespace zax {

void stepBall();
// The colour dispatch of one probe, or of a corner hit's two probes.
void applyBlockColour(int colour);
void applyBlockColour(int rowColour, int columnColour);

} // namespace zax

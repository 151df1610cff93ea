#pragma once
// The ball: one pixel per frame, collisions found by pixel colour.
namespace zax {

// The sound colour (11 or 12) the current step touched, 0 between steps.
extern int hitSound;

void stepBall();
// The colour dispatch of one probe, or of a corner hit's two probes.
void applyBlockColour(int colour);
void applyBlockColour(int rowColour, int columnColour);

} // namespace zax

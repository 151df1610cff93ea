#pragma once
// Milestone, campaign-end, credits and thank-you screens.
namespace zax {

void scatterStars();
void areaBeatenScreen();
void campaignCompletedScreen();
void showCredits();
void thanksScreen();

} // namespace zax

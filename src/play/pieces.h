#pragma once
// Screen pieces drawn by the match, the pause, the menu and the error screen.
namespace zax {

// The framed box across the middle of the screen for short messages.
void drawMessageBox();
// Points, wins and the level on the top line, in the players' colours.
void drawStatusLine();

} // namespace zax

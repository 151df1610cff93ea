#pragma once
// The main menu and the level-name prompt.
namespace zax {

void mainMenu();
void drawMainMenu();
void enterLevelName();

} // namespace zax

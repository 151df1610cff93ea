#include "front/highscores.h"

namespace zax {

void checkHighScore() {}
void showHighScores() {}

} // namespace zax

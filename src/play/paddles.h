#pragma once
// The paddles and the computer opponent.
namespace zax {

void movePaddle1();
void movePaddle2Human();
void movePaddle2Computer();
void erasePaddle1();
void erasePaddle2();
void drawPaddle1();
void drawPaddle2();

} // namespace zax

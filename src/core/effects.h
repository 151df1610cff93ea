#pragma once
// Special blocks: faster, slower, wider or narrower paddles for one rally.
namespace zax {

void speedUpPaddle1();
void slowPaddle1();
void speedUpPaddle2();
void slowPaddle2();
void enlargePaddle1();
void enlargePaddle2();
void shrinkPaddle1();
void shrinkPaddle2();

} // namespace zax

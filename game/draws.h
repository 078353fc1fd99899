#pragma once

#include <cstdint>
#include <functional>

// Where the targets' random draws come from: the run's generator, or a script in tests.
namespace game {

int32_t Draw(int32_t n);

// While set, every draw of the targets is answered by draw instead of the generator.
// Pass an empty function to go back to the generator.
void SetDraws(std::function<int32_t(int32_t n)> draw);

} // namespace game

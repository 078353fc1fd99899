#pragma once

#include <cstdint>
#include <functional>

// The targets' draws from a script instead of the run's generator.
namespace game {

// While set, every draw of the targets is answered by draw. Pass an empty function to go back
// to the generator.
void SetDraws(std::function<int32_t(int32_t n)> draw);

} // namespace game

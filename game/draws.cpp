#include "game/draws.h"

#include "runtime/random.h"

namespace game {
namespace {
std::function<int32_t(int32_t)>& Script() {
    static std::function<int32_t(int32_t)> script;
    return script;
}
} // namespace

int32_t Draw(int32_t n) {
    return Script() ? Script()(n) : runtime::Random(n);
}

void SetDraws(std::function<int32_t(int32_t)> draw) {
    Script() = std::move(draw);
}

} // namespace game

/*
 * Holds the script in a static, because DrawHook, a plain function pointer, cannot carry state.
 */
#include "game/testing.h"

#include "game/draws.h"

#include <utility>

namespace game {
namespace {

std::function<int32_t(int32_t)>& Script() {
    static std::function<int32_t(int32_t)> script;
    return script;
}

int32_t ScriptedDraw(int32_t n) {
    return Script()(n);
}

} // namespace

void SetDraws(std::function<int32_t(int32_t)> draw) {
    Script() = std::move(draw);
    // Calling an empty std::function throws, so one clears the hook.
    DrawScript = Script() ? ScriptedDraw : nullptr;
}

} // namespace game

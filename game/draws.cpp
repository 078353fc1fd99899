/*
 * Tests the hook on each draw, so changes apply immediately.
 */
#include "game/draws.h"

#include "runtime/random.h"

namespace game {

DrawHook DrawScript = nullptr;

int32_t Draw(int32_t n) {
    return DrawScript ? DrawScript(n) : runtime::Random(n);
}

} // namespace game

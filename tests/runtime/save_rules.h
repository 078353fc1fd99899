#pragma once

// The rules the run-time library's own tests save by. They are the tests' and not the game's
// (highscore/score_file.h), since runtime/ and its tests know nothing of the layers above: a
// naming of their own, and room to keep more than any file these tests write in place.

#include "runtime/replacing_write.h"

#include <cstddef>

namespace runtime_tests {

inline const runtime::ReplacingWrite::Rules kSaveRules = {
    {".runtime-test-save-", "user.runtime-test.unfinished-save"},
    size_t(256) << 20,
};

} // namespace runtime_tests

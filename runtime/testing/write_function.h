#pragma once

// For tests only (the runtime_testing library): a disk that fails where a test wants it to, and
// a name that changes as a save opens.

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace runtime::testing {

// Replaces the write(2) call behind every file written, so tests can make a disk fail midway.
// Pass an empty function to restore the real call.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
void SetWriteFunction(WriteFunction write);

// Runs `opening` each time a save opens, before the save looks at the name it writes, so tests
// can change that name between the lock and the write. Pass an empty function to run nothing.
void SetSaveOpeningFunction(std::function<void()> opening);

} // namespace runtime::testing

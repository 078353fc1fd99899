#pragma once

// For tests only (the runtime_testing library): a disk that fails where a test wants it to.

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace runtime::testing {

// Replaces the write(2) call behind every file written, so tests can make a disk fail midway.
// Pass an empty function to restore the real call.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
void SetWriteFunction(WriteFunction write);

} // namespace runtime::testing

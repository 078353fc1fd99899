#pragma once

// For tests only (the runtime_testing library): a disk that fails where a test wants it to.

#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <utility>

namespace runtime::testing {

// Replaces the write(2) call behind every file written, so tests can make a disk fail midway.
// Pass an empty function to restore the real call.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
void SetWriteFunction(WriteFunction write);

// Puts `write` in place for as long as it lives, and the real call back after.
class ScopedWriteFunction {
public:
    explicit ScopedWriteFunction(WriteFunction write) { SetWriteFunction(std::move(write)); }
    ~ScopedWriteFunction() { SetWriteFunction({}); }
    ScopedWriteFunction(const ScopedWriteFunction&) = delete;
    ScopedWriteFunction& operator=(const ScopedWriteFunction&) = delete;
};

} // namespace runtime::testing

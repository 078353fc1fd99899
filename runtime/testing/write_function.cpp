/*
 * Keeps each test's function in a static and points the library's hook at a plain function that
 * forwards to it, as a std::function cannot be a function pointer.
 */
#include "runtime/testing/write_function.h"

#include "runtime/write_call.h"

#include <unistd.h>
#include <utility>

namespace runtime::testing {

namespace {

WriteFunction& Installed() {
    static WriteFunction installed;
    return installed;
}

ssize_t CallInstalled(int fd, const void* data, size_t size) {
    return Installed()(fd, data, size);
}

std::function<void()>& InstalledOpening() {
    static std::function<void()> installed;
    return installed;
}

void CallInstalledOpening() {
    InstalledOpening()();
}

} // namespace

void SetWriteFunction(WriteFunction write) {
    Installed() = std::move(write);
    // Calling an empty std::function throws, so CallInstalled is hooked in only while one is
    // stored.
    WriteToFile = Installed() ? CallInstalled : ::write;
}

void SetSaveOpeningFunction(std::function<void()> opening) {
    InstalledOpening() = std::move(opening);
    SaveOpening = InstalledOpening() ? CallInstalledOpening : nullptr;
}

} // namespace runtime::testing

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

} // namespace

void SetWriteFunction(WriteFunction write) {
    Installed() = std::move(write);
    WriteToFile = Installed() ? CallInstalled : ::write;
}

} // namespace runtime::testing

#pragma once

#include <cstddef>
#include <sys/types.h>

namespace runtime {

// Every byte of a text file written goes through this call, write(2) unless a test has put a
// failing disk in its place.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
extern WriteCall WriteToFile;

} // namespace runtime

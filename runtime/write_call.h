#pragma once

#include <cstddef>
#include <sys/types.h>

namespace runtime {

// Every byte of a text file written goes through this one call, write(2) by default, so a
// failing disk can be put in its place in one spot.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
extern WriteCall WriteToFile;

} // namespace runtime

#pragma once

#include <cstddef>
#include <sys/types.h>

namespace runtime {

// Every byte of a text file written goes through this one call, write(2) by default, so a
// failing disk can be put in its place in one spot.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
extern WriteCall WriteToFile;

// Called as a save opens, before it looks at the name it is to write (nothing by default), so
// that another process changing that name at that very moment can be put there in one spot.
using SaveOpeningCall = void (*)();
extern SaveOpeningCall SaveOpening;

} // namespace runtime

#pragma once

#include <string>

namespace runtime {

// Texts are byte strings in a single-byte code page (1250 for the program's own); positions
// count from 1.
using AnsiString = std::string;

} // namespace runtime

#pragma once

#include <string>

namespace runtime {

// The game's texts are byte strings in code page 1250; positions count from 1.
using AnsiString = std::string;

} // namespace runtime

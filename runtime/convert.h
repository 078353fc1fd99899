#pragma once

#include "runtime/ansi_string.h"

#include <cstdint>
#include <stdexcept>

namespace runtime {

// Raised when a text is not an integer: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plain decimal digits, "-" in front when negative.
AnsiString IntToStr(int32_t value);

// Optional leading spaces, an optional sign, then decimal digits within 32 bits or one to eight
// hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow; empty text fails.
int32_t StrToInt(const AnsiString& text);

// The same rules without the exception.
bool TryStrToInt(const AnsiString& text, int32_t& value);

} // namespace runtime

/*
 * Converts between 32-bit integers and their text. TryStrToInt holds the whole grammar in one
 * left-to-right scan: spaces, sign, hexadecimal mark, digits. It sets value only on success, so a
 * refusal leaves the caller's variable as it was. StrToInt runs the same scan and turns a refusal
 * into EConvertError.
 */
#include "runtime/convert.h"

#include <string>

namespace runtime {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHexMark(char c) {
    return c == '$' || c == 'x' || c == 'X';
}

} // namespace

AnsiString IntToStr(int32_t value) {
    return std::to_string(value);
}

bool TryStrToInt(const AnsiString& text, int32_t& value) {
    const size_t end = text.size();
    size_t i = 0;
    while (i < end && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < end && IsHexMark(text[i])) {
        hex = true;
        ++i;
    } else if (i + 1 < end && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    const size_t first = i;
    if (hex) {
        uint32_t bits = 0;
        for (; i < end; ++i) {
            int digit = HexDigit(text[i]);
            // A ninth digit is refused before the shift can push out the top bits; leading zeros
            // count too, so "$000000001" fails.
            if (digit < 0 || i - first == 8)
                return false;
            bits = bits << 4 | uint32_t(digit);
        }
        if (i == first)
            return false;
        // Eight digits fill all 32 bits: "$FFFFFFFF" is -1, and a sign in front wraps.
        value = int32_t(negative ? 0u - bits : bits);
        return true;
    }

    // The magnitude may reach 2^31 only when negative; stop counting well before it overflows.
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t magnitude = 0;
    for (; i < end; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // The magnitude is within limit before this step, so ten times it plus 9 still fits in 64
        // bits.
        magnitude = magnitude * 10 + uint64_t(c - '0');
        if (magnitude > limit)
            return false;
    }
    // Empty text, spaces alone and a lone sign end here.
    if (i == first)
        return false;
    // Negating as unsigned lets "-2147483648" through: 0 minus 2^31 wraps to the bits of the
    // lowest int32_t.
    value = int32_t(negative ? 0u - uint32_t(magnitude) : uint32_t(magnitude));
    return true;
}

int32_t StrToInt(const AnsiString& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

} // namespace runtime

// StrToInt and TryStrToInt on arbitrary text, held against a second reading of the integer rules
// (rules.h: a wide decimal parse, hexadecimal through strtoull): the same verdict, the same
// value, the exact message when refused; and every value read comes back through IntToStr.
#include "rules.h"
#include "runtime/convert.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> expected = rules::ReadInteger(text);

    int32_t value = 0;
    const bool read = runtime::TryStrToInt(text, value);
    RULE(read == expected.has_value(), rules::Quoted(text));
    RULE(!read || value == *expected, rules::Quoted(text) + " gave " + std::to_string(value));

    try {
        const int32_t thrown = runtime::StrToInt(text);
        RULE(expected && thrown == *expected, rules::Quoted(text));
    } catch (const runtime::EConvertError& e) {
        RULE(!expected, rules::Quoted(text));
        // what() is a C string, so a byte 0 in the text ends the message there, as the error
        // box (a C-string API on the game's platform too) would end it.
        const std::string message = "'" + text + "' is not a valid integer value";
        RULE(e.what() == message.substr(0, message.find('\0')), rules::Quoted(e.what()));
    }

    if (expected) {
        const std::string written = runtime::IntToStr(*expected);
        RULE(written == rules::WriteInteger(*expected), written);
        RULE(runtime::StrToInt(written) == *expected, written);
    }
    return 0;
}

/*
 * Pins down the integer conversions with tables: numbers with their decimal text, texts that must
 * parse together with their value, and texts that must be refused. The throwing and the
 * non-throwing parser run over the same two text tables, so a row added to either table is checked
 * against both. Together the tables fix the limits: decimal stops at the signed 32-bit range,
 * while hexadecimal may fill all 32 bits.
 */
#include "runtime/convert.h"

#include <gtest/gtest.h>

#include <climits>

using runtime::AnsiString;

namespace {

TEST(IntToStr, WritesPlainDecimalDigitsWithAMinusWhenNegative) {
    struct Case {
        int32_t value;
        AnsiString expected;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {230, "230"},
        {-10, "-10"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::IntToStr(c.value), c.expected);
    }
}

struct Accepted {
    AnsiString text;
    int32_t value;
};

// The sign is applied after the hexadecimal digits have been taken as a 32-bit pattern: $FFFFFFFF
// is -1, so -$FFFFFFFF gives 1.
const Accepted kAccepted[] = {
    {"0", 0},
    {"250", 250},
    {"+250", 250},
    {"-250", -250},
    {"   42", 42}, // leading spaces
    {"  -7", -7},
    {"007", 7},                  // leading zeros
    {"00000000000000000001", 1}, // many of them
    {"-0", 0},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"$FF", 255},
    {"$ff", 255},
    {"x1A", 26},
    {"X1a", 26},
    {"0x10", 16},
    {"0X10", 16},
    {"$7FFFFFFF", INT32_MAX},
    {"$80000000", INT32_MIN}, // eight digits fill the 32 bits
    {"$FFFFFFFF", -1},
    {"$00000001", 1},
    {"-$10", -16},
    {"-$80000000", INT32_MIN}, // negating wraps
    {"-$FFFFFFFF", 1},
    {" +0x0", 0},
};

// For hexadecimal the number of digits counts, not the value: $000000001 is refused although it
// equals 1, whereas decimal takes twenty digits when the leading ones are zeros.
const AnsiString kRefused[] = {
    "",
    " ",
    "+",
    "-",
    "$",
    "x",
    "0x",
    "-$",
    "2147483648",  // one past the top
    "-2147483649", // one past the bottom
    "+2147483648",
    "99999999999999999999",
    "$100000000", // nine hexadecimal digits
    "$000000001",
    "12 ", // nothing may follow, not even a space
    "12a",
    "1.5",
    "1,5",
    "\t12", // only spaces may lead
    "- 12",
    "+-12",
    "--12",
    "$-10",
    "$G",
    "0x$10",
    "00x10",
    "1e3",
    "0b101",
};

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms) {
    for (const Accepted& c : kAccepted) {
        EXPECT_EQ(runtime::StrToInt(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(StrToInt, RefusesAnythingElseNamingTheTextInTheMessage) {
    for (const AnsiString& text : kRefused) {
        try {
            runtime::StrToInt(text);
            ADD_FAILURE() << "'" << text << "' was accepted";
        } catch (const runtime::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(TryStrToInt, GivesTheSameVerdictsWithoutThrowing) {
    for (const Accepted& c : kAccepted) {
        // No accepted text has this value, so a parser that returned true without storing its
        // result would fail the second check.
        int32_t value = 12345;
        EXPECT_TRUE(runtime::TryStrToInt(c.text, value)) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
    for (const AnsiString& text : kRefused) {
        int32_t value = 0;
        EXPECT_FALSE(runtime::TryStrToInt(text, value)) << "'" << text << "'";
    }
}

} // namespace

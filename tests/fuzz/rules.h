#pragma once

// The game's rules for its text, read a second time and written plainly, for the fuzz targets
// to hold the real code against: how an integer is read, how a text file breaks into lines, how
// a line splits into name and score, and what a written row drops.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rules {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "rule broken: %s %s\n", what, detail.c_str());
    std::abort();
}

#define RULE(condition, ...)                                                                       \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::rules::Broken(#condition, ##__VA_ARGS__);                                            \
    } while (false)

inline std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "'";
}

// --- Integers --------------------------------------------------------------------------------

// Spaces, a sign, then either decimal digits whose value fits 32 bits (the sign counted), or one
// of "$", "x", "X", "0x", "0X" and one to eight hexadecimal digits, whose 32 bits are the value,
// negated (with wrap-around) after a "-". Nothing else, before or after.
inline std::optional<int32_t> ReadInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::string_view decimalDigits = "0123456789";
    const std::string_view hexDigits = "0123456789abcdefABCDEF";
    if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X" || text.substr(0, 1) == "$" ||
        text.substr(0, 1) == "x" || text.substr(0, 1) == "X") {
        text.remove_prefix(text.front() == '0' ? 2 : 1);
        if (text.empty() || text.size() > 8 || text.find_first_not_of(hexDigits) != text.npos)
            return std::nullopt;
        const uint64_t bits = std::strtoull(std::string(text).c_str(), nullptr, 16);
        const uint32_t low = static_cast<uint32_t>(negative ? (uint64_t{1} << 32) - bits : bits);
        return static_cast<int32_t>(low);
    }
    if (text.empty() || text.find_first_not_of(decimalDigits) != text.npos)
        return std::nullopt;
    // A wide number: leading zeros go, and more than ten digits never fit.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text.size() > 10)
        return std::nullopt;
    __int128 value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Plain decimal digits, "-" in front when negative.
inline std::string WriteInteger(int32_t value) {
    int64_t wide = value;
    const bool negative = wide < 0;
    if (negative)
        wide = -wide;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + wide % 10));
        wide /= 10;
    } while (wide > 0);
    return negative ? "-" + digits : digits;
}

// --- Lines -----------------------------------------------------------------------------------

// The rules' own loops need no coverage feedback of their own (they are not what is fuzzed),
// and over the 64 KB lines of the reader's tests its comparison tracing would cost most of
// the time.
#define RULES_UNTRACED __attribute__((no_sanitize("coverage")))

// A text file read line by line: a line feed ends a line, every carriage return is dropped,
// byte 26 ends the text (and stays where it is); at the end, every line is empty.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

    RULES_UNTRACED bool AtEnd() const { return at_ == bytes_.size() || bytes_[at_] == 26; }

    RULES_UNTRACED std::string Next() {
        std::string line;
        for (;;) {
            const size_t stop = bytes_.find_first_of(std::string_view("\n\r\x1A", 3), at_);
            line.append(bytes_.substr(at_, stop == bytes_.npos ? bytes_.npos : stop - at_));
            if (stop == bytes_.npos) {
                at_ = bytes_.size();
                return line;
            }
            at_ = stop;
            if (bytes_[at_] == 26)
                return line; // stays: the end of the text from here on
            ++at_;
            if (bytes_[stop] == '\n')
                return line;
            // a carriage return: dropped
        }
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// The lines the game reads through to the end: while not at the end, read one.
inline std::vector<std::string> ReadThrough(std::string_view bytes) {
    LineReader reader(bytes);
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.push_back(reader.Next());
    return lines;
}

// --- Rows ------------------------------------------------------------------------------------

struct Row {
    std::string name, score;
    bool operator==(const Row&) const = default;
};

// The score is what follows the last comma; a line without one is all score.
inline Row Split(const std::string& line) {
    for (size_t i = line.size(); i > 0; --i)
        if (line[i - 1] == ',')
            return {line.substr(0, i - 1), line.substr(i)};
    return {"", line};
}

// A written row: name, comma, score, without any byte 10, 13 or 26, then CR LF.
inline std::string WriteRow(const Row& row) {
    std::string line;
    for (char c : row.name + "," + row.score)
        if (c != '\n' && c != '\r' && c != 26)
            line.push_back(c);
    return line + "\r\n";
}

} // namespace rules

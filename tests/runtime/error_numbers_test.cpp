// EInOutError's numbers and texts: the game's table of I/O errors, and the number a system error
// is shown with: the table's text only where it says what happened, and otherwise a number that
// no listed text and none of the library's own meanings has.
#include "runtime/io_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

using runtime::EInOutError;

namespace {

// The system errors the table has a text for, and the number each is shown with.
const std::map<int, int> kListed = {
    {ENOENT, 2}, {ENAMETOOLONG, 3}, {EINVAL, 3},   {ENOTDIR, 3}, {ELOOP, 3},
    {EMFILE, 4}, {ENFILE, 4},       {EACCES, 5},   {EPERM, 5},   {EISDIR, 5},
    {EROFS, 5},  {ENOSPC, 101},     {EDQUOT, 101},
};

struct MovedOff {
    int err;
    int code;
    std::string text;
};
// System errors whose own number the table uses: passed on as they are, these would read as the
// text of another failure.
const MovedOff kMovedOff[] = {
    {ESRCH, 10003, "I/O error 10003"},        // not "Invalid filename"
    {EINTR, 10004, "I/O error 10004"},        // not "Too many open files"
    {EIO, 1117, "I/O error 1117"},            // not "File access denied"
    {EPIPE, 10032, "I/O error 10032"},        // not another process holding the file
    {EBFONT, 10059, "I/O error 10059"},       // not a network failure
    {ENETDOWN, 59, "I/O error 59"},           // not "Read beyond end of file"
    {ENETUNREACH, 59, "I/O error 59"},        // not "Disk full"
    {ECONNABORTED, 10103, "I/O error 10103"}, // not the library's "file not open"
    {ECONNRESET, 10104, "I/O error 10104"},   // not "not open for input"
    {ENOBUFS, 10105, "I/O error 10105"},      // not "not open for output"
    {EISCONN, 10106, "I/O error 10106"},      // not "Invalid numeric input"
};

int MovedOffTo(int err) {
    return std::find_if(std::begin(kMovedOff), std::end(kMovedOff),
                        [err](const MovedOff& m) { return m.err == err; })
        ->code;
}

TEST(EInOutError, CarriesTheGamesNumberAndText) {
    struct Case {
        int code;
        std::string text;
    };
    const Case cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {103, "I/O error 103"},
    };
    for (const Case& c : cases) {
        const EInOutError e(c.code);
        EXPECT_EQ(e.ErrorCode, c.code);
        EXPECT_EQ(std::string(e.what()), c.text);
        EXPECT_EQ(EInOutError::TextFor(c.code), c.text);
    }
}

TEST(EInOutError, NumbersTheSystemsErrorsTheGamesWay) {
    for (const auto& [err, code] : kListed) {
        EXPECT_EQ(EInOutError::CodeForErrno(err), code) << "errno " << err;
    }
    // Anything else keeps the system's number.
    for (const int err : {EBADF, ETXTBSY}) {
        EXPECT_EQ(EInOutError::CodeForErrno(err), err) << "errno " << err;
    }
}

TEST(ErrorNumbers, SystemErrorsWhoseNumberTheTableUsesAreMovedOffIt) {
    for (const MovedOff& c : kMovedOff) {
        SCOPED_TRACE(std::strerror(c.err));
        const int code = EInOutError::CodeForErrno(c.err);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(EInOutError(code).what()), c.text);
    }
}

TEST(ErrorNumbers, EverySystemErrorGetsAListedTextOnlyWhereItMeansIt) {
    // The listed errors, and the moved-off ones whose number is meant to be shared or taken.
    std::map<int, int> meant = kListed;
    for (const int err : {EIO, ENETDOWN, ENETUNREACH}) {
        meant.emplace(err, MovedOffTo(err));
    }
    // The numbers with a text in the table, and those the library gives a meaning of its own.
    const std::set<int> taken = {2, 3, 4, 5, 32, 59, 100, 101, 103, 104, 105, 106, 1117};
    std::map<int, int> firstWith; // number -> the system error that got it
    for (int err = 1; err < 4096; ++err) {
        SCOPED_TRACE("errno " + std::to_string(err) + " " + std::strerror(err));
        const int code = EInOutError::CodeForErrno(err);
        if (const auto it = meant.find(err); it != meant.end()) {
            EXPECT_EQ(code, it->second);
            continue;
        }
        EXPECT_EQ(taken.count(code), 0u) << "gets " << code;
        const auto [at, fresh] = firstWith.emplace(code, err);
        EXPECT_TRUE(fresh) << "shares " << code << " with errno " << at->second;
    }
}

} // namespace

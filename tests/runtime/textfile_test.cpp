/*
 * Checks how a TextFile splits bytes into lines, refuses operations its mode does not allow,
 * buffers what is written and swaps a finished text in for the old one. The tests assign a name,
 * open it with Reset or Rewrite and work on it; for a rewrite, CloseFile is the step that makes
 * the new text count. Expected errors run through FailureOf, which turns the exception into values
 * to compare. The writing tests put their own function in place of the disk write, and that
 * function and the record writes_ last from one round of a table to the next until they are set
 * again.
 */
#include "runtime/textfile.h"

#include "tests/runtime/save_rules.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using runtime::AnsiString;
using runtime::EInOutError;
using runtime::TextFile;
using support::Listing;
using support::ReadBytes;
using support::WriteBytes;
using namespace std::string_literals;

namespace {

// Opens for a replacing write with the rules these tests save by.
void Rewrite(TextFile& f) {
    // The wrapper has the signature of the one-argument Reset, so a table of cases can hold either
    // of them as a plain function pointer.
    runtime::RewriteReplacing(f, runtime_tests::kSaveRules);
}

// Runs an operation that must fail and gives the error it raised.
struct Failure {
    // Stays false when the operation ends normally; code 0 and an empty text then mean that there
    // was no error.
    bool raised = false;
    int code = 0;
    std::string text;
};

// Catches EInOutError alone. An exception of another type passes through and fails the test
// instead of looking like a result.
Failure FailureOf(const std::function<void()>& operation) {
    Failure failure;
    try {
        operation();
    } catch (const EInOutError& e) {
        failure = {true, e.ErrorCode, e.what()};
    }
    return failure;
}

// Every line up to the end of the text, read the way the game reads through its file.
std::vector<AnsiString> ReadAll(TextFile& f) {
    std::vector<AnsiString> lines;
    AnsiString line;
    // Eof is asked before each read, so an empty file gives no lines and a final break adds none:
    // "a\r\n" gives {"a"}, not {"a", ""}.
    while (!runtime::Eof(f)) {
        runtime::ReadLn(f, line);
        lines.push_back(line);
    }
    return lines;
}

// Uses lstat, so a symbolic link is reported as a link and not as the file it leads to. If the
// call fails, the test is marked failed and the mode is 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Lowers the descriptor limit to the descriptors already open, for the life of the object.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // open gives the lowest free number, and the limit is one above the highest number
        // allowed. With 0, 1 and 2 open it gives 3, and a limit of 3 leaves no number for a new
        // descriptor, while those already open keep working.
        int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        rlimit lowered = saved_;
        // Only the soft limit goes down. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

using TextFileReading = support::ScratchTest;

TEST_F(TextFileReading, FollowsTheLineRules) {
    struct Case {
        const char* rule;
        std::string bytes;
        std::vector<AnsiString> lines;
    };
    // Some literals are split after a hex escape because the next character is a hex digit too and
    // would be drawn into it, as the 5 and 0 in "\x1A" "50". The s suffix in the last row keeps
    // the bytes after \x00, where a plain literal would end.
    const Case cases[] = {
        {"CR LF ends a line", "Eva,250\r\nIvo,90\r\n", {"Eva,250", "Ivo,90"}},
        {"LF alone ends a line", "Eva,250\nIvo,90\n", {"Eva,250", "Ivo,90"}},
        {"the last line needs no break", "a\r\nb", {"a", "b"}},
        {"a lone CR is dropped", "Ev\ra,250\r\n", {"Eva,250"}},
        {"a CR at the very end is dropped", "a\r", {"a"}},
        {"only the CR next to the LF counts", "a\r\r\nb\r\r", {"a", "b"}},
        {"empty lines", "\r\n\n\r\n", {"", "", ""}},
        {"byte 26 ends the text",
         "Eva,2\x1A"
         "50\r\nIvo,90\r\n",
         {"Eva,2"}},
        {"byte 26 first",
         "\x1A"
         "Eva,250\r\n",
         {}},
        {"byte 26 on a line of its own", "a\r\n\x1A\r\nb\r\n", {"a"}},
        {"a lone CR before byte 26", "a\r\x1A", {"a"}},
        {"an empty file", "", {}},
        {"three lines", "A,1\r\nB,2\r\nC,3\r\n", {"A,1", "B,2", "C,3"}},
        {"seven lines",
         "A,7\r\nB,6\r\nC,5\r\nD,4\r\nE,3\r\nF,2\r\nG,1\r\n",
         {"A,7", "B,6", "C,5", "D,4", "E,3", "F,2", "G,1"}},
        {"other bytes pass unchanged",
         "\xC8"
         "as\t\x00\x7F\x81\xFF,1\n"s,
         {"\xC8"
          "as\t\x00\x7F\x81\xFF,1"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        WriteBytes("skore.dat", c.bytes);
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        runtime::Reset(f);
        EXPECT_EQ(ReadAll(f), c.lines);
        // At the end (or at byte 26) every further line is empty, and nothing fails.
        AnsiString line = "not read";
        // The marker in line must give way to an empty text on the first of these reads, and the
        // repeats show that reading past the end changes nothing further.
        for (int i = 0; i < 3; ++i) {
            runtime::ReadLn(f, line);
            EXPECT_EQ(line, "");
            EXPECT_TRUE(runtime::Eof(f));
        }
        runtime::CloseFile(f);
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(TextFileReading, ReadsLinesWithoutEndingTheFileFirst) {
    // ReadLn alone, past the end: missing lines are empty.
    WriteBytes("skore.dat", "A,1\nB,2");
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    runtime::Reset(f);
    // Four reads for two lines: the marker would survive in the last two places if ReadLn left its
    // argument alone at the end of the text.
    std::vector<AnsiString> lines(4, "not read");
    for (AnsiString& line : lines) {
        runtime::ReadLn(f, line);
    }
    EXPECT_EQ(lines, (std::vector<AnsiString>{"A,1", "B,2", "", ""}));
}

TEST_F(TextFileReading, HasNoLimitOnTheLength) {
    std::string huge;
    // The letters repeat every 26, which divides no power of two. A lost or doubled block would
    // shift them and show in the comparison: 65536 leaves a remainder of 16, so the text would
    // jump 16 letters.
    for (int i = 0; huge.size() < 5 * 1024 * 1024; ++i) {
        huge.push_back(static_cast<char>('a' + i % 26));
    }
    WriteBytes("skore.dat", huge + "\r\n" + huge + "\nend");
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    runtime::Reset(f);
    EXPECT_EQ(ReadAll(f), (std::vector<AnsiString>{huge, huge, "end"}));
}

TEST_F(TextFileReading, JoinsLineBreaksThatStraddleAReadBlock) {
    // The file is read in blocks of a power of two; put the CR last in one and the LF (or the
    // next text) first in the next, for the block sizes a reader would pick.
    for (size_t before : {4095u, 4096u, 65535u, 65536u, 131071u}) {
        SCOPED_TRACE(before);
        const std::string head(before, 'x');
        WriteBytes("skore.dat", head + "\r\nnext\r" + "tail\r" + std::string(before, 'y') + "\r");
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        runtime::Reset(f);
        // The CRs after "next", "tail" and the last run stand alone, so they vanish and the three
        // pieces become one line.
        EXPECT_EQ(ReadAll(f),
                  (std::vector<AnsiString>{head, "nexttail" + std::string(before, 'y')}));
    }
}

// Reading to the end of the text passes everything up to the end of the file or the first byte
// 26, wherever the read blocks fall, and then stands where the line-by-line loop would.
TEST_F(TextFileReading, ReadsToTheEndOfTheTextAsTheLineLoopDoes) {
    const std::string block(65536, '\n');
    // The last three rows place the end around a 65536-byte block: byte 26 as the first byte of
    // the second block, byte 26 as the last byte of the first, and no byte 26 at all, with one
    // letter after two full blocks.
    const std::string cases[] = {
        "",
        "Eva,300\r\nIvo,250",
        "\x1a"
        "Eva,300\r\n",
        "Eva\x1a,300\r\nIvo,250\r\n",
        block + "\x1a" + "after",
        block.substr(1) + "\x1a" + block,
        block + block + "x",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        WriteBytes("skore.dat", bytes);
        // From here block is a file and hides the string of line breaks that the cases were built
        // from.
        TextFile loop, block;
        for (TextFile* f : {&loop, &block}) {
            runtime::AssignFile(*f, "skore.dat");
            runtime::Reset(*f);
        }
        while (!runtime::Eof(loop))
            runtime::ReadLn(loop);
        runtime::ReadToEndOfText(block);
        EXPECT_TRUE(runtime::Eof(block));
        AnsiString line = "not read";
        runtime::ReadLn(block, line);
        EXPECT_EQ(line, "");
        // The size is that of the whole file, not of the text: for "Eva\x1a,300\r\nIvo,250\r\n" it
        // is 19, though the text ends after 3 bytes.
        EXPECT_EQ(runtime::FileSize(block), (long long)bytes.size());
        runtime::CloseFile(loop);
        runtime::CloseFile(block);
    }
}

TEST_F(TextFileReading, ReportsWhyAFileCannotBeOpened) {
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    WriteBytes("plain", "x");
    struct Case {
        std::string name;
        void (*open)(TextFile&);
        int code;
        std::string text;
    };
    // Code 3 comes from two different causes: "plain" is a file and cannot be passed through as a
    // folder, and a name of 300 characters is longer than the 255 bytes Linux file systems usually
    // take. A missing folder gives the same code 2 to a read and to a rewrite.
    const Case cases[] = {
        {"skore.dat", runtime::Reset, 2, "File not found"},
        {"missing/skore.dat", runtime::Reset, 2, "File not found"},
        {"missing/skore.dat", Rewrite, 2, "File not found"},
        {"folder", runtime::Reset, 5, "File access denied"},
        {"plain/skore.dat", runtime::Reset, 3, "Invalid filename"},
        {std::string(300, 'n'), runtime::Reset, 3, "Invalid filename"},
    };
    for (const Case& c : cases) {
        // Cuts the trace short for the name of 300 letters.
        SCOPED_TRACE(c.name.substr(0, 20));
        TextFile f;
        runtime::AssignFile(f, c.name);
        const Failure failure = FailureOf([&] { c.open(f); });
        EXPECT_TRUE(failure.raised);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.text, c.text);
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(TextFileReading, SaysSoWhenNoDescriptorIsLeft) {
    // The file exists and can be read, so the lowered limit is the one thing left that can make
    // Reset fail.
    WriteBytes("skore.dat", "Eva,250\r\n");
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    // The limit ends with the lambda, before the error is looked at: UndefinedBehaviorSanitizer
    // needs a descriptor of its own to check the exception's type.
    const Failure failure = FailureOf([&] {
        NoDescriptorLeft limit;
        runtime::Reset(f);
    });
    EXPECT_EQ(failure.code, 4);
    EXPECT_EQ(failure.text, "Too many open files");
}

TEST_F(TextFileReading, RaisesTheErrorOfAFailedRead) {
    // The memory of the process itself opens as a file, but reading at offset 0 (never mapped)
    // fails with EIO.
    TextFile f;
    runtime::AssignFile(f, "/proc/self/mem");
    // Whether this file may be opened depends on the system, so a refusal here skips the test;
    // what is checked is the read after a successful open.
    try {
        runtime::Reset(f);
    } catch (const EInOutError& e) {
        GTEST_SKIP() << "/proc/self/mem cannot be opened here: " << e.what();
    }
    AnsiString line;
    const Failure byReadLn = FailureOf([&] { runtime::ReadLn(f, line); });
    EXPECT_TRUE(byReadLn.raised);
    EXPECT_EQ(byReadLn.code, EInOutError::CodeForErrno(EIO));
    // Eof needs to read to know whether text is left. It must raise the error as well, since
    // answering "at the end" would make an unreadable file look like an empty one.
    const Failure byEof = FailureOf([&] { runtime::Eof(f); });
    EXPECT_TRUE(byEof.raised);
    EXPECT_EQ(byEof.code, EInOutError::CodeForErrno(EIO));
}

TEST_F(TextFileReading, ReopeningStartsAgainFromTheTop) {
    WriteBytes("skore.dat", "A,1\r\nB,2\r\n");
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    runtime::Reset(f);
    AnsiString line;
    runtime::ReadLn(f, line);
    // Reset without a CloseFile before it. Had the position or the buffered bytes been kept, the
    // next line would be "B,2".
    runtime::Reset(f);
    runtime::ReadLn(f, line);
    EXPECT_EQ(line, "A,1");
}

using TextFileModes = support::ScratchTest;

TEST_F(TextFileModes, RefuseOperationsTheFileIsNotOpenFor) {
    WriteBytes("skore.dat", "A,1\r\n");
    enum class Open { None, Input, Output };
    struct Case {
        const char* what;
        Open open;
        std::function<void(TextFile&)> operation;
        int code;
    };
    AnsiString line;
    // 103 stands for a file that is not open, 104 for reading one opened for writing, and 105 for
    // writing one opened for reading. CloseFile on a closed file is an error too, not a step
    // without effect.
    const Case cases[] = {
        {"ReadLn, closed", Open::None, [&](TextFile& f) { runtime::ReadLn(f, line); }, 103},
        {"Eof, closed", Open::None, [](TextFile& f) { runtime::Eof(f); }, 103},
        {"WriteLn, closed", Open::None, [](TextFile& f) { runtime::WriteLn(f, "x"); }, 103},
        {"CloseFile, closed", Open::None, [](TextFile& f) { runtime::CloseFile(f); }, 103},
        {"ReadLn, writing", Open::Output, [&](TextFile& f) { runtime::ReadLn(f, line); }, 104},
        {"Eof, writing", Open::Output, [](TextFile& f) { runtime::Eof(f); }, 104},
        {"WriteLn, reading", Open::Input, [](TextFile& f) { runtime::WriteLn(f, "x"); }, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextFile f;
        // The writing rows use a name of their own, so that skore.dat stays as the reading row
        // needs it. Their files are never closed, which abandons the rewrite.
        runtime::AssignFile(f, c.open == Open::Output ? "other.dat" : "skore.dat");
        if (c.open == Open::Input) {
            runtime::Reset(f);
        } else if (c.open == Open::Output) {
            Rewrite(f);
        }
        const Failure failure = FailureOf([&] { c.operation(f); });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.text, "I/O error " + std::to_string(c.code));
    }
}

TEST_F(TextFileModes, CloseOnlyOnce) {
    WriteBytes("skore.dat", "A,1\r\n");
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    runtime::Reset(f);
    runtime::CloseFile(f);
    EXPECT_EQ(FailureOf([&] { runtime::CloseFile(f); }).code, 103);
}

// The functions installed here hold a pointer to the fixture and use writes_, so they must not be
// called after the fixture is gone.
class TextFileWriting : public support::ScratchTest {
protected:
    // Records the size of every write passed to the file, and lets it through.
    void RecordWrites() {
        runtime::testing::SetWriteFunction([this](int fd, const void* data, size_t size) {
            // Notes the size asked for before the write is made, so the record shows how the text
            // was cut into blocks, whatever the disk then accepts.
            writes_.push_back(size);
            return ::write(fd, data, size);
        });
    }

    // Lets the first `passing` writes through, then fails the way `fail` says.
    void FailAfter(int passing, std::function<ssize_t(int, const void*, size_t)> fail) {
        runtime::testing::SetWriteFunction(
            [this, passing, fail](int fd, const void* data, size_t size) -> ssize_t {
                // Counts by the length of writes_, so entries from an earlier round count as well
                // and a test that loops must clear it first. With passing = 1 and an empty record,
                // the first write goes through and is noted; the second fails, and so do later
                // ones, since failures are not noted.
                if (static_cast<int>(writes_.size()) < passing) {
                    writes_.push_back(size);
                    return ::write(fd, data, size);
                }
                return fail(fd, data, size);
            });
    }

    // Fails as write(2) does, with -1 and the cause in errno. Being static, it can be called from
    // lambdas that capture nothing.
    static ssize_t FailWith(int err) {
        errno = err;
        return -1;
    }

    std::vector<size_t> writes_;
};

TEST_F(TextFileWriting, EndsEveryLineWithCrLfAndTruncatesTheOldText) {
    // The new text takes 9 + 2 + 5 = 16 bytes, so anything left of these 1000 would show at its
    // end.
    WriteBytes("skore.dat", std::string(1000, 'o'));
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    for (const AnsiString& line : {AnsiString("Eva,250"), AnsiString(""),
                                   AnsiString("\xC8"
                                              "as")}) {
        runtime::WriteLn(f, line);
    }
    runtime::CloseFile(f);
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n\r\n\xC8"
                                      "as\r\n");
    EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
}

TEST_F(TextFileWriting, PassesTheLinesOnIn128ByteBlocks) {
    struct Case {
        const char* what;
        std::vector<AnsiString> lines;
        std::vector<size_t> beforeClose, afterClose;
    };
    // The sizes include the two bytes of each line break. The short table is 9 + 8 + 9 + 10 + 10 =
    // 46; 300 + 2 = 302 splits into 128 + 128 + 46; two lines of 100 make 204, of which 128 go out
    // during the second line and 76 at the close.
    const Case cases[] = {
        {"a short table waits for the close",
         {"Eva,250", "Ivo,90", "Jana,80", "Peter,70", "Zuzka,60"},
         {},
         {46}},
        {"a full buffer goes at once", {std::string(126, 'a')}, {128}, {128}},
        {"a long line in pieces", {std::string(300, 'b')}, {128, 128}, {128, 128, 46}},
        {"the rest waits", {std::string(100, 'c'), std::string(100, 'd')}, {128}, {128, 76}},
        {"nothing written, nothing passed", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record outlives a round, so it is emptied to keep the sizes of the last case out of
        // this one.
        writes_.clear();
        RecordWrites();
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        Rewrite(f);
        std::string expected;
        for (const AnsiString& line : c.lines) {
            runtime::WriteLn(f, line);
            expected += line + "\r\n";
        }
        EXPECT_EQ(writes_, c.beforeClose);
        runtime::CloseFile(f);
        EXPECT_EQ(writes_, c.afterClose);
        EXPECT_EQ(ReadBytes("skore.dat"), expected);
    }
}

TEST_F(TextFileWriting, ReportsAWriteTheDiskRefuses) {
    struct Case {
        const char* what;
        std::function<ssize_t(int, const void*, size_t)> fail;
        int code;
        std::string text;
    };
    // A write that takes fewer bytes than it was given, or none, counts as a full disk though
    // errno says nothing. EFBIG has no code of its own, so its errno becomes the code and the text
    // is the general one.
    const Case cases[] = {
        {"no space", [](int, const void*, size_t) { return FailWith(ENOSPC); }, 101, "Disk full"},
        {"over quota", [](int, const void*, size_t) { return FailWith(EDQUOT); }, 101, "Disk full"},
        {"part written",
         [](int fd, const void* data, size_t size) { return ::write(fd, data, size - 1); }, 101,
         "Disk full"},
        {"nothing written", [](int, const void*, size_t) { return ssize_t(0); }, 101, "Disk full"},
        {"file too large", [](int, const void*, size_t) { return FailWith(EFBIG); }, EFBIG,
         "I/O error " + std::to_string(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailAfter(0, c.fail);
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        Rewrite(f);
        // These 9 bytes fit in the 128-byte buffer, so the refusal comes up in CloseFile and not
        // here.
        runtime::WriteLn(f, "Eva,250");
        const Failure failure = FailureOf([&] { runtime::CloseFile(f); });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.text, c.text);
        // The file counts as closed even though CloseFile raised an error.
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(TextFileWriting, RetriesAWriteThatWasInterrupted) {
    bool interrupted = false;
    runtime::testing::SetWriteFunction([&](int fd, const void* data, size_t size) -> ssize_t {
        if (!interrupted) {
            interrupted = true;
            return FailWith(EINTR);
        }
        return ::write(fd, data, size);
    });
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    runtime::WriteLn(f, "Eva,250");
    runtime::CloseFile(f);
    // Shows that the interrupted call took place; without it the test would also pass if the
    // function were never used.
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
}

TEST_F(TextFileWriting, AnEmptySeamRestoresTheRealWrite) {
    FailAfter(0, [](int, const void*, size_t) { return FailWith(ENOSPC); });
    // If the failing function were still in place, CloseFile below would raise 101.
    runtime::testing::SetWriteFunction({});
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    runtime::WriteLn(f, "Eva,250");
    runtime::CloseFile(f);
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
}

using TextFileReplacing = TextFileWriting;

// 46 bytes, fewer than one block, and unlike any text written over it, so a mix of old and new can
// be told from either.
const std::string kOld = "Eva,250\r\nIvo,90\r\nJana,80\r\nPeter,70\r\nZuzka,60\r\n";

TEST_F(TextFileReplacing, WritesBesideTheFileAndSwapsItInAtClose) {
    WriteBytes("skore.dat", kOld);
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    // 202 bytes with the line break: one block of 128 goes out and 74 wait, so at the checks below
    // the new text is partly on disk and partly in the buffer.
    runtime::WriteLn(f, std::string(200, 'n')); // past the buffer, so bytes reach the disk
    runtime::WriteLn(f, "Ivo,90");
    // Meanwhile the old file is whole, and the new text grows in a file of its own: without a
    // name where the file system has such files, else hidden beside it.
    EXPECT_EQ(ReadBytes("skore.dat"), kOld);
    const std::vector<std::string> during = Listing();
    ASSERT_LE(during.size(), 2u);
    // Relies on the listing being sorted: a hidden name starts with '.', which comes before 's',
    // so skore.dat is last whether or not there is a second file.
    EXPECT_EQ(during.back(), "skore.dat");
    if (during.size() == 2) {
        // rfind with position 0 can match only at the start, so the result 0 means that the name
        // begins with this text.
        EXPECT_EQ(during[0].rfind(".skore.dat" + runtime_tests::kSaveRules.Temporaries.Infix, 0),
                  0u)
            << during[0];
    }
    runtime::CloseFile(f);
    EXPECT_EQ(ReadBytes("skore.dat"), std::string(200, 'n') + "\r\nIvo,90\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
}

TEST_F(TextFileReplacing, CreatesAMissingFileWithTheUsualPermissions) {
    // A new file is asked for with 0666, and the umask 027 takes away group write and all rights
    // of others, which leaves 0640.
    const mode_t saved = ::umask(027);
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    runtime::WriteLn(f, "Eva,250");
    runtime::CloseFile(f);
    ::umask(saved);
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
    EXPECT_EQ(ModeOf("skore.dat") & 07777, 0640u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
}

TEST_F(TextFileReplacing, KeepsThePermissionsOfTheFile) {
    // With a umask of 022, say, creation alone would turn 0660 into 0640 and 0666 into 0644, so
    // the mode has to be put on the new file separately.
    for (mode_t mode : {0600u, 0644u, 0660u, 0604u, 0666u}) {
        SCOPED_TRACE(mode);
        WriteBytes("skore.dat", kOld);
        ASSERT_EQ(::chmod("skore.dat", mode), 0);
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        Rewrite(f);
        runtime::WriteLn(f, "Eva,250");
        runtime::CloseFile(f);
        EXPECT_EQ(ModeOf("skore.dat") & 07777, mode);
        EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
    }
}

TEST_F(TextFileReplacing, UpdatesTheTargetOfASymbolicLink) {
    ASSERT_EQ(::mkdir("data", 0755), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name, where it points
        std::string target;
    };
    // A relative link is resolved from the folder it lies in: in the chain, "table.dat" inside
    // data/link.dat means data/table.dat and not a file beside skore.dat.
    const Case cases[] = {
        {"one link", {{"skore.dat", "data/table.dat"}}, "data/table.dat"},
        {"a chain",
         {{"skore.dat", "data/link.dat"}, {"data/link.dat", "table.dat"}},
         "data/table.dat"},
        {"an absolute link",
         {{"skore.dat", (Dir() / "data/table.dat").string()}},
         "data/table.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(c.target, kOld);
        ASSERT_EQ(::chmod(c.target.c_str(), 0640), 0);
        for (const auto& [name, points] : c.links) {
            ASSERT_EQ(::symlink(points.c_str(), name.c_str()), 0) << name;
        }
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        Rewrite(f);
        runtime::WriteLn(f, "Eva,250");
        runtime::CloseFile(f);
        for (const auto& [name, points] : c.links) {
            // ModeOf does not follow links, so this fails if the save put a regular file where the
            // link was.
            ASSERT_TRUE(S_ISLNK(ModeOf(name))) << name;
            EXPECT_EQ(std::filesystem::read_symlink(name).string(), points);
        }
        EXPECT_EQ(ReadBytes(c.target), "Eva,250\r\n");
        EXPECT_EQ(ModeOf(c.target) & 07777, 0640u);
        EXPECT_EQ(Listing(), std::vector<std::string>({"data", "skore.dat"}));
        // The links go before data is listed, since the chain keeps one of them in there; what
        // remains must be the target alone, with no unfinished file beside it.
        for (const auto& [name, points] : c.links) {
            std::filesystem::remove(name);
        }
        EXPECT_EQ(Listing("data"), std::vector<std::string>{"table.dat"});
        std::filesystem::remove(c.target);
    }
}

TEST_F(TextFileReplacing, ReplacesALinkThatPointsNowhereByTheFile) {
    ASSERT_EQ(::symlink("gone.dat", "skore.dat"), 0);
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    Rewrite(f);
    runtime::WriteLn(f, "Eva,250");
    runtime::CloseFile(f);
    // The link itself gives way to the file. The listing below shows that gone.dat was not created
    // through it.
    EXPECT_TRUE(S_ISREG(ModeOf("skore.dat")));
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
}

TEST_F(TextFileReplacing, LeavesTheOldFileWholeWhenAnyStepFails) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
    };
    // Three lines of 102 bytes make 306, passed on as 128, 128 and 50. The first two blocks go out
    // during the second and third WriteLn and the last at CloseFile, so the cases fail at
    // different calls.
    const std::vector<AnsiString> lines = {std::string(100, 'a'), std::string(100, 'b'),
                                           std::string(100, 'c')};
    const Case cases[] = {
        {"the disk is full at the first write",
         [this] { FailAfter(0, [](int, const void*, size_t) { return FailWith(ENOSPC); }); }, 101},
        {"the disk fills after a block was written",
         [this] { FailAfter(1, [](int, const void*, size_t) { return FailWith(ENOSPC); }); }, 101},
        {"only part of the last block is written",
         [this] {
             FailAfter(2, [](int fd, const void* data, size_t size) {
                 // This is the block of 50 bytes, of which 25 are written: the new text is nearly
                 // complete and must still not replace the old one.
                 return ::write(fd, data, size / 2);
             });
         },
         101},
        {"no descriptor is left for the new file", nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("skore.dat", kOld);
        ASSERT_EQ(::chmod("skore.dat", 0644), 0);
        // FailAfter counts the entries of writes_, so those left from the last round would use up
        // the writes that this one lets through.
        writes_.clear();
        if (c.arrange) {
            c.arrange();
        }
        TextFile f;
        runtime::AssignFile(f, "skore.dat");
        const Failure failure = FailureOf([&] {
            // An empty arrange marks the case without descriptors. The limit covers Rewrite alone,
            // and if that raises, leaving the lambda lifts the limit before the exception is
            // looked at.
            std::optional<NoDescriptorLeft> limit;
            if (!c.arrange) {
                limit.emplace();
            }
            Rewrite(f);
            limit.reset();
            for (const AnsiString& line : lines) {
                runtime::WriteLn(f, line);
            }
            runtime::CloseFile(f);
        });
        // Puts the real write back, because the case that arranges nothing would otherwise run
        // with the function of the round before.
        runtime::testing::SetWriteFunction({});
        EXPECT_TRUE(failure.raised);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.text, EInOutError::TextFor(c.code));
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
        EXPECT_EQ(ReadBytes("skore.dat"), kOld);
        EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    }
}

TEST_F(TextFileReplacing, WritesAWritableFileInAReadOnlyFolderInPlaceAsNotRoot) {
    if (support::RunningAsRoot()) {
        GTEST_SKIP() << "running as root, which creates files in read-only folders";
    }
    WriteBytes("skore.dat", kOld);
    // No file can be created or renamed in the folder now, but skore.dat itself can still be
    // written, so writing in place is the one way left.
    ASSERT_EQ(::chmod(".", 0555), 0);
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    const Failure failure = FailureOf([&] {
        Rewrite(f);
        runtime::WriteLn(f, "Eva,250");
        runtime::CloseFile(f);
    });
    // The folder is opened again before the outcome is checked, so that a failed check does not
    // leave it read-only.
    ASSERT_EQ(::chmod(".", 0755), 0);
    EXPECT_FALSE(failure.raised) << failure.text;
    EXPECT_EQ(ReadBytes("skore.dat"), "Eva,250\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
}

// What the program may not write is refused with code 5, and left as it was: its bytes, its
// mode, and no file beside it. A folder is refused to root too; the modes are not.
struct Refusal {
    // Becomes the last part of the test's name, where GoogleTest takes letters, digits and
    // underscores but no spaces.
    const char* name;
    void (*open)(TextFile&);
    // skore.dat is a file of this mode, or a folder where there is none.
    std::optional<mode_t> fileMode;
};

class TextFileRefusing : public support::ScratchTest,
                         public ::testing::WithParamInterface<Refusal> {};

TEST_P(TextFileRefusing, LeavesWhatItMayNotWriteAsItWas) {
    const Refusal& c = GetParam();
    // Mode 0 is still a value, so the optional is set and the test is skipped for root; the folder
    // case has none and runs for root too.
    if (c.fileMode && support::RunningAsRoot())
        GTEST_SKIP() << "running as root, which reads and writes a file whatever its mode";
    if (c.fileMode) {
        WriteBytes("skore.dat", kOld);
        ASSERT_EQ(::chmod("skore.dat", *c.fileMode), 0);
    } else {
        ASSERT_EQ(::mkdir("skore.dat", 0755), 0);
    }
    TextFile f;
    runtime::AssignFile(f, "skore.dat");
    const Failure failure = FailureOf([&] { c.open(f); });
    EXPECT_TRUE(failure.raised);
    EXPECT_EQ(failure.code, 5);
    EXPECT_EQ(failure.text, "File access denied");
    EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    if (!c.fileMode) {
        EXPECT_TRUE(S_ISDIR(ModeOf("skore.dat")));
        return;
    }
    // Compared before the chmod below, which is there because a file of mode 0 could not be read
    // back for the last check.
    EXPECT_EQ(ModeOf("skore.dat") & 0777, *c.fileMode);
    ASSERT_EQ(::chmod("skore.dat", 0644), 0);
    EXPECT_EQ(ReadBytes("skore.dat"), kOld);
}

// Renaming over a file needs write permission on the folder only, and this folder grants it. The
// refusal of the modes 0 and 0444 must therefore come from looking at the file itself.
INSTANTIATE_TEST_SUITE_P(Refusals, TextFileRefusing,
                         ::testing::Values(Refusal{"ModeZeroRead", runtime::Reset, 0},
                                           Refusal{"ModeZeroReplaced", Rewrite, 0},
                                           Refusal{"ReadOnlyReplaced", Rewrite, 0444},
                                           Refusal{"FolderReplaced", Rewrite, std::nullopt}),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

TEST_F(TextFileReplacing, IsAbandonedWhenTheFileIsOpenedAgainOrForgotten) {
    struct Case {
        const char* what;
        std::function<void(TextFile&)> interrupt;
        std::string after; // what skore.dat then holds: never the 300 bytes of the first write
    };
    const Case cases[] = {
        {"opened for reading", [](TextFile& f) { runtime::Reset(f); }, kOld},
        {"replaced again",
         [](TextFile& f) {
             Rewrite(f);
             runtime::WriteLn(f, "Eva,250");
             runtime::CloseFile(f);
         },
         "Eva,250\r\n"},
        {"destroyed", nullptr, kOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("skore.dat", kOld);
        {
            // The inner scope ends the life of the file before the checks, which is the whole
            // interruption in the case "destroyed".
            TextFile f;
            runtime::AssignFile(f, "skore.dat");
            Rewrite(f);
            // 302 bytes with the break: two blocks of 128 have reached the unfinished file and 46
            // wait in the buffer, so both have to be dropped.
            runtime::WriteLn(f, std::string(300, 'x'));
            if (c.interrupt) {
                c.interrupt(f);
                // Holds for the case that calls Reset. The file must then give the old table, and
                // neither the bytes of the unfinished text nor those still in the buffer.
                if (f.Mode() == TextFile::OpenMode::Input) {
                    EXPECT_EQ(ReadAll(f), (std::vector<AnsiString>{"Eva,250", "Ivo,90", "Jana,80",
                                                                   "Peter,70", "Zuzka,60"}));
                }
            }
        }
        EXPECT_EQ(ReadBytes("skore.dat"), c.after);
        EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    }
}

} // namespace

// The text-file reader and the score file's four readers on arbitrary bytes, held against the
// reading rules in rules.h. Each input is read as skore.dat as it is; and some are read line by
// line once more after a first line of padding that puts the reader's 64 KB block boundary at a
// byte of the input that the input's last byte picks, so that line breaks, CR LF pairs and byte
// 26 meet the boundary.
#include "highscore/score_file.h"
#include "rules.h"
#include "runtime/textfile.h"
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 64 * 1024; // the reader's block

int file = -1; // skore.dat in a folder of our own, kept open to be rewritten

void Store(const std::string& bytes) {
    RULE(::ftruncate(file, 0) == 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(file, bytes.data() + done, bytes.size() - done, off_t(done));
        RULE(n > 0);
        done += size_t(n);
    }
}

// Reads the file line by line, as the game reads through it, then on past its end.
void CheckLines(const std::string& bytes) {
    Store(bytes);

    runtime::TextFile f;
    runtime::AssignFile(f, scorefile::kFileName);
    runtime::Reset(f);
    rules::LineReader expected(bytes);
    for (;;) {
        const bool atEnd = runtime::Eof(f);
        RULE(atEnd == expected.AtEnd());
        if (atEnd)
            break;
        std::string line;
        runtime::ReadLn(f, line);
        RULE(line == expected.Next(), rules::Quoted(line));
    }
    for (int i = 0; i < 3; ++i) {
        std::string line = "x";
        runtime::ReadLn(f, line);
        RULE(line.empty() && runtime::Eof(f));
    }
    runtime::CloseFile(f);
}

// The score file's uses.
void CheckUses(const std::string& bytes) {
    runtime::TextFile f;
    rules::LineReader lines(bytes);
    RULE(scorefile::ReadFirstLine(f) == lines.Next());
    const scorefile::Table table = scorefile::ReadEntries(f);
    rules::LineReader rows(bytes);
    for (const scorefile::Entry& entry : table) {
        const rules::Row row = rules::Split(rows.Next());
        RULE(entry.Name == row.name && entry.Score == row.score, rules::Quoted(entry.Name));
        // And it would be written back as the rules write a row.
        RULE(scorefile::JoinEntry(entry) + "\r\n" == rules::WriteRow(row));
    }
    scorefile::ReadThrough(f);
    RULE(f.Mode() == runtime::TextFile::OpenMode::Closed);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    support::EnterFuzzingFolder(argc, argv);
    file = ::open(scorefile::kFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    RULE(file >= 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckLines(bytes);
    CheckUses(bytes);
    // Scanning 64 KB costs two hundred times a short input: one input in eight (by its last
    // byte) is read across the boundary too, at the byte the rest of its last byte picks.
    if (size > 0 && data[size - 1] % 8 == 0) {
        const size_t into = (data[size - 1] / 8) % (size + 1);
        CheckLines(std::string(kBlock - into, 'p') + bytes);
    }
    return 0;
}

#include "runtime/textfile.h"

#include "runtime/file_location.h"
#include "runtime/write_call.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

WriteCall WriteToFile = ::write;
SaveOpeningCall SaveOpening = nullptr;

namespace {

// Large enough that a file of millions of short lines is read in few calls, small enough to
// cost nothing per open file.
constexpr size_t kReadBufferSize = 64 * 1024;
// Written lines are passed on when 128 bytes are collected and at close: a file of a few short
// lines goes to the write in one piece, at close, so a failing disk shows there, once every line
// is known; a longer file goes in pieces of this size whatever its lines.
constexpr size_t kWriteBufferSize = 128;
constexpr char kEndOfText = 26;

} // namespace

TextFile::~TextFile() {
    try {
        CloseIfOpen();
    } catch (...) {
        // Nobody is left to hear about it; the descriptor is closed all the same.
    }
}

void TextFile::Forget() {
    mode_ = OpenMode::Closed;
    fd_ = -1;
    buffer_.clear();
    pos_ = 0;
    atEnd_ = false;
}

void TextFile::Flush() {
    try {
        output_.Write(buffer_.data(), buffer_.size());
    } catch (...) {
        Forget();
        throw;
    }
    buffer_.clear();
}

void TextFile::Close() {
    if (mode_ == OpenMode::Closed)
        throw EInOutError(kNotOpen);
    if (mode_ == OpenMode::Input) {
        ::close(fd_);
        Forget();
        return;
    }
    Flush();
    Forget();
    output_.Commit();
}

void TextFile::CloseIfOpen() {
    if (mode_ == OpenMode::Closed)
        return;
    if (mode_ == OpenMode::Output) {
        output_.Abandon();
        Forget();
        return;
    }
    Close();
}

void TextFile::StartOutput() {
    mode_ = OpenMode::Output;
    buffer_.clear();
    buffer_.reserve(kWriteBufferSize);
}

bool TextFile::Fill() {
    if (pos_ < buffer_.size())
        return true;
    if (atEnd_)
        return false;
    buffer_.resize(kReadBufferSize);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        buffer_.clear();
        pos_ = 0;
        FailWithErrno(err);
    }
    buffer_.resize(size_t(n));
    pos_ = 0;
    if (n == 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

void TextFile::CheckInput() const {
    if (mode_ == OpenMode::Closed)
        throw EInOutError(kNotOpen);
    if (mode_ != OpenMode::Input)
        throw EInOutError(kNotOpenForInput);
}

void TextFile::CheckOutput() const {
    if (mode_ == OpenMode::Closed)
        throw EInOutError(kNotOpen);
    if (mode_ != OpenMode::Output)
        throw EInOutError(kNotOpenForOutput);
}

void AssignFile(TextFile& f, const AnsiString& name) {
    f.name_ = name;
}

int OpenPlainFile(const AnsiString& name) {
    CheckLinks(name);
    // Looked at before it is opened: opening a pipe waits for a writer, a device may do
    // anything.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        FailWithErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(kAccessDenied);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        FailWithErrno(errno);
    // The name may have gone to something else in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kAccessDenied);
    }
    return fd;
}

void Reset(TextFile& f) {
    f.CloseIfOpen();
    f.fd_ = OpenPlainFile(f.name_);
    f.mode_ = TextFile::OpenMode::Input;
    f.buffer_.clear();
    f.pos_ = 0;
    f.atEnd_ = false;
}

void Reset(TextFile& f, const FileLock& lock) {
    Reset(f);
    struct stat st {};
    if (::fstat(f.fd_, &st) != 0 || IdentityOf(st) != lock.Holds()) {
        f.Close();
        throw EInOutError(kAccessDenied);
    }
}

void RewriteReplacing(TextFile& f, const ReplacingWrite::Rules& rules) {
    f.CloseIfOpen();
    f.output_.Open(f.name_, rules);
    f.StartOutput();
}

void RewriteReplacing(TextFile& f, const ReplacingWrite::Rules& rules, const FileLock& lock) {
    f.CloseIfOpen();
    f.output_.Open(f.name_, rules, lock.Holds());
    f.StartOutput();
}

void TextFile::ReadLine(AnsiString* line, size_t longest) {
    CheckInput();
    if (line != nullptr)
        line->clear();
    while (Fill()) {
        const char* data = buffer_.data();
        const size_t size = buffer_.size();
        size_t i = pos_;
        while (i < size && data[i] != '\n' && data[i] != '\r' && data[i] != kEndOfText)
            ++i;
        if (line != nullptr) {
            if (i - pos_ > longest - line->size())
                FailWithErrno(EFBIG);
            line->append(data + pos_, i - pos_);
        }
        pos_ = i;
        if (i == size)
            continue; // the line goes on in the next block
        const char stop = data[i];
        if (stop == kEndOfText)
            return; // stays in place: the end of the text from here on
        ++pos_;
        if (stop == '\n')
            return;
        // A CR is always dropped: before an LF the LF ends the line, on its own it is nothing.
    }
}

void ReadLn(TextFile& f, AnsiString& line) {
    f.ReadLine(&line, line.max_size());
}

void ReadLn(TextFile& f, AnsiString& line, size_t longest) {
    f.ReadLine(&line, longest);
}

void ReadLn(TextFile& f) {
    f.ReadLine(nullptr, 0);
}

void ReadToEndOfText(TextFile& f) {
    f.CheckInput();
    while (f.Fill()) {
        const char* from = f.buffer_.data() + f.pos_;
        const size_t left = f.buffer_.size() - f.pos_;
        if (const void* end = std::memchr(from, kEndOfText, left)) {
            f.pos_ += size_t(static_cast<const char*>(end) - from);
            return; // stays in place, as ReadLn leaves it
        }
        f.pos_ = f.buffer_.size();
    }
}

void WriteLn(TextFile& f, const AnsiString& line) {
    f.CheckOutput();
    auto put = [&f](const char* data, size_t size) {
        while (size > 0) {
            size_t room = kWriteBufferSize - f.buffer_.size();
            size_t n = size < room ? size : room;
            f.buffer_.insert(f.buffer_.end(), data, data + n);
            data += n;
            size -= n;
            if (f.buffer_.size() == kWriteBufferSize)
                f.Flush();
        }
    };
    put(line.data(), line.size());
    put("\r\n", 2);
}

bool Eof(TextFile& f) {
    f.CheckInput();
    return !f.Fill() || f.buffer_[f.pos_] == kEndOfText;
}

void CloseFile(TextFile& f) {
    f.Close();
}

long long FileSize(TextFile& f) {
    f.CheckInput();
    struct stat st {};
    if (::fstat(f.fd_, &st) != 0)
        FailWithErrno(errno);
    return st.st_size;
}

} // namespace runtime

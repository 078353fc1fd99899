#include "runtime/textfile.h"

#include "runtime/write_call.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

WriteCall WriteToFile = ::write;

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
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
    size_t done = 0;
    try {
        while (done < buffer_.size()) {
            ssize_t n =
                WriteToFile(output_.Descriptor(), buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                FailWithErrno(n < 0 ? errno : ENOSPC);
            if (size_t(n) < buffer_.size() - done) {
                // The disk took only part of it: it is full.
                throw EInOutError(kDiskFull);
            }
            done += size_t(n);
        }
    } catch (...) {
        output_.Abandon();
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
    if (mode_ == OpenMode::Output && !output_.InPlace()) {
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

void Reset(TextFile& f) {
    f.CloseIfOpen();
    int fd = ::open(f.name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailWithErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        FailWithErrno(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kAccessDenied);
    }
    f.fd_ = fd;
    f.mode_ = TextFile::OpenMode::Input;
    f.buffer_.clear();
    f.pos_ = 0;
    f.atEnd_ = false;
}

void RewriteReplacing(TextFile& f) {
    f.CloseIfOpen();
    f.output_.Open(f.name_);
    f.StartOutput();
}

void ReadLn(TextFile& f, AnsiString& line) {
    f.CheckInput();
    line.clear();
    while (f.Fill()) {
        const char* data = f.buffer_.data();
        const size_t size = f.buffer_.size();
        size_t i = f.pos_;
        while (i < size && data[i] != '\n' && data[i] != '\r' && data[i] != kEndOfText)
            ++i;
        line.append(data + f.pos_, i - f.pos_);
        f.pos_ = i;
        if (i == size)
            continue; // the line goes on in the next block
        const char stop = data[i];
        if (stop == kEndOfText)
            return; // stays in place: the end of the text from here on
        ++f.pos_;
        if (stop == '\n')
            return;
        // A CR is always dropped: before an LF the LF ends the line, on its own it is nothing.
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

} // namespace runtime

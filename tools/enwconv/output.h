// Output: a buffered writer over a file descriptor, and the output file of
// -o, written under a temporary name and renamed into place when complete.
#ifndef ENWCONV_OUTPUT_H
#define ENWCONV_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <string>

namespace enwconv {

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    ~Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void put(char c)
    {
        if (len_ == sizeof buf_)
            drain();
        buf_[len_++] = c;
    }
    void put(const char *p, size_t n)
    {
        if (n > sizeof buf_ - len_) {
            drain();
            if (n > sizeof buf_) {
                write_all(p, n);
                return;
            }
        }
        for (size_t i = 0; i < n; ++i)
            buf_[len_ + i] = p[i];
        len_ += n;
    }
    void put(const std::string &s) { put(s.data(), s.size()); }
    // The character routine of text output stores into the buffer itself:
    // room() tells whether four bytes fit, put_short() stores the first `n`
    // (1 to 4) of the four bytes at `p` with one fixed-size store, and
    // make_room() writes out the buffer when they do not.
    bool room() const { return sizeof buf_ - len_ >= 4; }
    void put_short(const char *p, size_t n)
    {
        std::memcpy(buf_ + len_, p, 4);
        len_ += n;
    }
    void make_room() { drain(); }

    // Writes out what is buffered; false once any write has failed.
    bool flush();
    int error() const { return error_; } // errno of the first failed write

private:
    void drain();
    void write_all(const char *p, size_t n);

    int fd_;
    int error_ = 0;
    size_t len_ = 0;
    char buf_[1 << 16];
};

// The destination of -o: a temporary file beside it until commit() renames
// it into place; removed if never committed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool create(const std::string &path, std::string &error);
    int fd() const { return fd_; }
    bool commit(std::string &error);

private:
    std::string path_, temp_;
    int fd_ = -1;
};

} // namespace enwconv

#endif

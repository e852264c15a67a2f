// Output bytes: a buffered writer over a file descriptor, or over a routine
// of the caller's that takes each block written out (a zip entry, a Python
// bytes object).
#ifndef ENWCONV_WRITER_H
#define ENWCONV_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace enwconv {

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    // Each block written out goes to `sink(context, bytes, count)`, which
    // returns 0, or an errno value that fails the writer.
    using SinkFn = int (*)(void *context, const char *bytes, size_t count);
    Writer(SinkFn sink, void *context) : sink_(sink), context_(context) {}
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
        std::memcpy(buf_ + len_, p, n);
        len_ += n;
    }
    void put(const std::string &s) { put(s.data(), s.size()); }

    // Output through a table of codes: set_code() gives code `code` the
    // `n` bytes (1 to 4) at `p`, put_code() appends them with one fixed-size
    // store, when room() says that four bytes fit; make_room() writes out
    // the buffer when they do not.  The character routine of text output
    // reaches the buffer and the table from this record alone.
    void set_code(uint8_t code, const char *p, size_t n)
    {
        char padded[4] = {0, 0, 0, 0};
        std::memcpy(padded, p, n < 4 ? n : 4);
        uint32_t bytes;
        std::memcpy(&bytes, padded, 4);
        codes_[code] = bytes | static_cast<uint64_t>(n) << 32;
    }
    bool room() const { return sizeof buf_ - len_ >= 4; }
    void put_code(uint8_t code)
    {
        uint64_t c = codes_[code];
        uint32_t bytes = static_cast<uint32_t>(c);
        std::memcpy(buf_ + len_, &bytes, 4);
        len_ += static_cast<size_t>(c >> 32);
    }
    void make_room() { drain(); }

    // Bytes put so far, written out or not.
    unsigned long long count() const { return drained_ + len_; }

    // Writes out what is buffered; false once any write has failed.
    bool flush();
    int error() const { return error_; } // errno of the first failed write

private:
    void drain();
    void write_all(const char *p, size_t n);

    size_t len_ = 0;
    // Each code's bytes, padded with zeros, in the low half as they lie in
    // memory, and their number in the high half: one load per code.
    uint64_t codes_[256]{};
    int fd_ = -1;
    SinkFn sink_ = nullptr;
    void *context_ = nullptr;
    int error_ = 0;
    unsigned long long drained_ = 0; // bytes moved out of the buffer
    char buf_[1 << 16];
};

} // namespace enwconv

#endif

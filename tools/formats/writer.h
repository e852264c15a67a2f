// Output bytes: a buffered writer over a file descriptor, over a routine
// of the caller's that takes each block written out (a Python bytes
// object), or in place in memory of the caller's (a zip entry's pieces).
//
// A Writer is also where an output's failure is recorded: a generator that
// cannot complete its output says why with fail(), and a failed write to
// the sink fails the writer too.  The caller asks failed() and error()
// once the output has ended, and prefixes the cause with what it names
// (the file, or the exception it raises).
#ifndef ENWFORMATS_WRITER_H
#define ENWFORMATS_WRITER_H

#include <cstddef>
#include <cstring>
#include <string>

namespace enwhost {

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    // Each block written out goes to `sink(context, bytes, count)`, which
    // returns 0, or an errno value that fails the writer.
    using SinkFn = int (*)(void *context, const char *bytes, size_t count);
    Writer(SinkFn sink, void *context) : sink_(sink), context_(context) {}
    // Each block is written in place in the caller's memory: the writer
    // starts at `first`, and `refill(context, count, error)` takes the
    // `count` bytes written there and returns where the next block goes,
    // with room for CAPACITY bytes; or null, with an errno value in
    // `error`, which fails the writer.  For a caller that would otherwise
    // copy every block (a zip entry's pieces).
    using RefillFn = char *(*)(void *context, size_t count, int &error);
    Writer(RefillFn refill, void *context, char *first) : context_(context), refill_(refill), buf_(first) {}
    ~Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void put(char c)
    {
        if (len_ == CAPACITY)
            drain();
        buf_[len_++] = c;
    }
    void put(const char *p, size_t n)
    {
        if (n > CAPACITY - len_) {
            drain();
            if (n > CAPACITY) {
                write_all(p, n);
                return;
            }
        }
        std::memcpy(buf_ + len_, p, n);
        len_ += n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(const std::string &s) { put(s.data(), s.size()); }
    void put(const char *s) { put(s, std::strlen(s)); }

    // Writing in place, for a generator that builds a piece of output
    // byte by byte: room() gives at least `n` bytes (at most CAPACITY) at
    // the end of the buffer, and commit() claims the first `used` of them
    // once they are written.  Nothing else may be put in between.
    static constexpr size_t CAPACITY = size_t{1} << 16;
    char *room(size_t n)
    {
        if (n > CAPACITY - len_)
            drain();
        return buf_ + len_;
    }
    void commit(size_t used) { len_ += used; }
    // Whether room(n) gives its bytes without writing out what is buffered.
    bool has_room(size_t n) const { return n <= CAPACITY - len_; }

    // Writes out what is buffered; false once the writer has failed.
    bool flush();

    // Records that the output cannot be what it should (the first cause is
    // kept); the bytes put after it still go out.
    void fail(std::string cause);
    bool failed() const { return !cause_.empty(); }
    // Why, in words without the output's name: the generator's cause, or
    // the system's for a failed write.  Empty while nothing has failed.
    const std::string &error() const { return cause_; }
    // The errno of the first failed write to the sink, or 0.
    int write_errno() const { return errno_; }

    // Puts the bytes of the file open as `fd` from its start to its end (a
    // spool or a part written by another thread); 0, or the errno of the
    // read that failed.  The file's own offset is left as it was.
    int put_file(int fd);

private:
    void drain();
    void drain_in_place();
    void write_all(const char *p, size_t n);

    size_t len_ = 0;
    int fd_ = -1;
    SinkFn sink_ = nullptr;
    void *context_ = nullptr;
    int errno_ = 0;
    std::string cause_;
    RefillFn refill_ = nullptr;
    // The block being filled: the writer's own, or the caller's memory.
    char *buf_ = own_;
    char own_[CAPACITY];
};

// A piece of output written in place in a Writer's buffer: at most `most`
// bytes (at most Writer::CAPACITY), claimed when the piece ends.  For the
// small pieces a generator makes per run of text, where a call and a
// bounds check per literal would cost more than the bytes themselves.
class InPlace {
public:
    InPlace(Writer &out, size_t most) : out_(out), start_(out.room(most)), at_(start_) {}
    ~InPlace() { out_.commit(static_cast<size_t>(at_ - start_)); }
    InPlace(const InPlace &) = delete;
    InPlace &operator=(const InPlace &) = delete;

    // A string literal, without its terminating NUL.
    template <size_t N> void literal(const char (&s)[N])
    {
        std::memcpy(at_, s, N - 1);
        at_ += N - 1;
    }
    void bytes(const char *p, size_t n)
    {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void byte(char c) { *at_++ = c; }
    // A whole number in decimal: at most DECIMAL_MOST bytes.
    static constexpr size_t DECIMAL_MOST = 20;
    void decimal(long long n)
    {
        unsigned long long u = static_cast<unsigned long long>(n);
        if (n < 0) {
            *at_++ = '-';
            u = 0ULL - u;
        }
        size_t digits = 1;
        for (unsigned long long v = u; v >= 10; v /= 10)
            ++digits;
        char *p = at_ + digits;
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        at_ += digits;
    }
    // Where the next byte goes, for a writer of its own (which moves it on).
    char *&at() { return at_; }

private:
    Writer &out_;
    char *const start_;
    char *at_;
};

} // namespace enwhost

#endif

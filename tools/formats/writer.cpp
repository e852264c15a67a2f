#include "writer.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "file_block.h"

namespace enwhost {

void Writer::write_all(const char *p, size_t n)
{
    if (n == 0 || errno_ != 0)
        return;
    if (refill_) {
        // The caller's memory takes them a block at a time.
        while (n != 0 && errno_ == 0) {
            const size_t block = n < CAPACITY ? n : CAPACITY;
            std::memcpy(buf_, p, block);
            len_ = block;
            drain();
            p += block;
            n -= block;
        }
        return;
    }
    errno_ = sink_ ? sink_(context_, p, n) : enwhost::write_all(fd_, p, n);
    if (errno_ != 0)
        fail(std::strerror(errno_));
}

int Writer::put_file(int fd)
{
    constexpr size_t COPY_BLOCK = 1 << 16;
    char block[COPY_BLOCK];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        put(block, static_cast<size_t>(n));
        at += n;
    }
}

void Writer::drain()
{
    if (refill_) {
        drain_in_place();
        return;
    }
    write_all(buf_, len_);
    len_ = 0;
}

// The block filled in the caller's memory is theirs; the next goes where
// they say.  Once the writer has failed, its own block takes what is put
// and nothing goes out.
void Writer::drain_in_place()
{
    if (len_ != 0 && errno_ == 0) {
        int error = 0;
        char *next = refill_(context_, len_, error);
        if (next) {
            buf_ = next;
        } else {
            errno_ = error != 0 ? error : EIO;
            fail(std::strerror(errno_));
            buf_ = own_;
        }
    }
    len_ = 0;
}

bool Writer::flush()
{
    drain();
    return !failed();
}

void Writer::fail(std::string cause)
{
    if (cause_.empty())
        cause_ = cause.empty() ? std::string("failed") : std::move(cause);
}

} // namespace enwhost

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
    write_all(buf_, len_);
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

#include "writer.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace enwconv {

void Writer::write_all(const char *p, size_t n)
{
    if (sink_) {
        if (n > 0 && error_ == 0)
            error_ = sink_(context_, p, n);
        return;
    }
    while (n > 0 && error_ == 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void Writer::drain()
{
    write_all(buf_, len_);
    drained_ += len_;
    len_ = 0;
}

bool Writer::flush()
{
    drain();
    return error_ == 0;
}

} // namespace enwconv

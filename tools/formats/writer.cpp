#include "writer.h"

#include "file_block.h"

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
    if (n > 0 && error_ == 0)
        error_ = enwconv::write_all(fd_, p, n);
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

#include "writer.h"

#include <cstring>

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

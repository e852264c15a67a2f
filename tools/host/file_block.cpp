#include "file_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace enwconv {

// The handle is the first member of a standard-layout record, so its address
// is the record's.
static_assert(std::is_standard_layout<FileBlock>::value, "FileBlock must start with its BlockHandle");
static FileBlock *block_of(BlockHandle *h) { return reinterpret_cast<FileBlock *>(h); }

static int32_t fail(FileBlock *b)
{
    if (b->error == 0)
        b->error = errno ? errno : EIO;
    return -1;
}

static int32_t block_close(BlockHandle *h)
{
    FileBlock *b = block_of(h);
    if (b->fd >= 0)
        ::close(b->fd);
    b->fd = -1;
    if (b->owned)
        delete b;
    return 0;
}

static int32_t block_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    FileBlock *b = block_of(h);
    auto *p = static_cast<char *>(buffer);
    uint32_t done = 0;
    while (done < wanted) {
        off_t end = b->aheadAt + static_cast<off_t>(b->aheadLen);
        if (b->pos < end) {
            size_t from = static_cast<size_t>(b->pos - b->aheadAt);
            size_t n = b->aheadLen - from;
            if (n > wanted - done)
                n = wanted - done;
            std::memcpy(p + done, b->ahead + from, n);
            done += static_cast<uint32_t>(n);
            b->pos += static_cast<off_t>(n);
            continue;
        }
        // A damaged document can have the filter read past the end many
        // times over; the end, once seen, costs no further system call.
        if (b->atEnd)
            break;
        ssize_t n = ::read(b->fd, b->ahead, sizeof b->ahead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *got = done;
            return fail(b);
        }
        if (n == 0) {
            b->atEnd = true;
            break;
        }
        b->aheadAt = end;
        b->aheadLen = static_cast<size_t>(n);
    }
    *got = done;
    return 0;
}

// A position inside what was read ahead needs no system call.
static int32_t block_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    FileBlock *b = block_of(h);
    if (kind != VW_SEEK_END && position >= b->aheadAt &&
        position <= b->aheadAt + static_cast<off_t>(b->aheadLen)) {
        b->pos = position;
        return 0;
    }
    int whence = kind == VW_SEEK_END ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(b->fd, static_cast<off_t>(position), whence);
    if (at < 0)
        return fail(b);
    b->start_at(at);
    return 0;
}

static int32_t block_tell(BlockHandle *h, uint32_t *position)
{
    *position = static_cast<uint32_t>(block_of(h)->pos);
    return 0;
}

// Further files.  Kind 1 names the file as given (the parent is not passed,
// so a relative name counts from the working directory); kind 9 names the
// last component of a name that failed, looked up beside the parent.
static int32_t block_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t)
{
    std::string path, dir;
    if (kind == VW_BLOCK_OPEN_NAME) {
        path = static_cast<const char *>(nameOrRequest);
        size_t slash = path.rfind('/');
        dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    } else if (kind == VW_BLOCK_OPEN_BASENAME) {
        const auto *req = static_cast<const BaseNameRequest *>(nameOrRequest);
        if (req->BaseName[0] == '\0')
            return -1;
        const char *parentDir = block_of(req->Parent)->dir;
        dir = parentDir ? parentDir : ".";
        path = dir + "/" + req->BaseName;
    } else {
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    auto *b = new FileBlock;
    b->fd = fd;
    b->owned = true;
    b->set_dir(dir);
    *out = b->handle();
    return 0;
}

FileBlock::FileBlock()
{
    head.close = block_close;
    head.read = block_read;
    head.slot2 = nullptr;
    head.seek = block_seek;
    head.tell = block_tell;
    head.slot5 = nullptr;
    head.open = block_open;
}

FileBlock::~FileBlock()
{
    if (fd >= 0)
        ::close(fd);
    std::free(dir);
}

void FileBlock::start_at(off_t at)
{
    pos = at;
    aheadAt = at;
    aheadLen = 0;
    atEnd = false;
}

void FileBlock::set_dir(const std::string &d)
{
    std::free(dir);
    dir = strdup(d.c_str());
}

static std::string dir_of(const std::string &name)
{
    size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Copies everything `from` holds into a new anonymous file and returns its
// descriptor at offset 0, or -1 with errno set.
static int spool(int from)
{
    int fd = memfd_create("enwconv-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        if (n == 0)
            break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(fd, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                int e = errno;
                ::close(fd);
                errno = e;
                return -1;
            }
            off += w;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool open_input(const std::string &name, FileBlock &block, std::string &error)
{
    int fd;
    if (name == "-") {
        fd = ::dup(STDIN_FILENO);
        block.set_dir(".");
    } else {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        block.set_dir(dir_of(name));
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        int spooled = spool(fd);
        int e = errno;
        ::close(fd);
        if (spooled < 0) {
            error = std::strerror(e);
            return false;
        }
        fd = spooled;
    }
    // Standard input may have been read from before; its offset is where
    // the document starts.
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    block.fd = fd;
    block.start_at(at);
    return true;
}

} // namespace enwconv

#include "file_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "enw/line_format.h"
#include "identify.h"

namespace enwhost {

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

// A read that is not past the end: from the bytes read ahead, and from the
// next blocks when they run out.  Out of line, so that a read past the
// end costs a check and no more (no registers saved for the copy).
[[gnu::noinline]] static int32_t read_ahead(FileBlock *b, char *p, uint32_t wanted, uint32_t *got)
{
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
        b->bytesRead += static_cast<uint64_t>(n);
    }
    *got = done;
    return 0;
}

static int32_t block_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    FileBlock *b = block_of(h);
    const off_t end = b->aheadAt + static_cast<off_t>(b->aheadLen);
    // A damaged document can have the filter read past the end many
    // times over; the end, once seen, costs no further system call.
    if (b->atEnd && b->pos >= end) {
        *got = 0;
        return 0;
    }
    return read_ahead(b, static_cast<char *>(buffer), wanted, got);
}

// The file offset a position names.  Positions are unsigned 32-bit values
// passed in the signed argument, so they reach 4 GiB; in a file longer than
// that, a position names the offset with those low 32 bits nearest the one
// read from now, which is right for every move the filter makes within a
// record (a saved position is another matter: paging is refused there).
static off_t offset_of(const FileBlock *b, int32_t position)
{
    constexpr int64_t SPAN = static_cast<int64_t>(ADDRESSABLE_SIZE);
    const int64_t low = static_cast<uint32_t>(position);
    const int64_t now = b->pos;
    int64_t at = (now & ~(SPAN - 1)) | low;
    if (at - now > SPAN / 2 && at >= SPAN)
        at -= SPAN;
    else if (now - at > SPAN / 2)
        at += SPAN;
    return static_cast<off_t>(at);
}

// A position inside what was read ahead needs no system call.
static int32_t block_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    FileBlock *b = block_of(h);
    if (kind == VW_SEEK_END) {
        off_t at = ::lseek(b->fd, static_cast<off_t>(position), SEEK_END);
        if (at < 0)
            return fail(b);
        b->start_at(at);
        return 0;
    }
    const off_t target = offset_of(b, position);
    if (target >= b->aheadAt && target <= b->aheadAt + static_cast<off_t>(b->aheadLen)) {
        b->pos = target;
        return 0;
    }
    off_t at = ::lseek(b->fd, target, SEEK_SET);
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

int temporary_file()
{
    const char *env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT))
        return fd;
    std::string name = dir + "/enwconv-input.XXXXXX";
    fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

int write_all(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t w = ::write(fd, bytes, count);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += w;
        count -= static_cast<size_t>(w);
    }
    return 0;
}

static long read_spooled(void *context, uint64_t at, void *buffer, size_t count)
{
    ssize_t n = ::pread(*static_cast<int *>(context), buffer, count, static_cast<off_t>(at));
    return n < 0 ? -1 : static_cast<long>(n);
}

// Copies everything `from` holds into a spool file and returns its
// descriptor at offset 0, or -1 with `error` set.  It stops at what a
// document's unsigned 32-bit positions address, and, with `refuseEarly`,
// as soon as the bytes spooled show they are not a document (checked at a
// few sizes growing sixteenfold, so the checks cost a fraction of the
// copy).
static int spool(int from, bool refuseEarly, std::string &error)
{
    constexpr uint64_t FIRST_CHECK = 1 << 16, CHECK_GROWTH = 16;
    int fd = temporary_file();
    if (fd < 0) {
        error = std::string("cannot make a file to hold the input: ") + std::strerror(errno);
        return -1;
    }
    auto failed = [&](const std::string &why) {
        error = why;
        ::close(fd);
        return -1;
    };
    std::vector<char> buf(1 << 16);
    uint64_t total = 0, nextCheck = FIRST_CHECK;
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(std::strerror(errno));
        }
        if (n == 0)
            break;
        if (total + static_cast<uint64_t>(n) > ADDRESSABLE_SIZE)
            return failed("longer than 4 GiB, past what a document's positions address");
        if (int e = write_all(fd, buf.data(), static_cast<size_t>(n)))
            return failed(std::string("cannot hold the input: ") + std::strerror(e));
        total += static_cast<uint64_t>(n);
        if (refuseEarly && total >= nextCheck) {
            nextCheck *= CHECK_GROWTH;
            Identification id = identify(read_spooled, &fd);
            if (id.verdict == Verdict::NotDocument && id.decided)
                return failed("not an Enable Word Processor 3.x document");
        }
    }
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return failed(std::strerror(errno));
    return fd;
}

bool open_input(const std::string &name, FileBlock &block, std::string &error, bool refuseEarly)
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
    off_t at = 0; // a file opened here, or a spool file, is read from its start
    if (!S_ISREG(st.st_mode)) {
        int spooled = spool(fd, refuseEarly, error);
        ::close(fd);
        if (spooled < 0)
            return false;
        fd = spooled;
        if (::fstat(fd, &st) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
    } else if (name == "-") {
        // Standard input may have been read from before; its offset is
        // where the document starts.
        at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    block.fd = fd;
    block.size = static_cast<uint64_t>(st.st_size);
    block.start_at(at);
    return true;
}

} // namespace enwhost

// The host's BlockHandle over a file descriptor: POSIX reads and seeks, with
// the first error kept for the host to report after the read calls (the
// filter reports none: a failed read is the end of the data).  The handle
// keeps the file position itself, so a tell makes no system call, and reads
// ahead of it in blocks of 64 KiB, so the filter's reads of 2048 bytes, and
// its moves back into what was read, are served from memory.
#ifndef ENWHOST_FILE_BLOCK_H
#define ENWHOST_FILE_BLOCK_H

#include <sys/types.h>

#include <cstdint>

#include <string>

#include "enwfilter.h"
#include "identify.h"

namespace enwhost {

struct FileBlock {
    BlockHandle head; // routine slots; must stay the first member
    int fd = -1;
    off_t pos = 0;        // the position the filter reads from next
    int error = 0;        // errno of the first failed operation, 0 if none
    bool owned = false;   // opened through the open routine: close frees it
    char *dir = nullptr;  // directory that further names are opened from (malloc'd)
    // The bytes read ahead: aheadLen of them from offset aheadAt, where the
    // descriptor's offset is aheadAt + aheadLen.
    off_t aheadAt = 0;
    size_t aheadLen = 0;
    bool atEnd = false;   // the descriptor reported the end of the file at aheadAt + aheadLen
    uint64_t bytesRead = 0; // read from the descriptor, in all
    uint64_t size = SIZE_UNKNOWN; // the file's size, when open_input opened it
    char ahead[1 << 16];

    FileBlock();
    ~FileBlock();
    FileBlock(const FileBlock &) = delete;
    FileBlock &operator=(const FileBlock &) = delete;

    BlockHandle *handle() { return &head; }
    // The descriptor is at `at`, nothing read ahead.
    void start_at(off_t at);
    void set_dir(const std::string &d);
};

// Opens `name` ("-" for standard input) for reading.  A file that cannot be
// sought (standard input, a pipe) is spooled into an unnamed temporary file
// first, up to 4 GiB (what a document's positions address); with
// `refuseEarly` the spooling stops as soon as the bytes show they are not a
// document, so an endless input of something else ends soon.  False with
// `error` set to the system's message or the cause.
bool open_input(const std::string &name, FileBlock &block, std::string &error, bool refuseEarly = true);

// A file for reading and writing, unnamed, in $TMPDIR (or /tmp), so that
// it takes disk rather than memory and goes when it is closed; -1 with
// errno when none can be made.
int temporary_file();

// Writes all `count` bytes to `fd`, going on after short writes and
// interrupted calls; 0, or the errno of the write that failed.
int write_all(int fd, const char *bytes, size_t count);

} // namespace enwhost

#endif

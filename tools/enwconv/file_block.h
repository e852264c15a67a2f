// The host's BlockHandle over a file descriptor: POSIX reads and seeks, with
// the first error kept for the host to report after the read calls (the
// filter reports none: a failed read is the end of the data).  The handle
// keeps the file position itself, so a tell makes no system call.
#ifndef ENWCONV_FILE_BLOCK_H
#define ENWCONV_FILE_BLOCK_H

#include <sys/types.h>

#include <string>

#include "enwfilter.h"

namespace enwconv {

struct FileBlock {
    BlockHandle head; // routine slots; must stay the first member
    int fd = -1;
    off_t pos = 0;        // the descriptor's offset, kept in step by read and seek
    int error = 0;        // errno of the first failed operation, 0 if none
    bool owned = false;   // opened through the open routine: close frees it
    char *dir = nullptr;  // directory that further names are opened from (malloc'd)

    FileBlock();
    ~FileBlock();
    FileBlock(const FileBlock &) = delete;
    FileBlock &operator=(const FileBlock &) = delete;

    BlockHandle *handle() { return &head; }
    void set_dir(const std::string &d);
};

// Opens `name` ("-" for standard input) for reading.  A file that cannot be
// sought (standard input, a pipe) is spooled into an anonymous in-memory
// file first.  False with `error` set to the system's message.
bool open_input(const std::string &name, FileBlock &block, std::string &error);

} // namespace enwconv

#endif

// A zip package written as a stream with libarchive into a Writer (which
// may be a pipe: nothing is sought back).  Each entry is either stored
// (given whole, its size known) or deflated and streamed: an entry's Writer
// drains into the archive as it fills, so no entry is ever held whole.
// Entries carry no time of their own, so a package is the same bytes each
// time and wherever it is made.
#ifndef ENWCONV_ZIP_PACKAGE_H
#define ENWCONV_ZIP_PACKAGE_H

#include <memory>
#include <string>
#include <string_view>

#include "writer.h"

struct archive;

namespace enwconv {

class ZipPackage {
public:
    explicit ZipPackage(Writer &out);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // An entry stored uncompressed, with its bytes.
    void add_stored(const char *name, std::string_view bytes);
    // Starts a deflated entry; write its bytes into the Writer returned,
    // which stays valid until end_entry().
    Writer &begin_entry(const char *name);
    void end_entry();
    // Writes the central directory.  Also done by the destructor.
    void finish();

    // The first failure, of the archive or of the output, or empty.
    const std::string &error() const { return error_; }

private:
    static int drain_entry(void *context, const char *bytes, size_t count);
    void header(const char *name, bool stored, long long size);
    void fail(const char *what);

    Writer &out_;
    struct archive *archive_ = nullptr;
    std::unique_ptr<Writer> entry_;
    bool finished_ = false;
    std::string error_;
};

} // namespace enwconv

#endif

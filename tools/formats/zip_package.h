// A zip package written as a stream with libarchive into a Writer (which
// may be a pipe: nothing is sought back).  Each entry is either stored
// (given whole, its size known) or deflated and streamed: an entry's Writer
// drains into the archive as it fills, so no entry is ever held whole.
// Entries carry no time of their own, so a package is the same bytes each
// time and wherever it is made.
//
// Deflating costs as much as making the XML, so it runs in a thread of its
// own unless the caller asks for none (a caller that already keeps every
// core busy): the caller's blocks go through a short queue (MAX_QUEUED
// blocks) to the thread that owns the archive and writes `out`, which the
// caller must not touch until finish() has returned.  Without a thread
// (none asked for, or none could be started) the same calls are made in the
// caller's.
#ifndef ENWFORMATS_ZIP_PACKAGE_H
#define ENWFORMATS_ZIP_PACKAGE_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "writer.h"

struct archive;

namespace enwhost {

class ZipPackage {
public:
    // `ownThread`: deflate on a thread of the package's own.
    ZipPackage(Writer &out, bool ownThread);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // An entry stored uncompressed, with its bytes.
    void add_stored(const char *name, std::string_view bytes);
    // Starts a deflated entry; write its bytes into the Writer returned,
    // which stays valid until end_entry().
    Writer &begin_entry(const char *name);
    void end_entry();
    // Writes the central directory and waits for the thread.  Also done by
    // the destructor.
    void finish();

    // The first failure of the archive, or empty; complete after finish().
    std::string error();

private:
    static constexpr size_t MAX_QUEUED = 8;
    // Blocks kept for reuse: as many as can be in flight (queued, being
    // deflated, being filled).
    static constexpr size_t MAX_SPARE = MAX_QUEUED + 2;
    // A block worth keeping holds at least a Writer's drain; smaller ones
    // (the stored entries' bytes) are let go.
    static constexpr size_t BLOCK_RESERVE = Writer::CAPACITY;

    struct Job {
        enum Kind { Header, Data, EndEntry, Close } kind;
        std::string name;  // Header
        bool stored = false;
        long long size = -1; // Header: the size of a stored entry
        std::string bytes;   // Data
    };

    static int drain_entry(void *context, const char *bytes, size_t count);
    bool submit(Job job);
    void work();
    void run(Job &job);
    void fail(const std::string &what);
    bool has_failed();
    void write_data(const char *bytes, size_t count);
    std::string spare_block();

    Writer &out_;
    struct archive *archive_ = nullptr; // the worker's, once it runs
    std::unique_ptr<Writer> entry_;
    bool finished_ = false;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::string> spare_; // blocks handed back by the worker
    bool failed_ = false;
    std::string error_;
    std::thread worker_;
    bool threaded_ = false;
};

} // namespace enwhost

#endif

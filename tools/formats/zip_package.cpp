#include "zip_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <system_error>

namespace enwhost {

namespace {

constexpr int FILE_MODE = 0644;

la_ssize_t write_out(struct archive *, void *context, const void *bytes, size_t count)
{
    Writer &out = *static_cast<Writer *>(context);
    out.put(static_cast<const char *>(bytes), count);
    return static_cast<la_ssize_t>(count);
}

} // namespace

ZipPackage::ZipPackage(Writer &out, bool ownThread) : out_(out)
{
    archive_ = archive_write_new();
    if (!archive_) {
        failed_ = true;
        error_ = "out of memory";
        return;
    }
    // No block padding: the archive ends where its last record does.  No
    // Zip64 records, which libarchive would add to every streamed entry
    // (its size unknown when its header is written) and which many readers
    // of these packages refuse: an entry is then limited to 4 GiB.  Level 1,
    // the fastest deflate.
    if (archive_write_set_format_zip(archive_) != ARCHIVE_OK ||
        archive_write_set_format_option(archive_, "zip", "zip64", nullptr) != ARCHIVE_OK ||
        archive_write_set_format_option(archive_, "zip", "compression-level", "1") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(archive_, 0) != ARCHIVE_OK ||
        archive_write_open(archive_, &out_, nullptr, write_out, nullptr) != ARCHIVE_OK) {
        fail("zip");
        return;
    }
    if (!ownThread)
        return;
    try {
        worker_ = std::thread(&ZipPackage::work, this);
        threaded_ = true;
    } catch (const std::system_error &) {
        threaded_ = false; // the jobs run in the caller's thread
    }
}

ZipPackage::~ZipPackage()
{
    finish();
    if (archive_)
        archive_write_free(archive_);
}

void ZipPackage::fail(const std::string &what)
{
    const char *why = archive_ ? archive_error_string(archive_) : nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_)
        return;
    failed_ = true;
    error_ = what + ": " + (why ? why : "failed");
}

std::string ZipPackage::error()
{
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

// Queues a job for the worker, waiting while the queue is full; false once
// the archive has failed (the job is dropped, but for Close).
bool ZipPackage::submit(Job job)
{
    if (!threaded_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (failed_ && job.kind != Job::Close)
                return false;
        }
        if (archive_)
            run(job);
        std::lock_guard<std::mutex> hold(lock_);
        return !failed_;
    }
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return jobs_.size() < MAX_QUEUED; });
    if (failed_ && job.kind != Job::Close)
        return false;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

void ZipPackage::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
            changed_.notify_all();
        }
        run(job);
        if (job.kind == Job::Close)
            return;
    }
}

// One job, in the thread that owns the archive.  After a failure only
// Close is carried out.
void ZipPackage::run(Job &job)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (failed_ && job.kind != Job::Close)
            return;
    }
    switch (job.kind) {
    case Job::Header: {
        if ((job.stored ? archive_write_zip_set_compression_store(archive_)
                        : archive_write_zip_set_compression_deflate(archive_)) != ARCHIVE_OK) {
            fail(job.name);
            return;
        }
        struct archive_entry *e = archive_entry_new();
        if (!e) {
            fail(job.name);
            return;
        }
        archive_entry_set_pathname(e, job.name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, FILE_MODE);
        // No time is set: the entry then has the first date a zip entry can
        // carry (1 January 1980), in every time zone; a time of its own
        // would be written as local time and differ from one zone to
        // another.
        if (job.size >= 0)
            archive_entry_set_size(e, job.size);
        else
            archive_entry_unset_size(e);
        if (archive_write_header(archive_, e) != ARCHIVE_OK)
            fail(job.name);
        archive_entry_free(e);
        return;
    }
    case Job::Data: {
        write_data(job.bytes.data(), job.bytes.size());
        if (job.bytes.capacity() >= BLOCK_RESERVE) {
            job.bytes.clear();
            std::lock_guard<std::mutex> hold(lock_);
            if (spare_.size() < MAX_SPARE)
                spare_.push_back(std::move(job.bytes));
        }
        return;
    }
    case Job::EndEntry:
        if (archive_write_finish_entry(archive_) != ARCHIVE_OK)
            fail("entry");
        return;
    case Job::Close:
        if (archive_write_close(archive_) != ARCHIVE_OK)
            fail("zip");
        return;
    }
}

void ZipPackage::add_stored(const char *name, std::string_view bytes)
{
    Job header{Job::Header, name, true, static_cast<long long>(bytes.size()), {}};
    submit(std::move(header));
    submit(Job{Job::Data, {}, false, -1, std::string(bytes)});
    submit(Job{Job::EndEntry, {}, false, -1, {}});
}

// An entry's Writer drains here.  Without a thread the bytes go straight
// into the archive; with one they are copied into a block that the worker
// hands back once it has deflated it, so that the blocks in flight are
// reused rather than allocated for each drain.
int ZipPackage::drain_entry(void *context, const char *bytes, size_t count)
{
    ZipPackage &z = *static_cast<ZipPackage *>(context);
    if (!z.threaded_) {
        if (!z.archive_ || z.has_failed())
            return EIO;
        z.write_data(bytes, count);
        return z.has_failed() ? EIO : 0;
    }
    Job job{Job::Data, {}, false, -1, z.spare_block()};
    job.bytes.assign(bytes, count);
    return z.submit(std::move(job)) ? 0 : EIO;
}

bool ZipPackage::has_failed()
{
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

void ZipPackage::write_data(const char *bytes, size_t count)
{
    if (archive_write_data(archive_, bytes, count) < 0)
        fail("entry");
}

// A block the worker has handed back, or a new one.
std::string ZipPackage::spare_block()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (spare_.empty())
        return std::string();
    std::string block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

Writer &ZipPackage::begin_entry(const char *name)
{
    submit(Job{Job::Header, name, false, -1, {}});
    entry_.reset(new Writer(&ZipPackage::drain_entry, this));
    return *entry_;
}

void ZipPackage::end_entry()
{
    if (!entry_)
        return;
    entry_->flush();
    entry_.reset();
    submit(Job{Job::EndEntry, {}, false, -1, {}});
}

void ZipPackage::finish()
{
    if (finished_)
        return;
    finished_ = true;
    end_entry();
    if (!archive_)
        return;
    submit(Job{Job::Close, {}, false, -1, {}});
    if (threaded_)
        worker_.join();
}

} // namespace enwhost

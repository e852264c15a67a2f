#include "zip_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>

namespace enwconv {

namespace {

constexpr int FILE_MODE = 0644;

la_ssize_t write_out(struct archive *, void *context, const void *bytes, size_t count)
{
    Writer &out = *static_cast<Writer *>(context);
    out.put(static_cast<const char *>(bytes), count);
    return static_cast<la_ssize_t>(count);
}

} // namespace

ZipPackage::ZipPackage(Writer &out) : out_(out)
{
    archive_ = archive_write_new();
    if (!archive_) {
        error_ = "out of memory";
        return;
    }
    // No block padding: the archive ends where its last record does.  No
    // Zip64 records, which libarchive would add to every streamed entry
    // (its size unknown when its header is written) and which many readers
    // of these packages refuse: an entry is then limited to 4 GiB.
    if (archive_write_set_format_zip(archive_) != ARCHIVE_OK ||
        archive_write_set_format_option(archive_, "zip", "zip64", nullptr) != ARCHIVE_OK ||
        archive_write_set_format_option(archive_, "zip", "compression-level", "1") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(archive_, 0) != ARCHIVE_OK ||
        archive_write_open(archive_, &out_, nullptr, write_out, nullptr) != ARCHIVE_OK)
        fail("zip");
}

ZipPackage::~ZipPackage()
{
    finish();
    if (archive_)
        archive_write_free(archive_);
}

void ZipPackage::fail(const char *what)
{
    if (!error_.empty())
        return;
    const char *why = archive_ ? archive_error_string(archive_) : nullptr;
    error_ = std::string(what) + ": " + (why ? why : "failed");
}

void ZipPackage::header(const char *name, bool stored, long long size)
{
    if (!error_.empty())
        return;
    if ((stored ? archive_write_zip_set_compression_store(archive_)
                : archive_write_zip_set_compression_deflate(archive_)) != ARCHIVE_OK) {
        fail(name);
        return;
    }
    struct archive_entry *e = archive_entry_new();
    if (!e) {
        error_ = "out of memory";
        return;
    }
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, FILE_MODE);
    // No time is set: the entry then has the first date a zip entry can
    // carry (1 January 1980), in every time zone; a time of its own would be
    // written as local time and differ from one zone to another.
    if (size >= 0)
        archive_entry_set_size(e, size);
    else
        archive_entry_unset_size(e);
    if (archive_write_header(archive_, e) != ARCHIVE_OK)
        fail(name);
    archive_entry_free(e);
}

void ZipPackage::add_stored(const char *name, std::string_view bytes)
{
    header(name, true, static_cast<long long>(bytes.size()));
    if (error_.empty() && archive_write_data(archive_, bytes.data(), bytes.size()) < 0)
        fail(name);
    if (error_.empty() && archive_write_finish_entry(archive_) != ARCHIVE_OK)
        fail(name);
}

int ZipPackage::drain_entry(void *context, const char *bytes, size_t count)
{
    ZipPackage &z = *static_cast<ZipPackage *>(context);
    if (!z.error_.empty())
        return EIO;
    if (archive_write_data(z.archive_, bytes, count) < 0) {
        z.fail("entry");
        return EIO;
    }
    return 0;
}

Writer &ZipPackage::begin_entry(const char *name)
{
    header(name, false, -1);
    entry_.reset(new Writer(&ZipPackage::drain_entry, this));
    return *entry_;
}

void ZipPackage::end_entry()
{
    if (!entry_)
        return;
    entry_->flush();
    entry_.reset();
    if (error_.empty() && archive_write_finish_entry(archive_) != ARCHIVE_OK)
        fail("entry");
}

void ZipPackage::finish()
{
    if (finished_ || !archive_)
        return;
    finished_ = true;
    end_entry();
    if (archive_write_close(archive_) != ARCHIVE_OK)
        fail("zip");
}

} // namespace enwconv

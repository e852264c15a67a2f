#include "zip_container.h"

#include <zlib.h>

#include "utf8.h"

namespace enwhost {

namespace {

// Record signatures, as the bytes "PK" and two more read little-endian.
constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr uint32_t DATA_DESCRIPTOR_SIGNATURE = 0x08074b50;
constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t END_SIGNATURE = 0x06054b50;

// "Version needed to extract" (major * 10 + minor): the least a reader
// must know for the entry.
constexpr uint16_t VERSION_STORED = 10;
constexpr uint16_t VERSION_DEFLATED = 20;
constexpr uint16_t VERSION_ZIP64 = 45;
// "Version made by": the upper byte names the system whose file attributes
// the entry carries (3, Unix), the lower the version of the format used.
constexpr uint16_t MADE_BY_UNIX = 3 << 8;

constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;

// General-purpose flags.
constexpr uint16_t FLAG_DATA_DESCRIPTOR = 1 << 3; // CRC and sizes follow the data
constexpr uint16_t FLAG_UTF8_NAME = 1 << 11;

// MS-DOS time and date: 00:00:00 on 1 January 1980 (day 1, month 1, year
// 1980 + 0).
constexpr uint16_t DOS_TIME = 0;
constexpr uint16_t DOS_DATE = (1 << 5) | 1;

// External attributes: on Unix the upper two bytes are st_mode, here a
// regular file with rw-r--r--.
constexpr uint32_t UNIX_REGULAR_FILE = 0100000;
constexpr uint32_t FILE_MODE = 0644;
constexpr uint32_t EXTERNAL_ATTRIBUTES = (UNIX_REGULAR_FILE | FILE_MODE) << 16;

// The ZIP64 extended information extra field: its id, and the size of each
// of its values (uncompressed size, compressed size, local header offset,
// each present only where the 4-byte field holds the mark).
constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr uint16_t ZIP64_EXTRA_VALUE_SIZE = 8;
constexpr uint32_t ZIP64_MARK32 = 0xFFFFFFFFu;
constexpr uint16_t ZIP64_MARK16 = 0xFFFFu;
// The ZIP64 end record's size, not counting its signature and this size
// field: versions (2 + 2), disk numbers (4 + 4), entry counts (8 + 8),
// directory size and offset (8 + 8).
constexpr uint64_t ZIP64_END_RECORD_SIZE = 44;
constexpr uint32_t DISK_COUNT = 1;

bool is_ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= FIRST_NON_ASCII)
            return false;
    return true;
}

} // namespace

void ZipContainer::put16(uint16_t v)
{
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    put_bytes(b, sizeof b);
}

void ZipContainer::put32(uint32_t v)
{
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
}

void ZipContainer::put64(uint64_t v)
{
    put32(static_cast<uint32_t>(v));
    put32(static_cast<uint32_t>(v >> 32));
}

void ZipContainer::put_bytes(const char *bytes, size_t count)
{
    out_.put(bytes, count);
    at_ += count;
}

// A local file header.  With `sizesGiven` (a stored entry) it carries the
// CRC and the sizes, in a ZIP64 field if they pass 4 bytes; otherwise they
// are zero and follow the data in its descriptor.
void ZipContainer::local_header(const Entry &e, bool sizesGiven)
{
    const bool zip64 = sizesGiven && (needs_zip64(e.size) || needs_zip64(e.compressedSize));
    const uint16_t version = zip64 ? VERSION_ZIP64 : e.method == METHOD_STORED ? VERSION_STORED : VERSION_DEFLATED;
    put32(LOCAL_HEADER_SIGNATURE);
    put16(version);
    put16(e.flags);
    put16(e.method);
    put16(DOS_TIME);
    put16(DOS_DATE);
    put32(sizesGiven ? e.crc : 0);
    put32(!sizesGiven ? 0 : zip64 ? ZIP64_MARK32 : static_cast<uint32_t>(e.compressedSize));
    put32(!sizesGiven ? 0 : zip64 ? ZIP64_MARK32 : static_cast<uint32_t>(e.size));
    put16(static_cast<uint16_t>(e.name.size()));
    put16(zip64 ? 2 * sizeof(uint16_t) + 2 * ZIP64_EXTRA_VALUE_SIZE : 0);
    put_bytes(e.name.data(), e.name.size());
    if (zip64) {
        put16(ZIP64_EXTRA_ID);
        put16(2 * ZIP64_EXTRA_VALUE_SIZE);
        put64(e.size);
        put64(e.compressedSize);
    }
}

void ZipContainer::add_stored(std::string_view name, std::string_view bytes)
{
    const uint16_t flags = is_ascii(name) ? 0 : FLAG_UTF8_NAME;
    const uint32_t crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()));
    entries_.push_back(Entry{std::string(name), METHOD_STORED, flags, crc, bytes.size(), bytes.size(), at_});
    local_header(entries_.back(), true);
    put_bytes(bytes.data(), bytes.size());
}

void ZipContainer::begin_streamed(std::string_view name)
{
    const uint16_t flags = FLAG_DATA_DESCRIPTOR | (is_ascii(name) ? 0 : FLAG_UTF8_NAME);
    entries_.push_back(Entry{std::string(name), METHOD_DEFLATED, flags, 0, 0, 0, at_});
    local_header(entries_.back(), false);
}

void ZipContainer::streamed_data(const char *bytes, size_t count)
{
    put_bytes(bytes, count);
    entries_.back().compressedSize += count;
}

void ZipContainer::end_streamed(uint32_t crc, uint64_t size)
{
    Entry &e = entries_.back();
    e.crc = crc;
    e.size = size;
    put32(DATA_DESCRIPTOR_SIGNATURE);
    put32(crc);
    if (needs_zip64(e.size) || needs_zip64(e.compressedSize)) {
        put64(e.compressedSize);
        put64(e.size);
    } else {
        put32(static_cast<uint32_t>(e.compressedSize));
        put32(static_cast<uint32_t>(e.size));
    }
}

void ZipContainer::finish()
{
    const uint64_t directoryOffset = at_;
    for (const Entry &e : entries_) {
        const bool bigSize = needs_zip64(e.size);
        const bool bigCompressed = needs_zip64(e.compressedSize);
        const bool bigOffset = needs_zip64(e.offset);
        const uint16_t extraSize = static_cast<uint16_t>(
            (bigSize + bigCompressed + bigOffset) * ZIP64_EXTRA_VALUE_SIZE);
        const bool zip64 = extraSize != 0;
        const uint16_t version = zip64 ? VERSION_ZIP64 : e.method == METHOD_STORED ? VERSION_STORED : VERSION_DEFLATED;
        put32(CENTRAL_HEADER_SIGNATURE);
        put16(MADE_BY_UNIX | version);
        put16(version);
        put16(e.flags);
        put16(e.method);
        put16(DOS_TIME);
        put16(DOS_DATE);
        put32(e.crc);
        put32(bigCompressed ? ZIP64_MARK32 : static_cast<uint32_t>(e.compressedSize));
        put32(bigSize ? ZIP64_MARK32 : static_cast<uint32_t>(e.size));
        put16(static_cast<uint16_t>(e.name.size()));
        put16(zip64 ? static_cast<uint16_t>(2 * sizeof(uint16_t) + extraSize) : 0);
        put16(0); // comment length
        put16(0); // disk number start
        put16(0); // internal attributes
        put32(EXTERNAL_ATTRIBUTES);
        put32(bigOffset ? ZIP64_MARK32 : static_cast<uint32_t>(e.offset));
        put_bytes(e.name.data(), e.name.size());
        if (zip64) {
            put16(ZIP64_EXTRA_ID);
            put16(extraSize);
            if (bigSize)
                put64(e.size);
            if (bigCompressed)
                put64(e.compressedSize);
            if (bigOffset)
                put64(e.offset);
        }
    }
    const uint64_t directorySize = at_ - directoryOffset;
    const uint64_t count = entries_.size();
    const bool zip64 = count >= limits_.entries16 || needs_zip64(directorySize) || needs_zip64(directoryOffset);
    if (zip64) {
        const uint64_t zip64EndOffset = at_;
        put32(ZIP64_END_SIGNATURE);
        put64(ZIP64_END_RECORD_SIZE);
        put16(MADE_BY_UNIX | VERSION_ZIP64);
        put16(VERSION_ZIP64);
        put32(0); // this disk
        put32(0); // the disk where the directory starts
        put64(count);
        put64(count);
        put64(directorySize);
        put64(directoryOffset);
        put32(ZIP64_LOCATOR_SIGNATURE);
        put32(0); // the disk of the ZIP64 end record
        put64(zip64EndOffset);
        put32(DISK_COUNT);
    }
    const bool bigCount = count >= limits_.entries16;
    put32(END_SIGNATURE);
    put16(0); // this disk
    put16(0); // the disk where the directory starts
    put16(bigCount ? ZIP64_MARK16 : static_cast<uint16_t>(count));
    put16(bigCount ? ZIP64_MARK16 : static_cast<uint16_t>(count));
    put32(needs_zip64(directorySize) ? ZIP64_MARK32 : static_cast<uint32_t>(directorySize));
    put32(needs_zip64(directoryOffset) ? ZIP64_MARK32 : static_cast<uint32_t>(directoryOffset));
    put16(0); // comment length
}

} // namespace enwhost

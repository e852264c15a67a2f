// The framing of a zip file, written front to back into a Writer (which may
// be a pipe: nothing is sought back).  Compression is the caller's: an entry
// is either stored, its bytes given whole, or streamed, its bytes given as
// they come already deflated, with the CRC-32 and the sizes given at its
// end.
//
// What each entry looks like:
// - stored: a local file header with the CRC and both sizes, no extra
//   field and no data descriptor (as an ODF package's first entry,
//   mimetype, must be);
// - streamed: a local file header with general-purpose bit 3 set and zero
//   CRC and sizes, the deflated data, then a data descriptor with the CRC
//   and sizes.  The descriptor's sizes take 4 bytes each, or 8 once either
//   size passes what 4 bytes hold; a streaming reader that counts what it
//   inflated knows which, and the central directory says it in a ZIP64
//   extended information field.
// - in the central directory, a ZIP64 field wherever a size or a local
//   header's offset passes 4 bytes, and the ZIP64 end records where the
//   directory's size, its offset or the number of entries pass the end
//   record's fields.
// Every entry has the same date (1 January 1980, the first a zip entry can
// carry, midnight) and the permissions rw-r--r--, so a package is the same
// bytes every time and wherever it is made.
#ifndef ENWFORMATS_ZIP_CONTAINER_H
#define ENWFORMATS_ZIP_CONTAINER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writer.h"

namespace enwhost {

// From which value on a field takes its ZIP64 form: the largest values the
// 4- and 2-byte fields hold (each field's all-ones value is the mark that
// the ZIP64 field holds it).  Lowered only to test the ZIP64 layout on
// small packages.
struct ZipLimits {
    uint64_t field32 = 0xFFFFFFFFu;
    uint64_t entries16 = 0xFFFFu;
};

class ZipContainer {
public:
    explicit ZipContainer(Writer &out, ZipLimits limits = ZipLimits()) : out_(out), limits_(limits) {}
    ZipContainer(const ZipContainer &) = delete;
    ZipContainer &operator=(const ZipContainer &) = delete;

    void add_stored(std::string_view name, std::string_view bytes);

    // A streamed, deflated entry: its header, its data in as many pieces as
    // come, and its end with the CRC-32 and the size of its inflated bytes.
    void begin_streamed(std::string_view name);
    void streamed_data(const char *bytes, size_t count);
    void end_streamed(uint32_t crc, uint64_t size);

    // The central directory and the end records.
    void finish();

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint16_t flags;
        uint32_t crc;
        uint64_t compressedSize;
        uint64_t size;
        uint64_t offset;
    };

    bool needs_zip64(uint64_t value) const { return value >= limits_.field32; }
    void local_header(const Entry &e, bool sizesGiven);
    void put16(uint16_t v);
    void put32(uint32_t v);
    void put64(uint64_t v);
    void put_bytes(const char *bytes, size_t count);

    Writer &out_;
    const ZipLimits limits_;
    uint64_t at_ = 0; // bytes written so far: the next record's offset
    std::vector<Entry> entries_;
};

} // namespace enwhost

#endif

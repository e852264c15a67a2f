// Identification: whether some bytes are an Enable Word Processor 3.x
// document, told from their structure rather than from the header's check
// byte alone.
//
// The check walks the line records the way the filter's read calls do,
// from the record the header names to the end-of-text record: each header
// in its form (plain, flagged text or skip header, continuation), the
// body it announces, the text, ruler and marker lines, and the codes in the
// text.  It sends nothing and decodes nothing; it notes where the records
// lie, whether they hold together, whether the end-of-text record is
// reached and where, and how much of the text is plausible text.  A
// document the filter reads whole is one whose records end at its
// end-of-text record; data that ends before it is a damaged (cut)
// document; bytes whose records do not hold text are not a document.
//
// It reads the bytes once, front to back, in blocks (moving back only
// within a record, as the filter does for rulers and markers), so it never
// reads more than a conversion does, and it stops early once the bytes
// plainly are not a document.
#ifndef ENWHOST_IDENTIFY_H
#define ENWHOST_IDENTIFY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "enwfilter.h"

namespace enwhost {

enum class Verdict { Document, Damaged, NotDocument };

// "document", "damaged document" or "not a document".
const char *verdict_name(Verdict v);

struct Identification {
    Verdict verdict = Verdict::NotDocument;
    double confidence = 0;            // 0 to 1: how sure the verdict is
    bool decided = false;             // not a document whatever bytes follow those read
    std::vector<std::string> reasons; // in plain words, the first the main one
    uint64_t size = 0;                // bytes in the input (as far as it was read when it stopped early)
    bool sizeKnown = false;           // false when the walk stopped before the end of the data
    uint64_t firstRecord = 0;         // offset of the first line record, from the header
    uint64_t records = 0;             // line records walked
    uint64_t textLength = 0;          // bytes of text in those records
    double plausibleShare = 1;        // the share of them that are plausible text
    double asciiShare = 1;            // the share of them that are tabs and printable ASCII
    bool endReached = false;          // the end-of-text record was found
    uint64_t endAt = 0;               // offset just after it
    uint64_t dataEnd = 0;             // without it: the offset where the data ends
    uint64_t trailing = 0;            // bytes after the end-of-text record
    uint64_t bytesRead = 0;           // bytes the check read
    bool whole = true;                // false: a look at the start judged it (see identify)
    bool undecided = false;           // internal: the look could not judge
};

// The bytes behind `read_at`: it copies up to `count` bytes from offset
// `at` into `buffer` and returns how many it copied (0 at the end of the
// data), or -1 when the input fails.
// `size` is the input's size when the caller knows it, else SIZE_UNKNOWN.
//
// `look` bounds the walk to the input's first `look` bytes.  What those
// decide stands: not a document, or a document (damaged or not) whose
// records end within them.  Records that hold together and read as text up
// to the bound are judged a document (`whole` false): the reading itself
// then finds any damage further on.  Only where the start leaves it open (no
// flagged record yet, or text that does not read as text) is the whole
// input walked after all.
using ReadAtFn = long (*)(void *context, uint64_t at, void *buffer, size_t count);
constexpr uint64_t SIZE_UNKNOWN = ~uint64_t(0);
constexpr uint64_t WHOLE_INPUT = ~uint64_t(0);
Identification identify(ReadAtFn readAt, void *context, uint64_t size = SIZE_UNKNOWN, uint64_t look = WHOLE_INPUT);

// The bytes in memory.
Identification identify_bytes(const void *data, size_t size);

// The file open on `fd`, from offset 0, read with pread (the descriptor's
// offset does not move).
Identification identify_file(int fd, uint64_t size = SIZE_UNKNOWN);

// The bytes behind a host's block handle, from offset 0.  The handle is
// left open; its position afterwards is anywhere.  Offsets reach 4 GiB, the
// handle's unsigned 32-bit positions.
Identification identify_block(BlockHandle *block, uint64_t size = SIZE_UNKNOWN, uint64_t look = WHOLE_INPUT);

} // namespace enwhost

#endif

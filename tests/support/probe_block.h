// A scripted BlockHandle: each routine the filter calls is recorded as one
// line of text with its arguments ("read 2048", "seek 0 100", "tell",
// "close", "open 1 dir/sub/report", "open 9 report"), and a test sets what
// each routine answers.  Behind the script is a plain file in memory, so that
// reads, seeks and tells agree with one another unless the test says not.
#ifndef ENW_TESTS_PROBE_BLOCK_H
#define ENW_TESTS_PROBE_BLOCK_H

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "enwfilter.h"

namespace enwtest {

struct ProbeBlock {
    BlockHandle head; // must stay first: the filter sees only this

    // The file: its bytes and the handle's position in it.
    std::vector<uint8_t> data;
    uint32_t pos = 0;

    // Every routine call, in order.
    std::vector<std::string> calls;

    // read: copies up to `wanted` bytes (no more than `chunk`) from `pos`,
    // advances `pos` by the bytes copied and stores their count, unless
    // `readReport` gives another count to store or `readStoresCount` is
    // false, in which case nothing is stored.  Answers `readResult`.
    int32_t readResult = 0;
    uint32_t chunk = UINT32_MAX;
    std::optional<uint32_t> readReport;
    bool readStoresCount = true;

    // seek: kind 0 from the start, 2 from the end, any other kind leaves the
    // position alone.  A failing seek (nonzero `seekResult`) moves nothing.
    int32_t seekResult = 0;

    // tell: stores `tellReport` if set, else `pos`; when it fails nothing is
    // stored.
    int32_t tellResult = 0;
    std::optional<uint32_t> tellReport;

    // close: answers `closeResult`.
    int32_t closeResult = 0;

    // open: each call takes the next answer from `openResults` (failure, 1,
    // once they run out) and on success stores `opened`.  Kind 9 is recorded
    // with the request's base name; a request whose Parent is not this
    // handle, a base name with no zero byte in its 256, or a fourth argument
    // other than 1 adds a note to the line.  With kind 1 the routine is not
    // told which handle's table it was reached through, so only one probe at
    // a time takes opens: the one that called acceptOpens() last.  Until
    // then the open slot is null.
    std::deque<int32_t> openResults;
    BlockHandle *opened = nullptr;
    void acceptOpens();

    explicit ProbeBlock(std::vector<uint8_t> bytes = {});
    ~ProbeBlock();
    ProbeBlock(const ProbeBlock &) = delete;
    ProbeBlock &operator=(const ProbeBlock &) = delete;

    BlockHandle *handle() { return &head; }
    static ProbeBlock *of(BlockHandle *h) { return reinterpret_cast<ProbeBlock *>(h); }

    // The calls recorded since the last take, and a fresh record.
    std::vector<std::string> take();
};

// The bytes 0, 1, ... n - 1, each taken modulo 251, so that no two bytes a
// buffer length apart are equal.
std::vector<uint8_t> counting_bytes(size_t n);

} // namespace enwtest

#endif

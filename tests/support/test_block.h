// The one BlockHandle of the tests, the benchmarks and the fuzzers: a file
// in memory, in levels a test turns on as it needs them.
//
//   plain     reads hand over what is asked from `pos`; seek kind 0
//             sets the position, kind 2 counts from the end (a target
//             before the start fails), any other kind leaves it; tell
//             reports it; close answers `closeResult`.  Every call is
//             counted.
//   answers   the routines' answers set by hand (`readResult`,
//             `readReport`, `readStoresCount`, `seekResult`, `tellResult`,
//             `tellReport`, `openResults`), for tests of how the filter
//             takes them.
//   faults    misbehaviour (`faults`): reads of at most `chunk` bytes, and
//             from the k-th call on a failing read (once or from then on),
//             reads that report more than they handed over or no count,
//             failing tells, seeks and opens.
//             `faulted` turns true at the first, and `onFirstFault` runs.
//   call log  with `logCalls`, each call as one line of text with its
//             arguments ("read 2048", "seek 0 100", "tell", "close",
//             "open 1 dir/sub/report", "open 9 report"), taken by take().
//   observer  `onCall` sees each call before it is answered (the fuzzers
//             abort there when a bound is passed).
//
// Opens: the routine is not told through which handle's table it was
// reached (kind 1 carries only the name), so one block at a time takes
// opens: the one that called accept_opens() last; until then the open slot
// is null.  An open takes the next answer from `openResults` (success once
// they run out, unless `faults.failOpen`); a successful one stores `opened`,
// or, when that is null, a new block over a copy of the bytes, kept in
// `children`.
#ifndef ENW_TESTS_TEST_BLOCK_H
#define ENW_TESTS_TEST_BLOCK_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "enwfilter.h"

namespace enwtest {

// Short reads, and misbehaviour by call number, counted from 1 for each
// routine; 0: never.
struct BlockFaults {
    uint32_t chunk = UINT32_MAX; // no read hands over more than this
    int failReadAt = 0;          // this read call fails, moving nothing
    bool failReadsAfter = false; // ...and every read call after it
    uint32_t overReport = 0;     // a read that hands over bytes reports this many more
    int noCountFrom = 0;         // from this read call on, no count is stored
    int failTellFrom = 0;        // from this tell call on, tell fails
    int failSeekFrom = 0;        // from this seek call on, seek fails
    bool failOpen = false;       // every open fails
    std::string name;            // for test messages
};

enum class BlockCall { Read, Seek, Tell, Close, Open };

struct TestBlock {
    BlockHandle head; // must stay first: the filter sees only this

    // The file: its bytes and the handle's position in it.
    std::vector<uint8_t> data;
    uint32_t pos = 0;

    // Answers set by hand.
    int32_t readResult = 0;             // what a read answers after handing over
    std::optional<uint32_t> readReport; // the count a read stores in place of the true one
    bool readStoresCount = true;        // false: a read stores no count
    int32_t seekResult = 0;             // nonzero: seek answers it and moves nothing
    int32_t tellResult = 0;             // nonzero: tell answers it and stores nothing
    std::optional<uint32_t> tellReport; // the position tell stores in place of `pos`
    int32_t closeResult = 0;
    std::deque<int32_t> openResults;    // the answers of the next opens
    BlockHandle *opened = nullptr;      // what a successful open stores

    BlockFaults faults;
    bool faulted = false;               // a fault has shown
    std::function<void()> onFirstFault; // called once, when `faulted` becomes true

    // Calls made on the handle.
    int reads = 0, tells = 0, seeks = 0, opens = 0, closes = 0;
    int failedReads = 0;

    bool logCalls = false;
    std::vector<std::string> calls;

    // Sees each call first; `wanted` is a read's byte count, else 0.
    std::function<void(BlockCall call, uint32_t wanted)> onCall;

    // Blocks that opens made, when `opened` was null.
    std::vector<std::unique_ptr<TestBlock>> children;

    // Reads of at most `chunk` bytes.
    explicit TestBlock(std::vector<uint8_t> bytes = {}, uint32_t chunk = UINT32_MAX);
    TestBlock(std::vector<uint8_t> bytes, BlockFaults f);
    ~TestBlock();
    TestBlock(const TestBlock &) = delete;
    TestBlock &operator=(const TestBlock &) = delete;

    BlockHandle *handle() { return &head; }
    static TestBlock *of(BlockHandle *h) { return reinterpret_cast<TestBlock *>(h); }

    // Makes this block the one whose open slot answers opens.
    void accept_opens();
    // The calls logged since the last take, and a fresh log.
    std::vector<std::string> take();
    // Marks the first fault.
    void fault();
};

// The bytes 0, 1, ... n - 1, each taken modulo 251, so that no two bytes a
// buffer length apart are equal.
std::vector<uint8_t> counting_bytes(size_t n);

} // namespace enwtest

#endif

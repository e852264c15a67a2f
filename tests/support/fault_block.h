// A BlockHandle over bytes in memory that misbehaves as a test tells it to:
// a read that fails at the k-th call (once, or from then on), short reads,
// reads that report more than they were asked for or no count at all, a
// tell that fails, a seek that fails, an open that fails.  It counts every
// call made on it.
#ifndef ENW_TESTS_FAULT_BLOCK_H
#define ENW_TESTS_FAULT_BLOCK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "enwfilter.h"

namespace enwtest {

struct Faults {
    int failReadAt = 0;            // this read call (counted from 1) fails; 0: none
    bool failReadsAfter = false;   // ...and every read call after it
    uint32_t chunk = UINT32_MAX;   // no read hands over more than this
    uint32_t overReport = 0;       // a read that hands over bytes reports this many more
    int noCountFrom = 0;           // from this read call on, no count is stored; 0: never
    int failTellFrom = 0;          // from this tell call on, tell fails; 0: never
    int failSeekFrom = 0;          // from this seek call on, seek fails; 0: never
    bool failOpen = false;         // every open fails
    std::string name;              // for test messages
};

struct FaultBlock {
    BlockHandle head; // must stay first: the filter sees only this
    std::vector<uint8_t> data;
    uint32_t pos = 0;
    Faults faults;
    int reads = 0, tells = 0, seeks = 0, opens = 0, closes = 0;
    int failedReads = 0;
    // Set by the first read call that misbehaves; a test uses it to tell the
    // calls made before any fault from those after.
    bool faulted = false;
    std::function<void()> onFirstFault; // called once, when `faulted` becomes true
    void fault();
    std::vector<FaultBlock *> children; // handles that open made, owned

    // The handle whose open routine answers opens by name (kind 1), which
    // do not say through which handle they were made.  Set by the test.
    static FaultBlock *nameOpener;

    FaultBlock(std::vector<uint8_t> bytes, Faults f);
    ~FaultBlock();
    FaultBlock(const FaultBlock &) = delete;
    FaultBlock &operator=(const FaultBlock &) = delete;

    BlockHandle *handle() { return &head; }
    static FaultBlock *of(BlockHandle *h) { return reinterpret_cast<FaultBlock *>(h); }
};

} // namespace enwtest

#endif

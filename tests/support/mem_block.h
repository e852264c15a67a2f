// A BlockHandle over bytes in memory, counting the host calls made on it.
// `chunk` limits how many bytes one read hands over, so that a test can feed
// the filter in tiny pieces.
#ifndef ENW_TESTS_MEM_BLOCK_H
#define ENW_TESTS_MEM_BLOCK_H

#include <cstdint>
#include <vector>

#include "enwfilter.h"

namespace enwtest {

struct MemBlock {
    BlockHandle head; // must stay first: the filter sees only this
    std::vector<uint8_t> data;
    uint32_t pos = 0;
    uint32_t chunk = UINT32_MAX;
    int reads = 0, tells = 0, seeks = 0, closes = 0;

    explicit MemBlock(std::vector<uint8_t> bytes, uint32_t chunkSize = UINT32_MAX);
    MemBlock(const MemBlock &) = delete;
    MemBlock &operator=(const MemBlock &) = delete;

    BlockHandle *handle() { return &head; }
    static MemBlock *of(BlockHandle *h) { return reinterpret_cast<MemBlock *>(h); }
};

} // namespace enwtest

#endif

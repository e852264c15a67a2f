/*
 * Serves a block handle from a byte vector without injected faults: the constructor fills the
 * close, read, seek and tell slots, and those routines find the block through MemBlock::of, count
 * the call and, except for close, work on the shared pos.
 */
#include "mem_block.h"

#include <algorithm>
#include <cstring>

namespace enwtest {

static int32_t mem_close(BlockHandle *h)
{
    MemBlock::of(h)->closes++;
    return 0;
}

static int32_t mem_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    MemBlock *m = MemBlock::of(h);
    m->reads++;
    // A seek may leave pos past the end, where the unsigned subtraction would wrap; left is 0
    // there and the read succeeds with no bytes.
    uint32_t left = m->pos < m->data.size() ? static_cast<uint32_t>(m->data.size() - m->pos) : 0;
    uint32_t n = std::min({wanted, left, m->chunk});
    if (n != 0)
        std::memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    *got = n;
    return 0;
}

static int32_t mem_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    MemBlock *m = MemBlock::of(h);
    m->seeks++;
    int64_t target = kind == VW_SEEK_END ? static_cast<int64_t>(m->data.size()) + position
                                         : static_cast<int64_t>(static_cast<uint32_t>(position));
    if (target < 0)
        return 1;
    m->pos = static_cast<uint32_t>(target);
    return 0;
}

static int32_t mem_tell(BlockHandle *h, uint32_t *position)
{
    MemBlock *m = MemBlock::of(h);
    m->tells++;
    *position = m->pos;
    return 0;
}

MemBlock::MemBlock(std::vector<uint8_t> bytes, uint32_t chunkSize)
    : data(std::move(bytes)), chunk(chunkSize)
{
    // Slots not set below, open among them, stay zero.
    std::memset(&head, 0, sizeof head);
    head.close = mem_close;
    head.read = mem_read;
    head.seek = mem_seek;
    head.tell = mem_tell;
}

} // namespace enwtest

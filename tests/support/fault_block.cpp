/*
 * Plays the host's side of a block handle over a byte vector, with the faults of a Faults record
 * mixed in. The constructor puts the static routines in the handle's slots; read, seek and tell
 * find their block through FaultBlock::of, count the call, then fail or work on the shared pos.
 * Injected read and seek faults also go through fault(), which runs the test's callback once.
 */
#include "fault_block.h"

#include <algorithm>
#include <cstring>

namespace enwtest {

static int32_t fault_close(BlockHandle *h)
{
    FaultBlock::of(h)->closes++;
    return 0;
}

static int32_t fault_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    FaultBlock *b = FaultBlock::of(h);
    const Faults &f = b->faults;
    const int call = ++b->reads;
    // A failReadAt of 3 fails only the third call; with failReadsAfter, the fourth and later ones
    // too.
    if (f.failReadAt != 0 && (call == f.failReadAt || (f.failReadsAfter && call > f.failReadAt))) {
        b->failedReads++;
        b->fault();
        return 1; // the handle does not move
    }
    uint32_t left = b->pos < b->data.size() ? static_cast<uint32_t>(b->data.size() - b->pos) : 0;
    uint32_t n = std::min({wanted, left, f.chunk});
    if (n != 0)
        std::memcpy(buffer, b->data.data() + b->pos, n);
    b->pos += n;
    // The bytes are copied and pos has moved by now; only the count is withheld, so got keeps what
    // the caller had in it.
    if (f.noCountFrom != 0 && call >= f.noCountFrom) {
        b->fault();
        return 0;
    }
    // At the end of the data n is 0 and the count stays true, so a reader can still see the end.
    if (n != 0 && f.overReport != 0) {
        b->fault();
        *got = n + f.overReport;
        return 0;
    }
    *got = n;
    return 0;
}

static int32_t fault_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    FaultBlock *b = FaultBlock::of(h);
    const int call = ++b->seeks;
    if (b->faults.failSeekFrom != 0 && call >= b->faults.failSeekFrom) {
        b->fault();
        return 1;
    }
    // From the end the position is signed; otherwise its bits count as unsigned, so offsets from 2
    // GiB up work. A target past the end is accepted.
    int64_t target = kind == VW_SEEK_END ? static_cast<int64_t>(b->data.size()) + position
                                         : static_cast<int64_t>(static_cast<uint32_t>(position));
    if (target < 0)
        return 1;
    b->pos = static_cast<uint32_t>(target);
    return 0;
}

static int32_t fault_tell(BlockHandle *h, uint32_t *position)
{
    FaultBlock *b = FaultBlock::of(h);
    const int call = ++b->tells;
    if (b->faults.failTellFrom != 0 && call >= b->faults.failTellFrom)
        return 1;
    *position = b->pos;
    return 0;
}

FaultBlock *FaultBlock::nameOpener = nullptr;

// Opens a copy of the parent's bytes.  The parent is not passed with kind 1:
// those opens go to FaultBlock::nameOpener.

static int32_t fault_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t)
{
    FaultBlock *parent = kind == VW_BLOCK_OPEN_BASENAME
                             ? FaultBlock::of(static_cast<const BaseNameRequest *>(nameOrRequest)->Parent)
                             : FaultBlock::nameOpener;
    if (parent == nullptr)
        return 1;
    parent->opens++;
    if (parent->faults.failOpen)
        return 1;
    // The child has no faults and belongs to the parent; closing it only counts, so its counters
    // stay readable.
    auto *child = new FaultBlock(parent->data, Faults{});
    parent->children.push_back(child);
    *out = child->handle();
    return 0;
}

FaultBlock::FaultBlock(std::vector<uint8_t> bytes, Faults f) : data(std::move(bytes)), faults(std::move(f))
{
    std::memset(&head, 0, sizeof head);
    head.close = fault_close;
    head.read = fault_read;
    head.seek = fault_seek;
    head.tell = fault_tell;
    head.open = fault_open;
}

void FaultBlock::fault()
{
    if (faulted)
        return;
    faulted = true;
    if (onFirstFault)
        onFirstFault();
}

FaultBlock::~FaultBlock()
{
    for (FaultBlock *c : children)
        delete c;
    // Keeps a later open by name from reaching a destroyed block.
    if (nameOpener == this)
        nameOpener = nullptr;
}

} // namespace enwtest

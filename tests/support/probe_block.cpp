/*
 * Puts bytes in memory behind a host block handle and keeps a text log of what is called on it.
 * The constructor fills the handle's table with the static routines here, and the read, seek, tell
 * and close routines cast the handle back to its ProbeBlock to share `data`, `pos` and `calls`. An
 * open gets no handle of its own to cast, so it goes through the file-wide `opener`, which
 * acceptOpens() sets and the destructor clears.
 */
#include "probe_block.h"

#include <algorithm>
#include <cstring>

namespace enwtest {

static int32_t probe_close(BlockHandle *h)
{
    ProbeBlock *p = ProbeBlock::of(h);
    p->calls.push_back("close");
    return p->closeResult;
}

static int32_t probe_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    ProbeBlock *p = ProbeBlock::of(h);
    p->calls.push_back("read " + std::to_string(wanted));
    // A seek may leave `pos` past the end, where the unsigned subtraction would wrap; such a read
    // has 0 bytes left. With 100 bytes and `pos` 90, a read of 2048 gets 10.
    uint32_t left = p->pos < p->data.size() ? static_cast<uint32_t>(p->data.size() - p->pos) : 0;
    uint32_t n = std::min({wanted, left, p->chunk});
    if (n != 0)
        std::memcpy(buffer, p->data.data() + p->pos, n);
    p->pos += n;
    if (p->readStoresCount)
        *got = p->readReport ? *p->readReport : n;
    return p->readResult;
}

static int32_t probe_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    ProbeBlock *p = ProbeBlock::of(h);
    p->calls.push_back("seek " + std::to_string(kind) + " " + std::to_string(position));
    // Tested after the call is logged but before `pos` changes, so a refused seek shows in the
    // record and leaves the position.
    if (p->seekResult != 0)
        return p->seekResult;
    if (kind == VW_SEEK_SET)
        p->pos = static_cast<uint32_t>(position);
    else if (kind == VW_SEEK_END)
        p->pos = static_cast<uint32_t>(static_cast<int64_t>(p->data.size()) + position);
    return 0;
}

static int32_t probe_tell(BlockHandle *h, uint32_t *position)
{
    ProbeBlock *p = ProbeBlock::of(h);
    p->calls.push_back("tell");
    if (p->tellResult != 0)
        return p->tellResult;
    *position = p->tellReport ? *p->tellReport : p->pos;
    return 0;
}

// The probe whose open slot is live.
static ProbeBlock *opener = nullptr;

static int32_t probe_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t one)
{
    ProbeBlock *p = opener;
    std::string line = "open " + std::to_string(kind) + " ";
    if (kind == VW_BLOCK_OPEN_BASENAME) {
        const auto *request = static_cast<const BaseNameRequest *>(nameOrRequest);
        size_t len = strnlen(request->BaseName, sizeof request->BaseName);
        line.append(request->BaseName, len);
        if (len == sizeof request->BaseName)
            line += " (unterminated)";
        if (request->Parent != p->handle())
            line += " (wrong parent)";
    } else {
        line += static_cast<const char *>(nameOrRequest);
    }
    if (one != 1)
        line += " (fourth " + std::to_string(one) + ")";
    p->calls.push_back(line);

    // An empty queue answers 1, so a test must queue a 0 for each open it wants to succeed.
    int32_t result = 1;
    if (!p->openResults.empty()) {
        result = p->openResults.front();
        p->openResults.pop_front();
    }
    if (result == 0)
        *out = p->opened;
    return result;
}

ProbeBlock::ProbeBlock(std::vector<uint8_t> bytes) : data(std::move(bytes))
{
    std::memset(&head, 0, sizeof head);
    head.close = probe_close;
    head.read = probe_read;
    head.seek = probe_seek;
    head.tell = probe_tell;
}

ProbeBlock::~ProbeBlock()
{
    if (opener == this)
        opener = nullptr;
}

void ProbeBlock::acceptOpens()
{
    // The previous opener loses its slot; otherwise opens through its table would be logged and
    // answered by this probe.
    if (opener != nullptr)
        opener->head.open = nullptr;
    opener = this;
    head.open = probe_open;
}

std::vector<std::string> ProbeBlock::take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

std::vector<uint8_t> counting_bytes(size_t n)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i % 251);
    return out;
}

} // namespace enwtest

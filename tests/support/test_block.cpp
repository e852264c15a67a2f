/*
 * Implements the in-memory block handle that the tests give the filter. The constructor fills the
 * table in `head`; a routine finds its TestBlock by casting the handle, or through the file-wide
 * `opener` for opens, since those get no handle of their own. Each routine counts the call, lets
 * `onCall` see it and logs it before it works out an answer. A failure set in `faults` is tested
 * before the answers set by hand.
 */
#include "test_block.h"

#include <algorithm>
#include <cstring>

namespace enwtest {

namespace {

// The line is made only when the block logs calls.
template <typename Line>
void log(TestBlock *b, Line line)
{
    if (b->logCalls)
        b->calls.push_back(line());
}

// Calls are numbered from 1: with `from` 3, calls 1 and 2 pass and 3 onward match, while 0 matches
// none.
bool from_call(int call, int from) { return from != 0 && call >= from; }

int32_t block_close(BlockHandle *h)
{
    TestBlock *b = TestBlock::of(h);
    b->closes++;
    if (b->onCall)
        b->onCall(BlockCall::Close, 0);
    log(b, [] { return std::string("close"); });
    return b->closeResult;
}

int32_t block_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    TestBlock *b = TestBlock::of(h);
    const BlockFaults &f = b->faults;
    const int call = ++b->reads;
    if (b->onCall)
        b->onCall(BlockCall::Read, wanted);
    log(b, [&] { return "read " + std::to_string(wanted); });
    // With `failReadAt` 3 only the third read fails, or the third and all later ones when
    // `failReadsAfter` is set.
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
    // The bytes are already copied and `pos` moved, so only the count is withheld; `*got` keeps
    // what the caller had there.
    if (from_call(call, f.noCountFrom)) {
        b->fault();
        return b->readResult;
    }
    if (!b->readStoresCount)
        return b->readResult;
    // A read at the end still reports 0; one that hands over 12 bytes with `overReport` 5 reports
    // 17, whatever `readReport` says.
    if (n != 0 && f.overReport != 0) {
        b->fault();
        *got = n + f.overReport;
        return b->readResult;
    }
    *got = b->readReport ? *b->readReport : n;
    return b->readResult;
}

int32_t block_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    TestBlock *b = TestBlock::of(h);
    const int call = ++b->seeks;
    if (b->onCall)
        b->onCall(BlockCall::Seek, 0);
    log(b, [&] { return "seek " + std::to_string(kind) + " " + std::to_string(position); });
    if (from_call(call, b->faults.failSeekFrom)) {
        b->fault();
        return 1;
    }
    if (b->seekResult != 0)
        return b->seekResult;
    if (kind == VW_SEEK_SET) {
        b->pos = static_cast<uint32_t>(position);
    } else if (kind == VW_SEEK_END) {
        // The sum is taken in 64 bits to keep its sign: 1000 bytes and -100 give 900, while -1200
        // gives -200 and is refused with `pos` unmoved.
        const int64_t target = static_cast<int64_t>(b->data.size()) + position;
        if (target < 0)
            return 1;
        b->pos = static_cast<uint32_t>(target);
    }
    return 0;
}

int32_t block_tell(BlockHandle *h, uint32_t *position)
{
    TestBlock *b = TestBlock::of(h);
    const int call = ++b->tells;
    if (b->onCall)
        b->onCall(BlockCall::Tell, 0);
    log(b, [] { return std::string("tell"); });
    if (from_call(call, b->faults.failTellFrom))
        return 1;
    if (b->tellResult != 0)
        return b->tellResult;
    *position = b->tellReport ? *b->tellReport : b->pos;
    return 0;
}

// The block whose open slot is live.
TestBlock *opener = nullptr;

int32_t block_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t one)
{
    TestBlock *b = opener;
    b->opens++;
    if (b->onCall)
        b->onCall(BlockCall::Open, 0);
    if (b->logCalls) {
        std::string line = "open " + std::to_string(kind) + " ";
        if (kind == VW_BLOCK_OPEN_BASENAME) {
            const auto *request = static_cast<const BaseNameRequest *>(nameOrRequest);
            size_t len = strnlen(request->BaseName, sizeof request->BaseName);
            line.append(request->BaseName, len);
            if (len == sizeof request->BaseName)
                line += " (unterminated)";
            if (request->Parent != b->handle())
                line += " (wrong parent)";
        } else {
            line += static_cast<const char *>(nameOrRequest);
        }
        if (one != 1)
            line += " (fourth " + std::to_string(one) + ")";
        b->calls.push_back(line);
    }

    // Comes before the queue, so a forced failure uses up no entry of `openResults`.
    if (b->faults.failOpen)
        return 1;
    int32_t result = 0;
    if (!b->openResults.empty()) {
        result = b->openResults.front();
        b->openResults.pop_front();
    }
    if (result != 0)
        return result;
    if (b->opened != nullptr) {
        *out = b->opened;
    } else {
        // The child has its own copy of the bytes, position 0 and default faults. It is held by
        // pointer, so handles already given out stay valid when `children` grows, and it ends with
        // this block.
        b->children.push_back(std::make_unique<TestBlock>(b->data));
        *out = b->children.back()->handle();
    }
    return 0;
}

} // namespace

TestBlock::TestBlock(std::vector<uint8_t> bytes, uint32_t chunk) : TestBlock(std::move(bytes), BlockFaults{})
{
    faults.chunk = chunk;
}

TestBlock::TestBlock(std::vector<uint8_t> bytes, BlockFaults f) : data(std::move(bytes)), faults(std::move(f))
{
    std::memset(&head, 0, sizeof head);
    head.close = block_close;
    head.read = block_read;
    head.seek = block_seek;
    head.tell = block_tell;
}

TestBlock::~TestBlock()
{
    // A later accept_opens() on another block may have taken `opener`, which must then be left
    // alone.
    if (opener == this)
        opener = nullptr;
}

void TestBlock::accept_opens()
{
    if (opener != nullptr)
        opener->head.open = nullptr;
    opener = this;
    head.open = block_open;
}

std::vector<std::string> TestBlock::take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

void TestBlock::fault()
{
    if (faulted)
        return;
    // Set before the callback runs, so a further fault raised inside `onFirstFault` does not call
    // it again.
    faulted = true;
    if (onFirstFault)
        onFirstFault();
}

std::vector<uint8_t> counting_bytes(size_t n)
{
    std::vector<uint8_t> out(n);
    // 251 is prime, so bytes a power of two apart differ: 2048 leaves 40 modulo 251.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i % 251);
    return out;
}

} // namespace enwtest

// Read-size target: the input is a document, read three times, each time
// through a handle that hands over reads of a different size: whole
// buffers, one byte, and a size taken from the input.  The three readings
// must make the same output calls and stand in the same state inside every
// paragraph break: the same position, save area (by a hash of its bytes)
// and TabCount.
//
// With reads of one byte the buffer never holds a whole record, so the
// decoder takes every byte through the next-byte operation; with whole
// buffers nearly every record is decoded in place, in the buffer; with the
// third size the end of the buffer falls anywhere in a record.  The target
// thus holds the in-place decoding to the byte-at-a-time one.
//
// The document's first three bytes, which the header check does not examine,
// steer the host:
//   byte 0  bit (k mod 8): answer 1 to the k-th paragraph break (stop there)
//   byte 1  bits 0-6: the third read size, 1 to 128; bit 7: after the end,
//           return to the position taken inside the first paragraph break
//           and read to the end again
//   byte 2  not used
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cost_bound.h"
#include "enwfilter.h"
#include "output_routines.h"
#include "test_block.h"

namespace {

constexpr intptr_t USER2 = 0x2eadb10c;

// One reading of the document, and what the host saw.
struct Reading {
    Reading(const uint8_t *data, size_t size, uint32_t chunk) : block(std::vector<uint8_t>(data, data + size))
    {
        block.faults.chunk = chunk;
    }

    enwtest::TestBlock block;
    ProcData *proc = nullptr;
    CharStream *stream = nullptr;
    uint8_t stopMask = 0;
    uint64_t paragraphs = 0;
    uint64_t outputs = 0;
    uint64_t maxOutputs = 0;
    bool ended = false;
    bool overBound = false; // the other document target judges the bound
    bool saved = false;
    SaveData firstBreak{};
    std::vector<int64_t> trace; // every call and every break's state

    void note(std::initializer_list<int64_t> values) { trace.insert(trace.end(), values); }
};

int32_t on_output(const enwtest::OutputCall &call, intptr_t u1, intptr_t)
{
    Reading *r = reinterpret_cast<Reading *>(u1);
    if (++r->outputs > r->maxOutputs) {
        r->overBound = true;
        r->ended = true;
        return 1;
    }
    r->note({call.id, call.count});
    for (int i = 0; i < call.count; ++i)
        r->note({call.args[i]});
    if (call.id != SO_BREAK)
        return 0;
    if (call.args[0] == SO_BREAK_END)
        r->ended = true;
    if (call.args[0] != SO_BREAK_PARAGRAPH)
        return 0;

    // Inside SoBreak(1, 0) the stream stands at the start of a record.
    SaveData save;
    VwStreamTell(r->stream, r->proc);
    VwGetData(&save, r->proc);
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : save.Bytes)
        hash = (hash ^ b) * 1099511628211ull;
    r->note({static_cast<int64_t>(VwCharTell(r->stream)), r->proc->TabCount, r->proc->NoBreak,
             static_cast<int64_t>(hash)});
    if (!r->saved) {
        r->firstBreak = save;
        r->saved = true;
    }
    return (r->stopMask >> (r->paragraphs++ % 8)) & 1;
}

// Reads the document to its end, and again from the first break's position
// when `restore`.
void read(Reading &r, const VwRtns &rtns, size_t size, bool restore)
{
    r.stopMask = size >= 1 ? r.block.data[0] : 0;
    const uint64_t passes = restore ? 2 : 1;
    const uint64_t maxReadCalls = enwtest::max_read_calls_per_pass(size) + 1;
    r.maxOutputs = enwtest::max_output_calls(size, passes, passes * maxReadCalls);

    r.proc = rtns.AllocProc();
    if (r.proc == nullptr)
        std::abort();
    rtns.LocalUp(r.block.handle(), &r.stream, r.proc);
    rtns.SetUser(reinterpret_cast<intptr_t>(&r), USER2, r.proc);
    enwtest::install_output_routines<on_output>(r.proc, rtns.SetSoRtn);

    if (rtns.StreamOpen(r.stream, 0, 0, nullptr, r.proc) == VW_OK) {
        rtns.StreamSection(r.stream, r.proc);
        for (uint64_t pass = 0; pass < passes; ++pass) {
            if (pass == 1) {
                if (!r.saved || r.overBound)
                    break;
                rtns.SetData(&r.firstBreak, r.proc);
                rtns.StreamSeek(r.stream, r.proc);
                r.ended = false;
                r.note({-1}); // the restore
            }
            for (uint64_t calls = 0; !r.ended && calls < maxReadCalls; ++calls)
                rtns.StreamRead(r.stream, r.proc);
        }
    }
    BlockHandle *back = nullptr;
    rtns.StreamClose(r.stream, r.proc);
    rtns.LocalDown(r.stream, &back, r.proc);
    rtns.FreeProc(r.proc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1u << 16)
        return 0;
    VwRtns rtns;
    std::memset(&rtns, 0, sizeof rtns);
    VwGetRtns(&rtns, VW_RTNS_COUNT);

    const uint8_t steer = size >= 2 ? data[1] : 0;
    const uint32_t third = 1 + (steer & 0x7F);
    const bool restore = (steer & 0x80) != 0;

    Reading whole(data, size, UINT32_MAX), bytes(data, size, 1), sized(data, size, third);
    read(whole, rtns, size, restore);
    read(bytes, rtns, size, restore);
    read(sized, rtns, size, restore);
    if (whole.overBound || bytes.overBound || sized.overBound)
        return 0;
    if (whole.trace != bytes.trace) {
        std::fprintf(stderr, "fuzz_reads: whole reads and reads of one byte differ\n");
        std::abort();
    }
    if (whole.trace != sized.trace) {
        std::fprintf(stderr, "fuzz_reads: whole reads and reads of %u bytes differ\n", third);
        std::abort();
    }
    return 0;
}

// Document target: the input is a document, read through an in-memory
// handle by a host that stops at some paragraph breaks, takes positions at
// breaks and returns to some of them, reading on each time to the end.
//
// The document's first three bytes, which the header check does not examine,
// steer the host:
//   byte 0  bit (k mod 8): answer 1 to the k-th paragraph break (stop there)
//   byte 1  bit (k mod 8): take a position inside the k-th paragraph break
//   byte 2  bits 0-1: how many times to return to a saved position;
//           bits 2-7: which positions, and after which read calls
//
// Every output call is checked for what the filter may send, and the host
// aborts as soon as its read calls or the output calls pass the linear bound
// for the document's size (cost_bound.h): a document that does not end, or
// costs more than its size allows, is a finding.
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

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_document: %s\n", what);
    std::abort();
}

constexpr intptr_t USER2 = 0x7a11ab1e;
constexpr size_t MAX_SAVES = 64;

struct Host {
    explicit Host(std::vector<uint8_t> bytes) : block(std::move(bytes)) {}

    enwtest::TestBlock block;
    uint32_t size = 0;

    ProcData *proc = nullptr;
    CharStream *stream = nullptr;

    uint8_t stopMask = 0, saveMask = 0, steer = 0;
    uint64_t maxReads = 0;
    uint64_t outputs = 0;
    uint64_t passes = 1, readCalls = 0;
    uint64_t paragraphs = 0;
    bool ended = false;
    std::vector<SaveData> saves;

    // The calls of the first paragraph after a restore, hashed, for the
    // check that one position always resumes the same way.
    bool hashing = false;
    uint64_t hash = 0;

    void output(uint32_t id, int64_t a = 0, int64_t b = 0, int64_t c = 0)
    {
        if (proc->LineState != 1)
            fail("an output call while LineState is not 1");
        if (proc->TabCount < 0 || proc->TabCount > VW_TAB_MAX)
            fail("TabCount out of range");
        ++outputs;
        if (outputs > enwtest::max_output_calls(size, passes, readCalls))
            fail("more output calls than the linear bound allows");
        if (hashing) {
            for (int64_t v : {int64_t(id), a, b, c}) {
                hash ^= static_cast<uint64_t>(v);
                hash *= 1099511628211ull;
            }
        }
    }
};

Host *host_of(intptr_t user1, intptr_t user2)
{
    if (user2 != USER2)
        fail("User2 not passed back");
    return reinterpret_cast<Host *>(user1);
}

// Every call on the document's handle: reads within the linear bound and
// the buffer; the decoder neither closes the host's handle nor opens files.
void check_block_call(Host *host, enwtest::BlockCall call, uint32_t wanted)
{
    switch (call) {
    case enwtest::BlockCall::Read:
        if (static_cast<uint64_t>(host->block.reads) > host->maxReads)
            fail("more host reads than the linear bound allows");
        if (wanted > VW_STREAM_BUFSIZE)
            fail("read asked for more than the buffer");
        break;
    case enwtest::BlockCall::Close: fail("the filter closed the host's handle");
    case enwtest::BlockCall::Open: fail("the decoder opened a file");
    default: break;
    }
}

int32_t on_break(Host *host, int32_t type, int32_t zero)
{
    if ((type != 1 && type != 2 && type != 6 && type != 7) || zero != 0)
        fail("SoBreak with unknown arguments");
    host->output(SO_BREAK, type);
    if (type == SO_BREAK_END)
        host->ended = true;
    if (type != SO_BREAK_PARAGRAPH)
        return 0;
    host->hashing = false; // the first paragraph after a restore ends here
    unsigned k = static_cast<unsigned>(host->paragraphs++ % 8);
    if ((host->saveMask >> k & 1) && host->saves.size() < MAX_SAVES) {
        // Inside SoBreak(1, 0) the input stands at the start of a record.
        SaveData save;
        VwStreamTell(host->stream, host->proc);
        VwGetData(&save, host->proc);
        host->saves.push_back(save);
    }
    return (host->stopMask >> k) & 1;
}

// Every output call: arguments the filter may send, then the host's record.
int32_t on_output(const enwtest::OutputCall &call, intptr_t u1, intptr_t u2)
{
    Host *host = host_of(u1, u2);
    const int32_t *a = call.args;
    switch (call.id) {
    case SO_CHAR:
        if (a[0] < 0 || a[0] > 255)
            fail("SoChar outside 0-255");
        host->output(SO_CHAR, a[0]);
        return 0;
    case SO_SPECIALCHAR:
        if (!((a[0] == 1 && a[1] == 1) || (a[0] == 4 && a[1] == 2)))
            fail("SoSpecialChar with unknown arguments");
        host->output(SO_SPECIALCHAR, a[0], a[1]);
        return 0;
    case SO_CHARATTR:
        if ((a[0] != 2 && a[0] != 3 && a[0] != 4 && a[0] != 10 && a[0] != 11) || (a[1] != 0 && a[1] != 1))
            fail("SoCharAttr with unknown arguments");
        host->output(SO_CHARATTR, a[0], a[1]);
        return 0;
    case SO_CHARHEIGHT:
        if (a[0] != 24)
            fail("SoCharHeight not 24");
        host->output(SO_CHARHEIGHT, a[0]);
        return 0;
    case SO_PARAALIGN:
        if (a[0] != 1 && a[0] != 4)
            fail("SoParaAlign not 1 or 4");
        host->output(SO_PARAALIGN, a[0]);
        return 0;
    case SO_PARAINDENTS:
        if (a[1] != 0 || a[0] != a[2] || a[0] < 0 || a[0] % VW_TWIPS_PER_COLUMN != 0)
            fail("SoParaIndents with impossible values");
        host->output(SO_PARAINDENTS, a[0], a[1], a[2]);
        return 0;
    case SO_TABSBEGIN:
    case SO_TABSEND:
        host->output(static_cast<uint32_t>(call.id));
        return 0;
    case SO_TABSTOP: {
        const TabRecord *t = call.tab;
        if (t->Type < 1 || t->Type > 4 || t->Reserved != 0 || t->Char != (t->Type == 4 ? 46 : 0))
            fail("SoTabStop with an impossible record");
        if (t->Position % VW_TWIPS_PER_COLUMN != 0)
            fail("SoTabStop position not a column");
        host->output(SO_TABSTOP, t->Type, t->Char, t->Position);
        return 0;
    }
    case SO_PARAMARGINS:
        if (a[0] < 0 || a[1] < 0 || a[0] > 255 * VW_TWIPS_PER_COLUMN || a[1] > 255 * VW_TWIPS_PER_COLUMN)
            fail("SoParaMargins outside the 8-bit columns");
        host->output(SO_PARAMARGINS, a[0], a[1]);
        return 0;
    case SO_REGION:
        if (!((a[0] == 1 && a[1] == 3) || (a[0] == 2 && a[1] == 3) || (a[0] == 3 && a[1] == 1)))
            fail("SoRegion with unknown arguments");
        host->output(SO_REGION, a[0], a[1]);
        return 0;
    case SO_BREAK:
        return on_break(host, a[0], a[1]);
    case SO_SECTION:
        if (a[0] != 0)
            fail("SoSection not 0");
        host->output(SO_SECTION, a[0]);
        return 0;
    default:
        fail("an output call of an unknown id");
    }
}

int32_t so_never(intptr_t, intptr_t) { fail("an output routine the filter never calls was called"); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1u << 20)
        return 0;

    VwRtns rtns;
    std::memset(&rtns, 0, sizeof rtns);
    VwGetRtns(&rtns, VW_RTNS_COUNT);

    Host host(std::vector<uint8_t>(data, data + size));
    host.block.onCall = [&host](enwtest::BlockCall call, uint32_t wanted) { check_block_call(&host, call, wanted); };
    host.block.accept_opens();
    host.size = static_cast<uint32_t>(size);
    if (size >= 3) {
        host.stopMask = data[0];
        host.saveMask = data[1];
        host.steer = data[2];
    }
    const uint64_t restores = host.steer & 3;
    host.passes = 1 + restores;
    const uint64_t afterEnd = 1; // one read call after the end, to see it reported again
    host.maxReads = enwtest::max_host_reads(size, host.passes, restores, afterEnd);
    const uint64_t maxReadCalls = host.passes * enwtest::max_read_calls_per_pass(size) + afterEnd;

    host.proc = rtns.AllocProc();
    if (host.proc == nullptr)
        return 0;
    rtns.LocalUp(host.block.handle(), &host.stream, host.proc);
    if (host.stream == nullptr)
        fail("no stream");
    rtns.SetUser(reinterpret_cast<intptr_t>(&host), USER2, host.proc);
    enwtest::install_output_routines<on_output>(host.proc, rtns.SetSoRtn, reinterpret_cast<SoRtn>(so_never));

    FileInfo info;
    int32_t rc = rtns.StreamOpen(host.stream, 0, 0, &info, host.proc);
    if (rc != VW_OK && rc != VW_ERR_REFUSED)
        fail("VwStreamOpen result neither 0 nor -7");
    if (info.FormatTag != 120 || info.FormatCount != 1 || std::strcmp(info.FormatName, VW_FORMAT_NAME) != 0)
        fail("FileInfo not filled");
    if (size < 6 && rc != VW_ERR_REFUSED)
        fail("a file of fewer than six bytes accepted");

    if (rc == VW_OK) {
        rtns.StreamSection(host.stream, host.proc);
        {
            SaveData first;
            rtns.StreamTell(host.stream, host.proc);
            rtns.GetData(&first, host.proc);
            host.saves.push_back(first);
        }

        // Restores of the same position with the same NoBreak (which the save
        // area does not hold) must send the same first paragraph.
        struct Resumed {
            size_t save;
            uint8_t noBreak;
            uint64_t hash;
        };
        std::vector<Resumed> resumed;
        uint64_t restoresLeft = restores;
        unsigned pick = host.steer >> 2;
        uint64_t afterEndLeft = afterEnd;

        for (;;) {
            if (host.readCalls >= maxReadCalls)
                fail("the document did not end within the read calls its size allows");
            host.ended = false;
            host.readCalls++;
            if (rtns.StreamRead(host.stream, host.proc) != 0)
                fail("VwStreamRead result not 0");
            if (host.proc->LineState != 1)
                fail("LineState not 1 after a read call");
            if (host.hashing) { // the text ended before the paragraph did
                host.hashing = false;
            }
            if (!resumed.empty() && resumed.back().hash == 0) {
                resumed.back().hash = host.hash | 1;
                for (size_t i = 0; i + 1 < resumed.size(); ++i)
                    if (resumed[i].save == resumed.back().save && resumed[i].noBreak == resumed.back().noBreak &&
                        resumed[i].hash != resumed.back().hash)
                        fail("one saved position resumed two ways");
            }

            bool restoreNow = restoresLeft > 0 && (host.ended || (pick & 1));
            pick = (pick >> 1) | ((pick & 1) << 5);
            if (restoreNow) {
                --restoresLeft;
                size_t which = (host.steer >> 2) * 7u + restoresLeft * 13u;
                which %= host.saves.size();
                resumed.push_back({which, host.proc->NoBreak, 0});
                rtns.SetData(&host.saves[which], host.proc);
                if (rtns.StreamSeek(host.stream, host.proc) != 0)
                    fail("VwStreamSeek result not 0");
                if (host.proc->TabCount < 0 || host.proc->TabCount > VW_TAB_MAX)
                    fail("TabCount out of range after a restore");
                host.hashing = true;
                host.hash = 14695981039346656037ull;
                continue;
            }
            if (host.ended) {
                if (afterEndLeft == 0)
                    break;
                --afterEndLeft;
            }
        }
        if (!host.ended)
            fail("the read call after the end did not report it");
    }

    rtns.StreamClose(host.stream, host.proc);
    BlockHandle *back = nullptr;
    rtns.LocalDown(host.stream, &back, host.proc);
    if (back != host.block.handle())
        fail("VwLocalDown handed back another handle");
    rtns.FreeProc(host.proc);
    return 0;
}

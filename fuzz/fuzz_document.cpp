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

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_document: %s\n", what);
    std::abort();
}

constexpr intptr_t USER2 = 0x7a11ab1e;
constexpr size_t MAX_SAVES = 64;

struct Host {
    BlockHandle head; // first: the filter sees only this
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;

    ProcData *proc = nullptr;
    CharStream *stream = nullptr;

    uint8_t stopMask = 0, saveMask = 0, steer = 0;
    uint64_t reads = 0, maxReads = 0;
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
        if (outputs > enwcost::max_output_calls(size, passes, readCalls))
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

Host *host_of(BlockHandle *h) { return reinterpret_cast<Host *>(h); }

int32_t blk_close(BlockHandle *) { fail("the filter closed the host's handle"); }

int32_t blk_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    Host *host = host_of(h);
    if (++host->reads > host->maxReads)
        fail("more host reads than the linear bound allows");
    if (wanted > VW_STREAM_BUFSIZE)
        fail("read asked for more than the buffer");
    uint32_t left = host->pos < host->size ? host->size - host->pos : 0;
    uint32_t n = wanted < left ? wanted : left;
    if (n != 0)
        std::memcpy(buffer, host->data + host->pos, n);
    host->pos += n;
    *got = n;
    return 0;
}

int32_t blk_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    Host *host = host_of(h);
    int64_t target = kind == VW_SEEK_END ? int64_t(host->size) + position : int64_t(uint32_t(position));
    if (target < 0 || target > UINT32_MAX)
        return 1;
    host->pos = static_cast<uint32_t>(target);
    return 0;
}

int32_t blk_tell(BlockHandle *h, uint32_t *position)
{
    *position = host_of(h)->pos;
    return 0;
}

int32_t blk_open(BlockHandle **, int32_t, const void *, int32_t) { fail("the decoder opened a file"); }

int32_t so_char(int32_t ch, intptr_t u1, intptr_t u2)
{
    if (ch < 0 || ch > 255)
        fail("SoChar outside 0-255");
    host_of(u1, u2)->output(SO_CHAR, ch);
    return 0;
}

int32_t so_special_char(int32_t kind, int32_t code, intptr_t u1, intptr_t u2)
{
    if (!((kind == 1 && code == 1) || (kind == 4 && code == 2)))
        fail("SoSpecialChar with unknown arguments");
    host_of(u1, u2)->output(SO_SPECIALCHAR, kind, code);
    return 0;
}

int32_t so_char_attr(int32_t attr, int32_t on, intptr_t u1, intptr_t u2)
{
    if ((attr != 2 && attr != 3 && attr != 4 && attr != 10 && attr != 11) || (on != 0 && on != 1))
        fail("SoCharAttr with unknown arguments");
    host_of(u1, u2)->output(SO_CHARATTR, attr, on);
    return 0;
}

int32_t so_char_height(int32_t height, intptr_t u1, intptr_t u2)
{
    if (height != 24)
        fail("SoCharHeight not 24");
    host_of(u1, u2)->output(SO_CHARHEIGHT, height);
    return 0;
}

int32_t so_para_align(int32_t align, intptr_t u1, intptr_t u2)
{
    if (align != 1 && align != 4)
        fail("SoParaAlign not 1 or 4");
    host_of(u1, u2)->output(SO_PARAALIGN, align);
    return 0;
}

int32_t so_para_indents(int32_t left, int32_t right, int32_t first, intptr_t u1, intptr_t u2)
{
    if (right != 0 || left != first || left < 0 || left % VW_TWIPS_PER_COLUMN != 0)
        fail("SoParaIndents with impossible values");
    host_of(u1, u2)->output(SO_PARAINDENTS, left, right, first);
    return 0;
}

int32_t so_tabs_begin(intptr_t u1, intptr_t u2)
{
    host_of(u1, u2)->output(SO_TABSBEGIN);
    return 0;
}

int32_t so_tabs_end(intptr_t u1, intptr_t u2)
{
    host_of(u1, u2)->output(SO_TABSEND);
    return 0;
}

int32_t so_tab_stop(const TabRecord *t, intptr_t u1, intptr_t u2)
{
    if (t->Type < 1 || t->Type > 4 || t->Reserved != 0 || t->Char != (t->Type == 4 ? 46 : 0))
        fail("SoTabStop with an impossible record");
    if (t->Position % VW_TWIPS_PER_COLUMN != 0)
        fail("SoTabStop position not a column");
    host_of(u1, u2)->output(SO_TABSTOP, t->Type, t->Char, t->Position);
    return 0;
}

int32_t so_para_margins(int32_t left, int32_t right, intptr_t u1, intptr_t u2)
{
    if (left < 0 || right < 0 || left > 255 * VW_TWIPS_PER_COLUMN || right > 255 * VW_TWIPS_PER_COLUMN)
        fail("SoParaMargins outside the 8-bit columns");
    host_of(u1, u2)->output(SO_PARAMARGINS, left, right);
    return 0;
}

int32_t so_region(int32_t kind, int32_t value, intptr_t u1, intptr_t u2)
{
    if (!((kind == 1 && value == 3) || (kind == 2 && value == 3) || (kind == 3 && value == 1)))
        fail("SoRegion with unknown arguments");
    host_of(u1, u2)->output(SO_REGION, kind, value);
    return 0;
}

int32_t so_break(int32_t type, int32_t zero, intptr_t u1, intptr_t u2)
{
    Host *host = host_of(u1, u2);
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

int32_t so_section(int32_t section, intptr_t u1, intptr_t u2)
{
    if (section != 0)
        fail("SoSection not 0");
    host_of(u1, u2)->output(SO_SECTION, section);
    return 0;
}

int32_t so_never(intptr_t, intptr_t) { fail("an output routine the filter never calls was called"); }

template <typename Rtn>
void install(ProcData *proc, int id, Rtn rtn)
{
    VwSetSoRtn(static_cast<int16_t>(id), reinterpret_cast<SoRtn>(rtn), proc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1u << 20)
        return 0;

    VwRtns rtns;
    std::memset(&rtns, 0, sizeof rtns);
    VwGetRtns(&rtns, VW_RTNS_COUNT);

    Host host;
    std::memset(&host.head, 0, sizeof host.head);
    host.head.close = blk_close;
    host.head.read = blk_read;
    host.head.seek = blk_seek;
    host.head.tell = blk_tell;
    host.head.open = blk_open;
    host.data = data;
    host.size = static_cast<uint32_t>(size);
    if (size >= 3) {
        host.stopMask = data[0];
        host.saveMask = data[1];
        host.steer = data[2];
    }
    const uint64_t restores = host.steer & 3;
    host.passes = 1 + restores;
    const uint64_t afterEnd = 1; // one read call after the end, to see it reported again
    host.maxReads = enwcost::max_host_reads(size, host.passes, restores, afterEnd);
    const uint64_t maxReadCalls = host.passes * enwcost::max_read_calls_per_pass(size) + afterEnd;

    host.proc = rtns.AllocProc();
    if (host.proc == nullptr)
        return 0;
    rtns.LocalUp(&host.head, &host.stream, host.proc);
    if (host.stream == nullptr)
        fail("no stream");
    rtns.SetUser(reinterpret_cast<intptr_t>(&host), USER2, host.proc);
    for (int id = 1; id <= SO_RTN_COUNT; ++id)
        install(host.proc, id, so_never);
    install(host.proc, SO_CHAR, so_char);
    install(host.proc, SO_SPECIALCHAR, so_special_char);
    install(host.proc, SO_CHARATTR, so_char_attr);
    install(host.proc, SO_CHARHEIGHT, so_char_height);
    install(host.proc, SO_PARAALIGN, so_para_align);
    install(host.proc, SO_PARAINDENTS, so_para_indents);
    install(host.proc, SO_TABSBEGIN, so_tabs_begin);
    install(host.proc, SO_TABSEND, so_tabs_end);
    install(host.proc, SO_TABSTOP, so_tab_stop);
    install(host.proc, SO_PARAMARGINS, so_para_margins);
    install(host.proc, SO_REGION, so_region);
    install(host.proc, SO_BREAK, so_break);
    install(host.proc, SO_SECTION, so_section);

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
    if (back != &host.head)
        fail("VwLocalDown handed back another handle");
    rtns.FreeProc(host.proc);
    return 0;
}

// Input-layer target: the input is a script of character stream operations
// (next byte, put back, skip, tell, VwCharSeek from the start, from the
// position and from the end) and of opens by name (VwBlockOpen,
// VwCharBlockOpen), run over an in-memory handle whose size comes from the
// input.  The file's byte at offset i is a fixed function of i, so every size
// is possible without carrying the bytes.
//
// Input:
//   bytes 0-1  the file size, little-endian
//   byte 2     the host: 0 answers honestly; otherwise bit 0 short reads
//              (byte 3 + 1 bytes a call), bit 1 a read that fails every
//              (byte 3 & 15) + 2 calls, bit 2 reads that claim more than
//              asked, bit 3 a failing tell, bit 4 a failing seek, bit 5 reads
//              that report no count
//   byte 3     the parameter of the host's faults
//   then the operations, one byte each with their operands.
//
// With the honest host every result is checked against a model of the
// stream: the byte read, the position, the seek results.  With any fault the
// script still runs, and the stream's fields must stay consistent: a host
// answer never pushes the stream out of its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "enwfilter.h"
#include "io/char_stream.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_input: %s\n", what);
    std::abort();
}

uint8_t byte_at(uint64_t offset) { return static_cast<uint8_t>((offset * 131u + (offset >> 8) * 7u + 17u) & 0xFF); }

// The whole of the largest file, made once, for the host's reads.
struct Contents {
    uint8_t bytes[65536];
    Contents()
    {
        for (uint32_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = byte_at(i);
    }
};
const Contents &contents()
{
    static const Contents c;
    return c;
}

enum Fault : uint8_t {
    SHORT_READS = 1,
    FAILING_READ = 2,
    OVER_REPORT = 4,
    FAILING_TELL = 8,
    FAILING_SEEK = 16,
    NO_COUNT = 32,
};

struct File {
    BlockHandle head; // first: the filter sees only this
    uint32_t size = 0;
    uint32_t pos = 0;
    uint8_t faults = 0, param = 0;
    uint32_t readCalls = 0;
    bool closed = false;

    // The open routine's script and what it received.
    bool failName = false, failBase = false;
    int opens = 0;
    int32_t lastKind = 0;
    std::string lastName;
    const BlockHandle *lastParent = nullptr;
    File *opened = nullptr;
};

File *file_of(BlockHandle *h) { return reinterpret_cast<File *>(h); }

int32_t f_close(BlockHandle *h)
{
    File *f = file_of(h);
    if (f->closed)
        fail("a handle closed twice");
    f->closed = true;
    return 0;
}

int32_t f_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    File *f = file_of(h);
    ++f->readCalls;
    if (f->closed)
        fail("read on a closed handle");
    if ((f->faults & FAILING_READ) && f->readCalls % ((f->param & 15u) + 2u) == 0)
        return 1;
    uint32_t left = f->pos < f->size ? f->size - f->pos : 0;
    uint32_t n = wanted < left ? wanted : left;
    if (f->faults & SHORT_READS) {
        uint32_t chunk = f->param + 1u;
        n = n < chunk ? n : chunk;
    }
    if (n != 0)
        std::memcpy(buffer, contents().bytes + f->pos, n); // pos + n <= size <= 65535
    f->pos += n;
    if (f->faults & NO_COUNT)
        return 0;
    *got = (f->faults & OVER_REPORT) ? n + 1 + f->param * 64u : n;
    return 0;
}

int32_t f_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    File *f = file_of(h);
    if (f->faults & FAILING_SEEK)
        return 1;
    int64_t target = kind == VW_SEEK_END ? int64_t(f->size) + position : int64_t(uint32_t(position));
    if (target < 0 || target > UINT32_MAX)
        return 1;
    f->pos = static_cast<uint32_t>(target);
    return 0;
}

int32_t f_tell(BlockHandle *h, uint32_t *position)
{
    File *f = file_of(h);
    if (f->faults & FAILING_TELL)
        return 1;
    *position = f->pos;
    return 0;
}

int32_t f_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t one);

// The open routine is not given its parent with kind 1, so the target keeps
// the one parent of the current input here; the fuzzer runs one input at a
// time.
File *g_parent = nullptr;

void init_file(File &f, uint32_t size)
{
    std::memset(&f.head, 0, sizeof f.head);
    f.head.close = f_close;
    f.head.read = f_read;
    f.head.seek = f_seek;
    f.head.tell = f_tell;
    f.head.open = f_open;
    f.size = size;
}

int32_t f_open(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t one)
{
    File *parent = g_parent;
    if (one != 1)
        fail("open's fourth argument not 1");
    parent->opens++;
    parent->lastKind = kind;
    if (kind == VW_BLOCK_OPEN_NAME) {
        parent->lastName = static_cast<const char *>(nameOrRequest);
        parent->lastParent = nullptr;
        if (parent->failName)
            return 1;
    } else if (kind == VW_BLOCK_OPEN_BASENAME) {
        auto *req = static_cast<const BaseNameRequest *>(nameOrRequest);
        if (std::memchr(req->BaseName, 0, sizeof req->BaseName) == nullptr)
            fail("BaseName not terminated");
        parent->lastName = req->BaseName;
        parent->lastParent = req->Parent;
        if (parent->failBase)
            return 1;
    } else {
        fail("open kind neither 1 nor 9");
    }
    auto *child = new File;
    init_file(*child, 300);
    parent->opened = child;
    *out = &child->head;
    return 0;
}

// The honest model of the stream: a position that is not limited to 32 bits.
struct Model {
    uint64_t pos = 0;
    bool canPutBack = false;
    uint32_t pastEndReads = 0; // reads since the position last moved below the end
};

void check_stream(const CharStream *s)
{
    if (s->BufLen > VW_STREAM_BUFSIZE)
        fail("BufLen beyond the buffer");
    if (s->Avail > 0) {
        if (uint32_t(s->Avail) > s->BufLen)
            fail("Avail beyond BufLen");
        if (s->Next != s->Buf + (s->BufLen - uint32_t(s->Avail)))
            fail("Next and Avail out of step");
    }
}

struct Script {
    const uint8_t *p, *end;
    bool more() const { return p < end; }
    uint32_t u8() { return p < end ? *p++ : 0; }
    uint32_t u16() { uint32_t lo = u8(); return lo | (u8() << 8); }
    uint32_t u32() { uint32_t lo = u16(); return lo | (u16() << 16); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Script in{data, data + size};
    File file;
    init_file(file, in.u16());
    file.faults = static_cast<uint8_t>(in.u8());
    file.param = static_cast<uint8_t>(in.u8());
    g_parent = &file;
    const bool honest = file.faults == 0;

    CharStream *s = VwBlockToChar(&file.head);
    if (s == nullptr)
        return 0;
    Model m;
    const uint32_t eof = file.size;

    auto position_known = [&] { return honest && m.pastEndReads < 30000; };

    while (in.more()) {
        uint32_t op = in.u8();
        switch (op & 7) {
        case 0: { // next byte
            int32_t b = char_next(s);
            if (b < -1 || b > 255)
                fail("next byte outside -1 to 255");
            if (position_known()) {
                int32_t want = m.pos < eof ? byte_at(m.pos) : -1;
                if (b != want)
                    fail("next byte differs from the file");
            }
            if (m.pos >= eof)
                m.pastEndReads++;
            m.pos++;
            m.canPutBack = true;
            break;
        }
        case 1: // put back, only right after a next byte
            if (!m.canPutBack)
                break;
            char_put_back(s);
            m.pos--;
            m.canPutBack = false;
            break;
        case 2: { // skip
            uint32_t n = in.u8() * ((op & 8) ? 16u : 1u);
            char_skip(s, int32_t(n));
            for (uint32_t i = 0; i < n; ++i) {
                if (m.pos >= eof)
                    m.pastEndReads++;
                m.pos++;
            }
            m.canPutBack = false;
            break;
        }
        case 3: { // tell
            uint32_t t = VwCharTell(s);
            if (position_known() && t != uint32_t(m.pos))
                fail("VwCharTell differs from the position");
            break;
        }
        case 4: { // seek from the start, near the file or anywhere
            uint32_t offset = (op & 8) ? in.u32() : in.u16();
            int32_t rc = VwCharSeek(s, offset, (op & 16) ? int16_t(7) : int16_t(VW_SEEK_SET));
            if (honest && rc != VW_OK)
                fail("seek from the start failed on an honest handle");
            m.pos = offset;
            m.pastEndReads = 0;
            m.canPutBack = false;
            break;
        }
        case 5: { // seek from the position
            int32_t delta = int16_t(in.u16());
            uint32_t before = VwCharTell(s);
            int32_t rc = VwCharSeek(s, uint32_t(delta), VW_SEEK_CUR);
            if (honest && rc != VW_OK)
                fail("seek from the position failed on an honest handle");
            m.pos = uint32_t(before + uint32_t(delta));
            m.pastEndReads = 0;
            m.canPutBack = false;
            break;
        }
        case 6: { // seek from the end
            int32_t delta = int16_t(in.u16());
            uint32_t before = VwCharTell(s);
            int32_t rc = VwCharSeek(s, uint32_t(delta), VW_SEEK_END);
            int64_t target = int64_t(eof) + delta;
            if (honest) {
                if ((target < 0) != (rc != VW_OK))
                    fail("seek from the end: result and target disagree");
                if (rc != VW_OK && VwCharTell(s) != before)
                    fail("a failed seek from the end moved the stream");
            }
            if (rc == VW_OK) {
                m.pos = uint64_t(target);
                m.pastEndReads = 0;
            } else if (!honest) {
                m.pastEndReads = UINT32_MAX / 2; // position no longer modelled
            }
            m.canPutBack = false;
            break;
        }
        case 7: { // open a further file by name
            uint32_t len = in.u8() + ((op & 8) ? 256u : 0u);
            std::string name;
            for (uint32_t i = 0; i < len && in.more(); ++i)
                name.push_back(char(in.u8()));
            file.failName = op & 16;
            file.failBase = op & 32;
            file.opens = 0;
            file.opened = nullptr;
            const char *cname = name.c_str(); // ends at the first zero byte
            std::string given = cname;
            size_t sep = given.find_last_of("\\/:");
            std::string base = sep == std::string::npos ? given : given.substr(sep + 1);

            BlockHandle *h = nullptr;
            CharStream *opened = nullptr;
            const bool asStream = op & 64;
            if (asStream) {
                opened = VwCharBlockOpen(s, cname, uint16_t(op));
            } else {
                h = VwBlockOpen(&file.head, cname, uint16_t(op));
            }
            bool ok = asStream ? opened != VW_STREAM_FAILED : h != VW_BLOCK_FAILED;
            int wantOpens = given.empty() ? 0 : !file.failName ? 1 : base.size() > 255 ? 1 : 2;
            bool wantOk = !given.empty() && (!file.failName || (base.size() <= 255 && !file.failBase));
            if (file.opens != wantOpens || ok != wantOk)
                fail("VwBlockOpen made other attempts than its name calls for");
            if (wantOpens == 1 && (file.lastKind != VW_BLOCK_OPEN_NAME || file.lastName != given))
                fail("the first attempt did not pass the name as given");
            if (wantOpens == 2 &&
                (file.lastKind != VW_BLOCK_OPEN_BASENAME || file.lastName != base || file.lastParent != &file.head))
                fail("the second attempt did not pass the last component");
            if (ok) {
                File *child = file.opened;
                if (asStream) {
                    if (VwCharTell(opened) != 0)
                        fail("a new stream not at 0");
                    for (int i = 0; i < 3; ++i)
                        if (char_next(opened) != byte_at(uint64_t(i)))
                            fail("a new stream read other bytes");
                    if (VwCharBlockClose(opened) != 0 || !child->closed)
                        fail("VwCharBlockClose did not close the handle");
                } else {
                    if (h != &child->head)
                        fail("VwBlockOpen returned another handle");
                    VwBlockClose(h);
                }
                delete child;
            }
            break;
        }
        }
        check_stream(s);
    }

    if (VwCharToBlock(s) != &file.head)
        fail("VwCharToBlock handed back another handle");
    if (file.closed)
        fail("the stream closed the host's handle");
    g_parent = nullptr;
    return 0;
}

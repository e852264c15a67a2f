// Line header classification.  A second byte of 255 makes a flagged header
// with a flag byte of its own; any other second byte is put back and the
// first byte is a length: a plain header before the first flagged header, a
// continuation header reusing the last flagged header's flags after it.
#include "enw/decoder.h"
#include "io/char_stream.h"

// The header's bytes, read through the stream's next-byte and put-back
// operations ...
struct StreamBytes {
    CharStream *s;
    int32_t next() { return char_next(s); }
    void put_back() { char_put_back(s); }
};

// ... or, when the buffer holds the longest header, straight from it, with
// the stream moved once at the end: the same bytes, and no refill between.
struct BufferBytes {
    const uint8_t *at;
    int32_t next() { return *at++; }
    void put_back() { --at; }
};

// The most bytes a header reads, put-backs counted off: a flag byte and
// 255, then a length byte and a text length, a high length byte or the
// second 255 of the end of the text.
constexpr int32_t MAX_HEADER_BYTES = 4;

// Length and text length of a text record whose length byte is not 255.
template <typename Bytes>
static void read_text_lengths(Bytes &s, ProcData *proc, int32_t length)
{
    proc->LineLen = static_cast<int16_t>(length);
    if (flags_make_whole_body_text(proc->LineFlags)) {
        proc->TextLen = static_cast<int16_t>(length);
    } else if (length != 0) {
        proc->TextLen = static_cast<int16_t>(s.next());
        proc->LineLen = static_cast<int16_t>(length - 1);
    }
}

// Adds the high length byte of a skip record when its flags carry one.
template <typename Bytes>
static void read_skip_high_byte(Bytes &s, ProcData *proc)
{
    if (proc->LineFlags & FLAG_RULER) {
        int32_t high = s.next();
        proc->LineLen = static_cast<int16_t>(proc->LineLen + 256 * high);
    }
}

template <typename Bytes>
static void read_line_header(Bytes &s, ProcData *proc)
{
    proc->TextLen = 0;
    proc->LineLen = 0;

    int32_t b0 = s.next();
    if (b0 == END_OF_DATA) { // from the stream alone
        // The data ends where a line header should start: the text ends.
        proc->AtEnd = 1;
        return;
    }
    int32_t b1 = s.next();

    if (b1 != FLAGGED_HEADER_BYTE && proc->BlockState != BLOCK_NONE) {
        s.put_back();
        proc->LineLen = static_cast<int16_t>(b0);
        if (proc->BlockState == BLOCK_SKIP)
            read_skip_high_byte(s, proc);
        else
            read_text_lengths(s, proc, b0);
        return;
    }

    proc->LineFlags = static_cast<uint8_t>(b0);

    if (b1 != FLAGGED_HEADER_BYTE) {
        s.put_back();
        if (b0 != 0) {
            proc->TextLen = static_cast<int16_t>(b0);
            proc->LineLen = static_cast<int16_t>(b0);
            proc->LineState = LINE_TEXT;
            proc->BlockState = BLOCK_NONE;
        }
        return;
    }

    if (proc->LineFlags & FLAG_SKIP) {
        proc->LineState = LINE_SKIP;
        proc->BlockState = BLOCK_SKIP;
        proc->LineLen = static_cast<int16_t>(s.next());
        read_skip_high_byte(s, proc);
        return;
    }

    proc->LineState = LINE_HEADER;
    proc->BlockState = BLOCK_TEXT;
    int32_t length = s.next();
    if (length != LONG_LENGTH_BYTE) {
        read_text_lengths(s, proc, length);
        return;
    }

    // A length byte of 255: the end-of-text header, or a long text record
    // where only bit 2 decides whether a text-length byte follows.
    proc->LineLen = LONG_LENGTH_BYTE;
    int32_t next = s.next();
    if (next == LONG_LENGTH_BYTE) {
        proc->AtEnd = 1;
        proc->LineLen = 0;
        proc->TextLen = 0;
        return;
    }
    s.put_back();
    if (proc->LineFlags & FLAG_SPECIAL_TEXT) {
        proc->TextLen = LONG_LENGTH_BYTE;
    } else {
        proc->TextLen = static_cast<int16_t>(s.next());
        proc->LineLen = LONG_LENGTH_BYTE - 1; // the text-length byte is not counted
    }
}

// A header that the buffer may hold only in part, rare: out of line, so
// that the read loop keeps the registers it needs for the common case.
__attribute__((noinline)) static void read_header_from_stream(CharStream *s, ProcData *proc)
{
    StreamBytes in{s};
    read_line_header(in, proc);
}

int32_t check_line_type(CharStream *s, ProcData *proc)
{
    if (s->Avail >= MAX_HEADER_BYTES) {
        BufferBytes in{s->Next};
        read_line_header(in, proc);
        s->Avail = static_cast<int16_t>(s->Avail - (in.at - s->Next));
        s->Next = const_cast<uint8_t *>(in.at);
        return 0;
    }
    read_header_from_stream(s, proc);
    return 0;
}

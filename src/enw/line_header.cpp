// Line header classification.  A second byte of 255 makes a flagged header
// with a flag byte of its own; any other second byte is put back and the
// first byte is a length: a plain header before the first flagged header, a
// continuation header reusing the last flagged header's flags after it.
#include "enw/decoder.h"
#include "io/char_stream.h"

// Length and text length of a text record whose length byte is not 255.
static void read_text_lengths(CharStream *s, ProcData *proc, int32_t length)
{
    proc->LineLen = static_cast<int16_t>(length);
    if (flags_make_whole_body_text(proc->LineFlags)) {
        proc->TextLen = static_cast<int16_t>(length);
    } else if (length != 0) {
        proc->TextLen = static_cast<int16_t>(char_next(s));
        proc->LineLen = static_cast<int16_t>(length - 1);
    }
}

// Adds the high length byte of a skip record when its flags carry one.
static void read_skip_high_byte(CharStream *s, ProcData *proc)
{
    if (proc->LineFlags & FLAG_RULER) {
        int32_t high = char_next(s);
        proc->LineLen = static_cast<int16_t>(proc->LineLen + 256 * high);
    }
}

int32_t check_line_type(CharStream *s, ProcData *proc)
{
    proc->TextLen = 0;
    proc->LineLen = 0;

    int32_t b0 = char_next(s);
    if (b0 == END_OF_DATA) {
        // The data ends where a line header should start: the text ends.
        proc->AtEnd = 1;
        return 0;
    }
    int32_t b1 = char_next(s);

    if (b1 != FLAGGED_HEADER_BYTE && proc->BlockState != BLOCK_NONE) {
        char_put_back(s);
        proc->LineLen = static_cast<int16_t>(b0);
        if (proc->BlockState == BLOCK_SKIP)
            read_skip_high_byte(s, proc);
        else
            read_text_lengths(s, proc, b0);
        return 0;
    }

    proc->LineFlags = static_cast<uint8_t>(b0);

    if (b1 != FLAGGED_HEADER_BYTE) {
        char_put_back(s);
        if (b0 != 0) {
            proc->TextLen = static_cast<int16_t>(b0);
            proc->LineLen = static_cast<int16_t>(b0);
            proc->LineState = LINE_TEXT;
            proc->BlockState = BLOCK_NONE;
        }
        return 0;
    }

    if (proc->LineFlags & FLAG_SKIP) {
        proc->LineState = LINE_SKIP;
        proc->BlockState = BLOCK_SKIP;
        proc->LineLen = static_cast<int16_t>(char_next(s));
        read_skip_high_byte(s, proc);
        return 0;
    }

    proc->LineState = LINE_HEADER;
    proc->BlockState = BLOCK_TEXT;
    int32_t length = char_next(s);
    if (length != LONG_LENGTH_BYTE) {
        read_text_lengths(s, proc, length);
        return 0;
    }

    // A length byte of 255: the end-of-text header, or a long text record
    // where only bit 2 decides whether a text-length byte follows.
    proc->LineLen = LONG_LENGTH_BYTE;
    int32_t next = char_next(s);
    if (next == LONG_LENGTH_BYTE) {
        proc->AtEnd = 1;
        proc->LineLen = 0;
        proc->TextLen = 0;
        return 0;
    }
    char_put_back(s);
    if (proc->LineFlags & FLAG_SPECIAL_TEXT) {
        proc->TextLen = LONG_LENGTH_BYTE;
    } else {
        proc->TextLen = static_cast<int16_t>(char_next(s));
        proc->LineLen = LONG_LENGTH_BYTE - 1; // the text-length byte is not counted
    }
    return 0;
}

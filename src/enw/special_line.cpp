// Special lines: what a line header's flag byte does to the line.
//
// Measured on the ruler document and left out: the step of each flag byte
// (LineState, NoBreak, the full width) from a table keyed by the byte in
// place of the bit tests below.  It takes fewer instructions here, but the
// read loop's test of LineState after the call no longer follows the
// tests' paths: 0.2% fewer instructions in all, 11% more of callgrind's
// modelled mispredictions.
#include "enw/decoder.h"
#include "io/char_stream.h"

int32_t process_special_line(CharStream *s, int16_t *lineChars, uint8_t *fullWidth, ProcData *proc)
{
    const uint8_t flags = proc->LineFlags;
    *fullWidth = 0;
    proc->NoBreak = 1;

    if (is_ruler_line(flags)) {
        set_tab_stops(s, lineChars, proc);
        return 1;
    }
    if (flags == FLAG_DROP) {
        char_skip(s, proc->LineLen);
        return 1;
    }
    if (flags == 0) {
        if (proc->LineLen == 0)
            proc->NoBreak = 0;
        proc->LineState = LINE_TEXT;
        return 1;
    }

    if ((flags & FLAG_PARA_END) || ((flags & FLAG_SPECIAL_TEXT) && (flags & FLAG_FULL_WIDTH_BREAK))) {
        proc->NoBreak = 0;
        proc->LineState = LINE_TEXT;
    }
    if (flags & FLAG_FULL_WIDTH_TEXT) {
        proc->LineState = LINE_TEXT;
        *fullWidth = 1;
    }
    if (flags & FLAG_SPECIAL_TEXT)
        proc->LineState = LINE_TEXT_SPECIAL;
    if (flags & (FLAG_FULL_WIDTH | FLAG_FULL_WIDTH_BREAK)) {
        proc->LineState = LINE_TEXT_SPECIAL;
        *fullWidth = 1;
    }
    return 1;
}

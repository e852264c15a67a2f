// Line end and paragraph break.
#include <climits>

#include "enw/decoder.h"
#include "io/char_stream.h"

// Skips the record's trailing bytes, those after its text.
int32_t end_of_line(CharStream *s, ProcData *proc)
{
    char_skip(s, trailing_bytes(proc));
    return 0;
}

// Whether the line ends the paragraph: the line's count and NoBreak
// settled, no call made.
bool line_end_breaks(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc)
{
    if (*fullWidth == 0 && proc->LeftCol > 0 && *lineChars < INT16_MAX)
        ++*lineChars;
    if (proc->LineFlags == 0 && *lineChars == 0)
        proc->NoBreak = 0;
    return !proc->NoBreak;
}

// A soft line end lets the paragraph flow on; otherwise SoBreak(1, 0), around
// which a full-width line gets the fixed full-width margins.  Returns 0 when
// the host answered 1 and the read call is to stop.
int32_t set_line_ender(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc)
{
    if (!line_end_breaks(fullWidth, lineChars, proc))
        return 1;
    return break_paragraph(fullWidth, lineChars, proc);
}

// The paragraph break's calls; 0 when the host answered 1.
int32_t break_paragraph(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc)
{
    int32_t result = 1;
    if (*fullWidth) {
        int32_t right = proc->RightCol <= NARROW_FULL_WIDTH ? NARROW_FULL_WIDTH : WIDE_FULL_WIDTH;
        so_para_margins(proc, 0, twips(right));
        so_para_indents(proc, 0, 0, 0);
    }
    if (so_break(proc, SO_BREAK_PARAGRAPH) == 1)
        result = 0;
    *lineChars = 0;
    if (*fullWidth) {
        send_ruler_margins(proc);
        *fullWidth = 0;
    }
    return result;
}

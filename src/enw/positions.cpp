// Remembering a reading position and returning to it.  The save area holds
// the stop kinds but not TabCount, so the return reads the last applied
// ruler line again to rebuild the stop columns and the margins.  This walk
// has rules of its own: it ends at the first "R" or "J", puts the stops of a
// repeated "N", "^" or "X" at the run's first column, and writes no kinds.
//
// It stays apart from the walk of set_tab_stops (ruler_line.cpp) although
// both step through the same bytes: besides the rules above, this one takes
// its length from the ruler's text-length byte, read again, and moves the
// column on by the count of a repeat code whatever it is, where the other
// leaves the column where it is at a count of 0 or less.  A shared walk would need
// a switch for each of these, and the two sets of rules, each short enough
// to read whole, would no longer stand in one place each.
#include "enw/decoder.h"
#include "io/char_stream.h"

static void rebuild_stop(ProcData *proc, int32_t col)
{
    if (proc->TabCount >= VW_TAB_MAX)
        return;
    proc->Tabs[proc->TabCount++].Column = static_cast<int16_t>(col);
}

// Walks the ruler text from the stream's position, `limit` bytes.
static void rebuild_from_ruler(CharStream *s, ProcData *proc, int32_t limit)
{
    int32_t col = 0;
    for (int32_t j = 0; j < limit;) {
        int32_t b = char_next(s);
        if (b == CODE_REPEAT) {
            int32_t n = char_next(s);
            int32_t x = char_next(s);
            switch (x) {
            case 'A': case 'I': case 'a': case 'i': rebuild_stop(proc, col + n - 1); break;
            case 'X': case 'N': case '^': rebuild_stop(proc, col); break;
            case 'T':
                for (int32_t i = 0; i < n; ++i)
                    rebuild_stop(proc, col + i);
                break;
            default: break;
            }
            j += 3;
            col += n;
            continue;
        }
        switch (b) {
        case 'A': case 'I': case 'N': case 'T': case 'X': case '^': case 'a': case 'i':
            rebuild_stop(proc, col);
            break;
        case 'L': proc->LeftCol = margin_column(col); break;
        case 'R': case 'J': proc->RightCol = margin_column(col); return;
        default: break;
        }
        j += 1;
        col += 1;
    }
}

extern "C" {

int32_t VwStreamTell(CharStream *s, ProcData *proc)
{
    proc->SeekPos = VwCharTell(s);
    return 0;
}

int32_t VwStreamSeek(CharStream *s, ProcData *proc)
{
    proc->TabCount = 0;
    if (proc->RulerPos >= 0) {
        (void)VwCharSeek(s, static_cast<uint32_t>(proc->RulerPos), VW_SEEK_SET);
        int32_t textLen = char_next(s);
        char_next(s); // not interpreted
        rebuild_from_ruler(s, proc, textLen - 1);
    }
    (void)VwCharSeek(s, proc->SeekPos, VW_SEEK_SET);
    return 0;
}

} // extern "C"

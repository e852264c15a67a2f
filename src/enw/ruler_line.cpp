// Ruler lines and tab stops.  A ruler line draws the ruler one column per
// byte: "L" the left margin, "R" or "J" the right margin with ragged or
// justified paragraphs, letters the tab stops, and the repeat code a run of
// one character.  Its apply byte, the eleventh trailing byte (the marker
// byte of other records), decides whether the ruler is applied or only
// walked over.
//
// VwStreamSeek (positions.cpp) walks the ruler text again under rules of its
// own; why the two walks stay apart is said there.
#include "enw/decoder.h"
#include "io/char_stream.h"

// TabStop kinds made by ruler characters.
enum TabKind : int16_t {
    TAB_LEFT = 0,    // "A", "I", "T", "X", "a", "i", a single "^"
    TAB_RIGHT = 1,   // made by no ruler character; reported as a right stop
    TAB_CENTRE = 2,  // a repeated "^"
    TAB_DECIMAL = 3, // "N"
};

static constexpr int32_t NO_JUSTIFY_REQUEST = -1;

// The ruler being applied: the layout it builds up as the text is walked.
struct RulerWalk {
    ProcData *proc;
    int32_t requestedJustify;
};

// Appends a stop; the stops beyond the table's 160 entries are dropped.
static void append_stop(ProcData *proc, int16_t kind, int32_t col)
{
    if (proc->TabCount >= VW_TAB_MAX)
        return;
    TabStop &stop = proc->Tabs[proc->TabCount++];
    stop.Kind = kind;
    stop.Column = static_cast<int16_t>(col);
}

// One ruler character, taking column `col`.  "T" is handled with the run.
static void apply_single(RulerWalk &walk, int32_t b, int32_t col)
{
    ProcData *proc = walk.proc;
    switch (b) {
    case 'A': case 'I': case 'X': case '^': case 'a': case 'i':
        append_stop(proc, TAB_LEFT, col);
        break;
    case 'N': append_stop(proc, TAB_DECIMAL, col); break;
    case 'L': proc->LeftCol = margin_column(col); break;
    case 'R':
        proc->RightCol = margin_column(col);
        walk.requestedJustify = 0;
        break;
    case 'J':
        proc->RightCol = margin_column(col);
        walk.requestedJustify = 1;
        break;
    default: break;
    }
}

// A run of n columns of character x from column `col`.  "T" is handled with
// the run.
static void apply_repeat(RulerWalk &walk, int32_t x, int32_t n, int32_t col)
{
    switch (x) {
    case 'A': case 'I': case 'a': case 'i':
        append_stop(walk.proc, TAB_LEFT, col + n - 1);
        break;
    case 'X': append_stop(walk.proc, TAB_LEFT, col); break;
    case 'N': append_stop(walk.proc, TAB_DECIMAL, col + n - 1); break;
    case '^': append_stop(walk.proc, TAB_CENTRE, col + (n - 1) / 2); break;
    default: break;
    }
}

int32_t set_tab_stops(CharStream *s, int16_t *, ProcData *proc)
{
    proc->TabCount = 0;
    RulerWalk walk{proc, NO_JUSTIFY_REQUEST};

    // H is the last header byte, the one that holds TextLen; the apply byte
    // lies at H + TextLen + 11, and the ruler text starts at H + 2.
    const uint32_t h = VwCharTell(s) - 1;
    char_skip(s, proc->TextLen + MARKER_BYTE_INDEX);
    const bool applied = char_next(s) == 0;
    (void)VwCharSeek(s, h + 2, VW_SEEK_SET);
    if (applied)
        proc->RulerPos = static_cast<int32_t>(h);

    // The walk counts bytes, not columns: a repeat code is three bytes of text
    // however many columns it takes.
    int32_t col = 0;
    for (int32_t j = 0; j < proc->TextLen - 1; ++j) {
        int32_t b = char_next(s);
        int32_t n = 1;
        if (b == CODE_REPEAT) {
            n = char_next(s);
            b = char_next(s);
            j += 2;
            if (applied)
                apply_repeat(walk, b, n, col);
        } else if (applied) {
            apply_single(walk, b, col);
        }
        if (n <= 0)
            continue;
        if (b == 'T' && applied)
            for (int32_t i = 0; i < n; ++i)
                append_stop(proc, TAB_LEFT, col + i);
        col += n;
    }

    if (applied) {
        send_ruler_margins(proc);
        PutTabstops(proc);
        if (walk.requestedJustify != NO_JUSTIFY_REQUEST && walk.requestedJustify != proc->Justify) {
            so_para_align(proc, para_align(static_cast<uint8_t>(walk.requestedJustify)));
            proc->Justify = static_cast<uint8_t>(walk.requestedJustify);
        }
    }
    end_of_line(s, proc);
    return 0;
}

int32_t PutTabstops(ProcData *proc)
{
    so_tabs_begin(proc);
    for (int32_t i = 0; i < proc->TabCount; ++i) {
        const TabStop &stop = proc->Tabs[i];
        TabRecord tab;
        switch (stop.Kind) {
        case TAB_RIGHT: tab.Type = SO_TAB_RIGHT; tab.Char = 0; break;
        case TAB_CENTRE: tab.Type = SO_TAB_CENTER; tab.Char = 0; break;
        case TAB_DECIMAL: tab.Type = SO_TAB_DECIMAL; tab.Char = SO_TAB_DECIMAL_CHAR; break;
        default: tab.Type = SO_TAB_LEFT; tab.Char = 0; break;
        }
        tab.Reserved = 0;
        tab.Position = twips(stop.Column);
        so_tab_stop(proc, &tab);
    }
    so_tabs_end(proc);
    return 0;
}

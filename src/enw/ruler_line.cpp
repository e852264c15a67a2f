// Ruler lines and tab stops.  A ruler line draws the ruler one column per
// byte: "L" the left margin, "R" or "J" the right margin with ragged or
// justified paragraphs, letters the tab stops, and the repeat code a run of
// one character.  Its apply byte, the eleventh trailing byte (the marker
// byte of other records), decides whether the ruler is applied or only
// walked over.
//
// VwStreamSeek (positions.cpp) walks the ruler text again under rules of its
// own; why the two walks stay apart is said there.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The layout of a ruler just applied: margins, tab table, and the alignment
// when the ruler asked for another.
static void put_ruler(RulerWalk &walk)
{
    ProcData *proc = walk.proc;
    send_ruler_margins(proc);
    PutTabstops(proc);
    if (walk.requestedJustify != NO_JUSTIFY_REQUEST && walk.requestedJustify != proc->Justify) {
        so_para_align(proc, para_align(static_cast<uint8_t>(walk.requestedJustify)));
        proc->Justify = static_cast<uint8_t>(walk.requestedJustify);
    }
}

// Ruler bytes that do more than take a column when the ruler is applied:
// the letters of apply_single and "T", and the repeat code.
struct RulerBytes {
    bool acts[256];
    constexpr RulerBytes() : acts()
    {
        for (const char *c = "AIX^aiNLRJT"; *c != '\0'; ++c)
            acts[static_cast<uint8_t>(*c)] = true;
        acts[CODE_REPEAT] = true;
    }
};
static constexpr RulerBytes RULER_BYTES;

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at p that may act: those from "A" to
// "i", where every acting letter lies, and the repeat code.  Fill bytes
// such as "-" and "." give no bit.
static unsigned ruler_candidates(const uint8_t *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i fromA = _mm_sub_epi8(v, _mm_set1_epi8('A'));
    const __m128i letters = _mm_cmpeq_epi8(_mm_min_epu8(fromA, _mm_set1_epi8('i' - 'A')), fromA);
    const __m128i repeat = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(CODE_REPEAT)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, repeat)));
}
#endif

// A repeat code at `at` of an applied ruler, taking column `col`: its stops,
// and the shift it makes to the columns of the bytes after it (its three
// bytes take n columns, none for a count of 0).
static int32_t walk_repeat(RulerWalk &walk, const uint8_t *at, int32_t col)
{
    const int32_t n = at[1];
    const int32_t x = at[2];
    apply_repeat(walk, x, n, col);
    if (n <= 0)
        return -3;
    if (x == 'T')
        for (int32_t i = 0; i < n; ++i)
            append_stop(walk.proc, TAB_LEFT, col + i);
    return n - 3;
}

// The walk of an applied ruler whose text lies in the buffer: `len` bytes
// at `text`, and the two operand bytes of a repeat code at its end after
// them; no load passes `dataEnd`.  The same steps as the walk below; the
// columns of the bytes that only take a column are counted from where they
// lie, and those bytes are passed over sixteen at a time: the bytes of a
// block that may act are found at once, and each is taken from the block's
// bits, "T", the most common, first.  Returns where the walk ends.
static const uint8_t *walk_applied_in_buffer(RulerWalk &walk, const uint8_t *text, int32_t len,
                                             [[maybe_unused]] const uint8_t *dataEnd) // unread without SSE2
{
    const uint8_t *p = text;
    const uint8_t *const end = text + len;
    int32_t shift = 0; // the column of a byte, less its offset from text
    while (p < end) {
#if defined(__SSE2__)
        if (dataEnd - p >= 16) {
            const uint8_t *const block = p;
            unsigned bits = ruler_candidates(block);
            if (end - block < 16) {
                bits &= (1u << (end - block)) - 1;
                p = end;
            } else {
                p = block + 16;
            }
            for (; bits != 0; bits &= bits - 1) {
                const uint8_t *const at = block + __builtin_ctz(bits);
                const int32_t b = *at;
                const int32_t col = static_cast<int32_t>(at - text) + shift;
                if (b == 'T') {
                    append_stop(walk.proc, TAB_LEFT, col);
                } else if (b == CODE_REPEAT) {
                    // Its operands may hold candidates: the walk goes on after them.
                    shift += walk_repeat(walk, at, col);
                    p = at + 3;
                    break;
                } else if (RULER_BYTES.acts[b]) {
                    apply_single(walk, b, col);
                }
            }
            continue;
        }
#endif
        const int32_t b = *p;
        const int32_t col = static_cast<int32_t>(p - text) + shift;
        if (b == CODE_REPEAT) {
            shift += walk_repeat(walk, p, col);
            p += 3;
            continue;
        }
        if (RULER_BYTES.acts[b]) {
            apply_single(walk, b, col);
            if (b == 'T')
                append_stop(walk.proc, TAB_LEFT, col);
        }
        ++p;
    }
    return p;
}

// Where the walk of a ruler that is not applied ends: it only steps over
// the bytes, three for a repeat code.
static const uint8_t *walk_over_in_buffer(const uint8_t *text, int32_t len)
{
    const uint8_t *p = text;
    for (const uint8_t *const end = text + len; p < end;)
        p += *p == CODE_REPEAT ? 3 : 1;
    return p;
}

int32_t set_tab_stops(CharStream *s, int16_t *, ProcData *proc)
{
    proc->TabCount = 0;
    RulerWalk walk{proc, NO_JUSTIFY_REQUEST};

    // H is the last header byte, the one that holds TextLen; the apply byte
    // lies at H + TextLen + 11, and the ruler text starts at H + 2.
    const uint32_t h = VwCharTell(s) - 1;
    const int32_t applyAt = proc->TextLen + MARKER_BYTE_INDEX; // from H + 1
    const int32_t walked = proc->TextLen - 1;                  // ruler text bytes
    if (s->Avail > applyAt) {
        // The record lies in the buffer up to its apply byte, and with it the
        // whole walk: move about in it directly.
        const bool applied = s->Next[applyAt] == 0;
        if (applied)
            proc->RulerPos = static_cast<int32_t>(h);
        const uint8_t *text = s->Next + 1;
        const uint8_t *end = text;
        if (walked > 0)
            end = applied ? walk_applied_in_buffer(walk, text, walked, s->Next + s->Avail) : walk_over_in_buffer(text, walked);
        s->Avail = static_cast<int16_t>(s->Avail - (end - s->Next));
        s->Next = const_cast<uint8_t *>(end);
        if (applied)
            put_ruler(walk);
        end_of_line(s, proc);
        return 0;
    }

    char_skip(s, applyAt);
    const bool applied = char_next(s) == 0;
    (void)VwCharSeek(s, h + 2, VW_SEEK_SET);
    if (applied)
        proc->RulerPos = static_cast<int32_t>(h);

    // The walk counts bytes, not columns: a repeat code is three bytes of text
    // however many columns it takes.
    int32_t col = 0;
    for (int32_t j = 0; j < walked; ++j) {
        int32_t b = char_next(s);
        int32_t n = 1;
        if (b == CODE_REPEAT) {
            n = char_next(s);
            b = char_next(s);
            j += 2;
            if (applied)
                apply_repeat(walk, b, n, col);
        } else if (applied && b != END_OF_DATA && RULER_BYTES.acts[b]) { // the others only take a column
            apply_single(walk, b, col);
        }
        if (n <= 0)
            continue;
        if (b == 'T' && applied)
            for (int32_t i = 0; i < n; ++i)
                append_stop(proc, TAB_LEFT, col + i);
        col += n;
    }

    if (applied)
        put_ruler(walk);
    end_of_line(s, proc);
    return 0;
}

// TabRecord's Type and Char for each TabKind, in the order of the kinds;
// any other kind goes out as a left stop.
struct TabKindRecord {
    int16_t type;
    int16_t ch;
};
static constexpr TabKindRecord TAB_KIND_RECORDS[] = {
    {SO_TAB_LEFT, 0},   // TAB_LEFT
    {SO_TAB_RIGHT, 0},  // TAB_RIGHT
    {SO_TAB_CENTER, 0}, // TAB_CENTRE
    {SO_TAB_DECIMAL, SO_TAB_DECIMAL_CHAR}, // TAB_DECIMAL
};
constexpr uint16_t TAB_KINDS = sizeof TAB_KIND_RECORDS / sizeof TAB_KIND_RECORDS[0];
static_assert(TAB_LEFT == 0 && TAB_RIGHT == 1 && TAB_CENTRE == 2 && TAB_DECIMAL == TAB_KINDS - 1,
              "the table holds one entry for each kind, in order");

int32_t PutTabstops(ProcData *proc)
{
    so_tabs_begin(proc);
    for (int32_t i = 0; i < proc->TabCount; ++i) {
        const TabStop &stop = proc->Tabs[i];
        // Looked up, not branched on: the kinds of a ruler's stops follow
        // no pattern a branch could learn.
        const uint16_t kind = static_cast<uint16_t>(stop.Kind);
        const TabKindRecord &r = TAB_KIND_RECORDS[kind < TAB_KINDS ? kind : uint16_t{TAB_LEFT}];
        TabRecord tab;
        tab.Type = r.type;
        tab.Char = r.ch;
        tab.Reserved = 0;
        tab.Position = twips(stop.Column);
        so_tab_stop(proc, &tab);
    }
    so_tabs_end(proc);
    return 0;
}

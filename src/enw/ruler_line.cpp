// Ruler lines and tab stops.  A ruler line draws the ruler one column per
// byte: "L" the left margin, "R" or "J" the right margin with ragged or
// justified paragraphs, letters the tab stops, and the repeat code a run of
// one character.  Its apply byte, the eleventh trailing byte (the marker
// byte of other records), decides whether the ruler is applied or only
// walked over.
//
// VwStreamSeek (positions.cpp) walks the ruler text again under rules of its
// own; why the two walks stay apart is said there.
//
// Measured against the replay of a document's own calls (bench/README.md)
// and left out of the in-place walk: the bits of two blocks a step (no
// gain); the bits of the whole text found first, in words of 64, and taken
// from them in one loop (more instructions than the loop over blocks, no
// gain); the same with each acting byte taken without a branch, a stop
// written through a place chosen by a select and the margins kept by
// selects (fewer mispredicted branches, slower side by side); the last
// block's bytes in the text masked with no branch on which block is the
// last (0.2% more instructions on the ruler document).  Reusing the
// walk of a ruler equal to the last applied one would need a copy of that
// ruler's bytes to compare with, which neither the save area nor ProcData
// has room for.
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
// The stops go straight into the tab table, `next` the place of the next
// one; TabCount is set from it once the walk is done, as no output call
// comes between.
struct RulerWalk {
    ProcData *proc;
    TabStop *next;
    int32_t requestedJustify;
};

// Appends a stop; the stops beyond the table's 160 entries are dropped.
__attribute__((always_inline)) inline void append_stop(RulerWalk &walk, int16_t kind, int32_t col)
{
    if (walk.next == walk.proc->Tabs + VW_TAB_MAX)
        return;
    *walk.next++ = TabStop{static_cast<int16_t>(col), kind};
}

// What a byte of an applied ruler does by itself, taking one column.  The
// stops' values are their TabKind, so that a stop, the most common action,
// is one test and the kind itself.
enum RulerAction : uint8_t {
    ACT_LEFT_STOP = TAB_LEFT,       // "A", "I", "T", "X", "^", "a", "i"
    ACT_DECIMAL_STOP = TAB_DECIMAL, // "N"
    ACT_NONE,                       // only takes a column
    ACT_LEFT_MARGIN,                // "L"
    ACT_RIGHT_RAGGED,               // "R"
    ACT_RIGHT_JUSTIFIED,            // "J"
    ACT_REPEAT,                     // the repeat code: its character has rules of its own
};
static_assert(int{TAB_LEFT} < int{ACT_NONE} && int{TAB_DECIMAL} < int{ACT_NONE}, "a stop's action is its kind");

struct RulerActions {
    uint8_t of[256];
    constexpr RulerActions() : of()
    {
        for (uint8_t &a : of)
            a = ACT_NONE;
        for (const char *c = "AITX^ai"; *c != '\0'; ++c)
            of[static_cast<uint8_t>(*c)] = ACT_LEFT_STOP;
        of[uint8_t{'N'}] = ACT_DECIMAL_STOP;
        of[uint8_t{'L'}] = ACT_LEFT_MARGIN;
        of[uint8_t{'R'}] = ACT_RIGHT_RAGGED;
        of[uint8_t{'J'}] = ACT_RIGHT_JUSTIFIED;
        of[CODE_REPEAT] = ACT_REPEAT;
    }
};
static constexpr RulerActions RULER_ACTIONS;

// The margins of "L", "R" and "J", taking column `col`; any other action
// but a stop's does nothing.
__attribute__((always_inline)) inline void apply_margin(RulerWalk &walk, uint8_t action, int32_t col)
{
    ProcData *proc = walk.proc;
    switch (action) {
    case ACT_LEFT_MARGIN: proc->LeftCol = margin_column(col); break;
    case ACT_RIGHT_RAGGED:
        proc->RightCol = margin_column(col);
        walk.requestedJustify = 0;
        break;
    case ACT_RIGHT_JUSTIFIED:
        proc->RightCol = margin_column(col);
        walk.requestedJustify = 1;
        break;
    default: break;
    }
}

// The action of one ruler byte other than the repeat code, taking column
// `col`.
__attribute__((always_inline)) inline void apply_single(RulerWalk &walk, uint8_t action, int32_t col)
{
    if (action <= ACT_DECIMAL_STOP)
        append_stop(walk, action, col);
    else
        apply_margin(walk, action, col);
}

// A run of n columns of character x from column `col`: one stop, or one
// for each column of a run of "T" (none for a count of 0 or less).
__attribute__((always_inline)) inline void apply_repeat(RulerWalk &walk, int32_t x, int32_t n, int32_t col)
{
    switch (x) {
    case 'A': case 'I': case 'a': case 'i':
        append_stop(walk, TAB_LEFT, col + n - 1);
        break;
    case 'X': append_stop(walk, TAB_LEFT, col); break;
    case 'N': append_stop(walk, TAB_DECIMAL, col + n - 1); break;
    case '^': append_stop(walk, TAB_CENTRE, col + (n - 1) / 2); break;
    case 'T':
        for (int32_t i = 0; i < n; ++i)
            append_stop(walk, TAB_LEFT, col + i);
        break;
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

#if defined(__SSE2__)
// The bytes of a ruler's text that one vector test takes.
constexpr int32_t RULER_BLOCK = 16;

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
// bytes take n columns, none for a count of 0 or less).
__attribute__((always_inline)) inline int32_t walk_repeat(RulerWalk &walk, const uint8_t *at, int32_t col)
{
    const int32_t n = at[1];
    apply_repeat(walk, at[2], n, col);
    return n > 0 ? n - REPEAT_CODE_BYTES : -REPEAT_CODE_BYTES;
}

// The walk of an applied ruler whose text lies in the buffer: `len` bytes
// at `text`, and the two operand bytes of a repeat code at its end after
// them; no load passes `dataEnd`.  The same steps as the byte-at-a-time
// walk; the columns of the bytes that only take a column are counted from
// where they lie, and those bytes are passed over sixteen at a time: the
// bytes of a block that may act are found at once and taken from the
// block's bits one after another, each by its action, a stop first.
// Returns where the walk ends.
__attribute__((always_inline)) inline const uint8_t *walk_applied_in_buffer(RulerWalk &walkTo, const uint8_t *text, int32_t len,
                                             [[maybe_unused]] const uint8_t *dataEnd) // unread without SSE2
{
    RulerWalk walk = walkTo; // in registers while the walk lasts
    int32_t i = 0;           // the offset of the next byte from text
    int32_t shift = 0;       // the column of a byte, less its offset
#if defined(__SSE2__)
    // The blocks that start in the text and that the buffer holds whole; the
    // bytes after them one at a time.
    const int32_t room = static_cast<int32_t>(dataEnd - text) - (RULER_BLOCK - 1);
    const int32_t blocksEnd = room < len ? room : len;
    while (i < blocksEnd) {
        const int32_t block = i;
        unsigned bits = ruler_candidates(text + block);
        if (len - block < RULER_BLOCK) {
            bits &= (1u << (len - block)) - 1;
            i = len;
        } else {
            i = block + RULER_BLOCK;
        }
        for (; bits != 0; bits &= bits - 1) {
            const int32_t at = block + __builtin_ctz(bits);
            const uint8_t action = RULER_ACTIONS.of[text[at]];
            if (action <= ACT_DECIMAL_STOP) {
                append_stop(walk, action, at + shift);
            } else if (action == ACT_REPEAT) {
                // Its operands may hold candidates: the walk goes on after them.
                shift += walk_repeat(walk, text + at, at + shift);
                i = at + REPEAT_CODE_BYTES;
                break;
            } else {
                apply_margin(walk, action, at + shift);
            }
        }
    }
#endif
    while (i < len) {
        const uint8_t action = RULER_ACTIONS.of[text[i]];
        if (action == ACT_REPEAT) {
            shift += walk_repeat(walk, text + i, i + shift);
            i += REPEAT_CODE_BYTES;
            continue;
        }
        apply_single(walk, action, i + shift);
        ++i;
    }
    walkTo = walk;
    return text + i;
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

// The walk of `walked` bytes from `text`, which the buffer holds with the
// two bytes after them; the stream stands at or before `text`, and is moved
// to where the walk ends.
__attribute__((always_inline)) inline void walk_in_buffer(CharStream *s, RulerWalk &walk, bool applied, const uint8_t *text, int32_t walked)
{
    const uint8_t *const end = applied ? walk_applied_in_buffer(walk, text, walked, s->Next + s->Avail)
                                       : walk_over_in_buffer(text, walked);
    s->Avail = static_cast<int16_t>(s->Avail - (end - s->Next));
    s->Next = const_cast<uint8_t *>(end);
}

// The operand bytes of a repeat code that ends a ruler's text, read past it.
constexpr int32_t REPEAT_OPERANDS = REPEAT_CODE_BYTES - 1;

// The walk of `walked` bytes (one or more) from the stream's position.  The
// seek back to a ruler's text that the buffer held only in part leaves the
// buffer empty, and the read of the first byte fills it from there: then
// the rest is nearly always in it and is walked there.  Otherwise each byte
// is read in turn, with the same steps.
static void walk_from_stream(CharStream *s, RulerWalk &walk, bool applied, int32_t walked)
{
    int32_t b = char_next(s);
    if (b != END_OF_DATA && s->Avail >= walked - 1 + REPEAT_OPERANDS) {
        walk_in_buffer(s, walk, applied, s->Next - 1, walked);
        return;
    }
    // The walk counts bytes, not columns: a repeat code is three bytes of text
    // however many columns it takes.
    int32_t col = 0;
    for (int32_t j = 0;;) {
        if (b == CODE_REPEAT) {
            const int32_t n = char_next(s);
            const int32_t x = char_next(s);
            j += REPEAT_OPERANDS;
            if (applied)
                apply_repeat(walk, x, n, col);
            if (n > 0)
                col += n;
        } else {
            if (applied && b != END_OF_DATA)
                apply_single(walk, RULER_ACTIONS.of[b], col);
            ++col;
        }
        if (++j >= walked)
            return;
        b = char_next(s);
    }
}

// Kept out of the read loop: inlined there, a ruler's steps changed how the
// loop's registers are given out, and every record paid an instruction more
// for it.
__attribute__((noinline)) int32_t set_tab_stops(CharStream *s, int16_t *, ProcData *proc)
{
    RulerWalk walk{proc, proc->Tabs, NO_JUSTIFY_REQUEST};

    // H is the last header byte, the one that holds TextLen; the apply byte
    // lies at H + TextLen + 11, and the ruler text starts at H + 2.
    const uint32_t h = char_tell(s) - 1;
    const int32_t applyAt = proc->TextLen + MARKER_BYTE_INDEX; // from H + 1
    const int32_t walked = proc->TextLen - 1;                  // ruler text bytes
    bool applied;
    if (s->Avail > applyAt) {
        // The record lies in the buffer up to its apply byte, and with it the
        // whole walk: move about in it directly.
        applied = s->Next[applyAt] == 0;
        walk_in_buffer(s, walk, applied, s->Next + 1, walked > 0 ? walked : 0);
    } else {
        char_skip(s, applyAt);
        applied = char_next(s) == 0;
        (void)VwCharSeek(s, h + 2, VW_SEEK_SET);
        if (walked > 0)
            walk_from_stream(s, walk, applied, walked);
    }

    proc->TabCount = static_cast<int16_t>(walk.next - proc->Tabs);
    if (applied) {
        proc->RulerPos = static_cast<int32_t>(h);
        put_ruler(walk);
    }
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

// Text decoding: characters, tabs, repeat and indent codes, and the escape
// that switches character attributes.  A record whose text the buffer holds
// whole, with a block to spare, is decoded in place (decode_text_in_buffer);
// any other goes through the next-byte operation, a code at a time, and the
// two make the same calls.
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "enw/decoder.h"
#include "io/char_stream.h"

// What a text byte does as the first byte of a code.
enum TextCode : uint8_t {
    TEXT_NOTHING, // sends nothing
    TEXT_CHAR,    // SoChar with the byte
    TEXT_TAB,     // SoSpecialChar(SO_SPECIAL_TAB_KIND, SO_SPECIAL_TAB_CODE)
    TEXT_REPEAT,  // 244, count, character
    TEXT_INDENT,  // 245, count
    TEXT_ESCAPE,  // 248, sub-code [, two operands]
};

struct TextCodeTable {
    TextCode code[256];
    constexpr TextCodeTable() : code()
    {
        for (int b = 0; b < 256; ++b)
            code[b] = (b == 16 || b == 17 || b >= 30) ? TEXT_CHAR : TEXT_NOTHING;
        code[CODE_TAB] = TEXT_TAB;
        code[CODE_REPEAT] = TEXT_REPEAT;
        code[CODE_INDENT] = TEXT_INDENT;
        code[CODE_ESCAPE] = TEXT_ESCAPE;
    }
};
static constexpr TextCodeTable TEXT_CODES;

// The four attributes that an attribute byte below 207 switches on, in the
// order they are reported: the byte's bit, the AttrBits bit, the attribute id.
struct AttrSwitch {
    uint8_t byteBit;
    uint8_t attrBit;
    int32_t id;
};
static constexpr AttrSwitch ATTR_SWITCHES[4] = {
    {4, 1, SO_ATTR_BOLD},
    {8, 4, SO_ATTR_UNDERLINE},
    {64, 2, SO_ATTR_ITALIC},
    {128, 8, SO_ATTR_STRIKE},
};
// Attribute 10 is toggled by attribute bytes 208 to 223.
static constexpr uint8_t ATTR10_BIT = 16;
static constexpr int32_t ATTR10_ID = SO_ATTR_SHADED;

// Whether an escape's sub-code carries two operand bytes; the end of the
// data in its place carries none.
static bool has_operands(int32_t sub)
{
    return sub >= 0 && ESCAPE_OPERANDS.carries[sub];
}

// What an attribute byte does to the attributes in force.  Attribute bytes
// switch attribute 10 (208 to 223 toggle it, any other byte turns it off),
// then, below 207, switch on the attributes of their bits that are off, or,
// with none of those bits, switch off all four that are on.
//
// The step for each byte and each AttrBits is worked out here once: the
// SoCharAttr calls it makes, as a mask over ATTR_CALL_IDS in the order they
// are made, the value of each, and AttrBits after it.  Which attributes a
// byte switches is beyond prediction, so a decoder that tested each
// attribute in turn would mispredict several branches per byte; the table
// leaves only the loop over the calls.
static constexpr int32_t ATTR_CALL_IDS[5] = {ATTR10_ID, ATTR_SWITCHES[0].id, ATTR_SWITCHES[1].id,
                                             ATTR_SWITCHES[2].id, ATTR_SWITCHES[3].id};

struct alignas(4) AttrStep { // read in one load
    uint8_t calls;    // bit k: SoCharAttr(ATTR_CALL_IDS[k], ...) is made
    uint8_t on;       // bit k: its value is 1
    uint8_t after;    // the AttrBits the byte leaves, from the five bits it knows
    uint8_t keepHigh; // the other bits of AttrBits that stay as they were
};

// Attribute bytes in classes that act alike: below 207 the ATTR_SWITCHES
// entries the byte's bits name (bit k for entry k); then those that toggle
// attribute 10, then all others.
constexpr int ATTR_CLASS_TOGGLE10 = 16;
constexpr int ATTR_CLASS_OTHER = 17;
constexpr int ATTR_CLASS_NONE = 18; // an escape with operands: switches nothing
constexpr int ATTR_CLASSES = 19;
constexpr int ATTR_KNOWN_BITS = 32; // the four attributes and attribute 10

struct AttrStepTables {
    uint8_t classOf[256];
    AttrStep step[ATTR_CLASSES][ATTR_KNOWN_BITS];

    constexpr AttrStepTables() : classOf(), step()
    {
        for (int b = 0; b < 256; ++b) {
            uint8_t switches = 0;
            for (int k = 0; k < 4; ++k)
                if (b & ATTR_SWITCHES[k].byteBit)
                    switches = static_cast<uint8_t>(switches | (1 << k));
            classOf[b] = static_cast<uint8_t>(b < 207                ? switches
                                              : b >= 208 && b <= 223 ? ATTR_CLASS_TOGGLE10
                                                                     : ATTR_CLASS_OTHER);
        }
        for (int c = 0; c < ATTR_CLASSES; ++c)
            for (int had = 0; had < ATTR_KNOWN_BITS; ++had)
                step[c][had] = make_step(c, had);
    }

    static constexpr AttrStep make_step(int c, int had)
    {
        AttrStep st{0, 0, static_cast<uint8_t>(had), 0xFF & ~(ATTR_KNOWN_BITS - 1)};
        if (c == ATTR_CLASS_NONE)
            return st;
        const bool toggles10 = c == ATTR_CLASS_TOGGLE10;
        if (toggles10 || (had & ATTR10_BIT)) {
            const bool on = toggles10 && !(had & ATTR10_BIT);
            st.calls = 1;
            st.on = on ? 1 : 0;
            st.after = static_cast<uint8_t>(on ? had | ATTR10_BIT : had & ~ATTR10_BIT);
        }
        if (c >= ATTR_CLASS_TOGGLE10)
            return st;
        for (int k = 0; k < 4; ++k) {
            const bool holds = (had & ATTR_SWITCHES[k].attrBit) != 0;
            const bool switchesOn = (c & (1 << k)) != 0;
            if (c != 0 ? switchesOn && !holds : holds)
                st.calls = static_cast<uint8_t>(st.calls | (2 << k));
            if (c != 0 && switchesOn) {
                st.on = static_cast<uint8_t>(st.on | (2 << k));
                st.after = static_cast<uint8_t>(st.after | ATTR_SWITCHES[k].attrBit);
            }
        }
        if (c == 0) {
            st.after = 0;
            st.keepHigh = 0;
        }
        return st;
    }
};
static constexpr AttrStepTables ATTR_STEPS;

// What an escape's sub-code makes of the escape: its length in bytes, the
// escape byte included, and the class of its step (ATTR_CLASS_NONE for one
// with operands).
struct EscapeCode {
    uint8_t length;
    uint8_t attrClass;
};
struct EscapeCodeTable {
    EscapeCode code[256];
    constexpr EscapeCodeTable() : code()
    {
        for (int sub = 0; sub < 256; ++sub)
            code[sub] = escape_carries_operands(sub) ? EscapeCode{4, ATTR_CLASS_NONE}
                                                     : EscapeCode{2, ATTR_STEPS.classOf[sub]};
    }
};
static constexpr EscapeCodeTable ESCAPE_CODES;

// The step of attribute byte s from AttrBits `had`, and the AttrBits it
// leaves.
static AttrStep attribute_step(int32_t s, uint8_t had)
{
    return ATTR_STEPS.step[ATTR_STEPS.classOf[s]][had & (ATTR_KNOWN_BITS - 1)];
}
static uint8_t bits_after(const AttrStep &st, uint8_t had)
{
    return static_cast<uint8_t>(st.after | (had & st.keepHigh));
}

// The SoCharAttr calls of a step: bit k of `calls` makes the call for
// ATTR_CALL_IDS[k], with bit k of `on` as its value.  Inline wherever an
// attribute byte is decoded, so that the step stays in registers.
__attribute__((always_inline)) inline void send_attribute_calls(const ProcData *proc, unsigned calls, unsigned on)
{
    for (; calls != 0; calls &= calls - 1) {
        const int k = __builtin_ctz(calls);
        so_char_attr(proc, ATTR_CALL_IDS[k], static_cast<int32_t>((on >> k) & 1));
    }
}

static void apply_attribute_byte(ProcData *proc, int32_t s)
{
    const uint8_t had = proc->AttrBits;
    const AttrStep st = attribute_step(s, had);
    proc->AttrBits = bits_after(st, had);
    send_attribute_calls(proc, st.calls, st.on);
}

int32_t check_attributes(ProcData *proc)
{
    for (const AttrSwitch &a : ATTR_SWITCHES)
        so_char_attr(proc, a.id, (proc->AttrBits & a.attrBit) ? SO_ATTR_ON : SO_ATTR_OFF);
    so_char_attr(proc, ATTR10_ID, (proc->AttrBits & ATTR10_BIT) ? SO_ATTR_ON : SO_ATTR_OFF);
    return 0;
}

#if defined(__SSE2__)
// A mask with a bit set for each of the sixteen bytes in v that is no
// character: below 30 and not 16 or 17, or one of the codes 244, 245, 248.
__attribute__((always_inline)) inline unsigned exact_code_mask(__m128i v)
{
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(29)), v);
    const __m128i is16or17 = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))),
                                            _mm_set1_epi8(16));
    const __m128i codes =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(CODE_REPEAT))),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(CODE_INDENT)))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(CODE_ESCAPE))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(is16or17, low), codes)));
}

// Plain text lies in FIRST_PLAIN to LAST_PLAIN, where every byte is a
// character.  A byte's distance above FIRST_PLAIN, wrapped below it, is at
// most PLAIN_SPAN just when the byte is plain: one unsigned range test.
constexpr uint8_t FIRST_PLAIN = 30;
constexpr uint8_t LAST_PLAIN = 243;
constexpr uint8_t PLAIN_SPAN = LAST_PLAIN - FIRST_PLAIN;

__attribute__((always_inline)) inline __m128i above_first_plain(__m128i v)
{
    return _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(FIRST_PLAIN)));
}

// A mask with a bit set for each of the sixteen distances in d that is at
// most PLAIN_SPAN.
__attribute__((always_inline)) inline unsigned within_plain_span(__m128i d)
{
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(PLAIN_SPAN))), d);
    return static_cast<unsigned>(_mm_movemask_epi8(inRange));
}

// A mask with a bit set for each of the sixteen bytes in v that is plain.
__attribute__((always_inline)) inline unsigned plain_text_mask(__m128i v)
{
    return within_plain_span(above_first_plain(v));
}

// The same as exact_code_mask for the sixteen bytes at p, for a scan that
// mostly meets plain text: the range test first, the exact one only when it
// fails.
__attribute__((always_inline)) inline unsigned other_code_mask(const uint8_t *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (plain_text_mask(v) == 0xFFFF)
        return 0;
    return exact_code_mask(v);
}
#endif

// The number of characters that stand next in the stream's buffer, up to
// `limit`.  Only bytes the buffer holds are looked at.
static int32_t char_run_length(const CharStream *s, int32_t limit)
{
    const uint8_t *p = s->Next;
    int32_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the buffer holds them, even past the
    // limit: the bits beyond it are dropped.
    const int32_t blocksEnd = limit < s->Avail - 15 ? limit : s->Avail - 15;
    for (; i < blocksEnd; i += 16) {
        const unsigned mask = other_code_mask(p + i);
        if (mask != 0) {
            const int32_t run = i + __builtin_ctz(mask);
            return run < limit ? run : limit;
        }
    }
    if (i >= limit)
        return limit;
#endif
    while (i < limit && TEXT_CODES.code[p[i]] == TEXT_CHAR)
        ++i;
    return i;
}

// Sends the n characters at `next`, one SoChar each.  This is the filter's
// innermost loop: the routine and the user values are looked up once for
// the run, so nothing but the calls happens per character.  It takes only
// what the calls need, so that it saves few registers around them.
__attribute__((noinline)) static void send_char_run(SoCharRtn r, const uint8_t *next, int32_t n, intptr_t user1,
                                                    intptr_t user2)
{
    for (const uint8_t *end = next + n; next != end; ++next)
        r(*next, user1, user2);
}

// A run of LONG_RUN characters or more, as the read loop sends for a
// paragraph of plain text, goes out RUN_UNROLL calls a pass: the loop's own
// branch is taken an eighth as often.  Runs between the codes of a record,
// mostly a word or two, keep send_char_run, whose one branch a run is on
// its end.
constexpr int32_t LONG_RUN = 48;
constexpr int32_t RUN_UNROLL = 8;

__attribute__((noinline)) static void send_long_char_run(SoCharRtn r, const uint8_t *next, int32_t n,
                                                         intptr_t user1, intptr_t user2)
{
    const uint8_t *end = next + n;
    for (; (end - next) % RUN_UNROLL != 0; ++next)
        r(*next, user1, user2);
    for (; next != end; next += RUN_UNROLL) {
        r(next[0], user1, user2);
        r(next[1], user1, user2);
        r(next[2], user1, user2);
        r(next[3], user1, user2);
        r(next[4], user1, user2);
        r(next[5], user1, user2);
        r(next[6], user1, user2);
        r(next[7], user1, user2);
    }
}

// Sixteen bytes: what the scan for codes and the copies take in one step.
constexpr int32_t BLOCK = 16;

// The bytes the buffer must hold beyond a record's text for the text to be
// decoded in place: the operand bytes of a code at its end (three at most,
// the escape's sub-code and operands) and the block a scan loads at its end.
constexpr int32_t IN_PLACE_SLACK = BLOCK;

// The most bytes that follow a code's first byte: the escape's sub-code and
// its two operands.
constexpr int32_t MAX_OPERAND_BYTES = 3;

// The longest text a record holds: its text length is one byte.
constexpr int32_t MAX_TEXT_LEN = 255;

// A bit for each of the BLOCK bytes at p that is no character.  Every
// block is tested in full: the bytes past a record's end, which a block
// takes in too, follow no pattern that a shortcut's branch could learn.
static uint32_t block_code_mask(const uint8_t *p)
{
#if defined(__SSE2__)
    return exact_code_mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
#else
    uint32_t bits = 0;
    for (int32_t i = 0; i < BLOCK; ++i)
        if (TEXT_CODES.code[p[i]] != TEXT_CHAR)
            bits |= 1u << i;
    return bits;
#endif
}

#if defined(__SSE2__)
// The text of a line of up to SHORT_LINE_BLOCKS blocks, as most are: a line
// of text is at most about 80 columns wide.
constexpr int32_t SHORT_LINE_BLOCKS = 6;
constexpr int32_t SHORT_LINE = SHORT_LINE_BLOCKS * BLOCK;

// SHORT_LINE bytes of 0xFF, then as many of 0: the SHORT_LINE bytes from
// SHORT_LINE - len on mark the first len places of a short line.
struct InTextMasks {
    uint8_t bytes[2 * SHORT_LINE];
    constexpr InTextMasks() : bytes()
    {
        for (int32_t i = 0; i < SHORT_LINE; ++i)
            bytes[i] = 0xFF;
    }
};
static constexpr InTextMasks IN_TEXT;

// copy_plain_text for a text of 1 to SHORT_LINE bytes when the buffer holds
// SHORT_LINE bytes from it.  Text dense with codes mostly holds one in its
// first block and stops there; past it every block is copied and tested
// whatever the length, the distances of the places past the end counted as
// none, so that no branch follows the length.
__attribute__((always_inline)) inline bool copy_short_plain_text(uint8_t *to, const uint8_t *text, int32_t len)
{
    const uint8_t *inText = IN_TEXT.bytes + (SHORT_LINE - len); // 0xFF for each place in the text
    const auto block_at = [](const uint8_t *p, int32_t b) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + b * BLOCK));
    };
    const __m128i first = block_at(text, 0);
    __m128i farthest = _mm_and_si128(above_first_plain(first), block_at(inText, 0));
    if (within_plain_span(farthest) != (1u << BLOCK) - 1)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), first);
#pragma GCC unroll 8
    for (int32_t b = 1; b < SHORT_LINE_BLOCKS; ++b) {
        const __m128i v = block_at(text, b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + b * BLOCK), v);
        farthest = _mm_max_epu8(farthest, _mm_and_si128(above_first_plain(v), block_at(inText, b)));
    }
    return within_plain_span(farthest) == (1u << BLOCK) - 1;
}
#endif

// Copies the `len` bytes of text at `text`, with IN_PLACE_SLACK bytes after
// them in the buffer, to `to`, a room with a block to spare, and says true
// when they are all plain text and so hold no code: most records
// of running text.  Otherwise it says false, having copied them all to no
// use (all but the first block: one with a code stops it).  Each block is
// loaded once for the copy and the range test, and past the first the test
// is one unsigned maximum a block, of each byte's distance above FIRST_PLAIN,
// looked at once for the whole text: the loop's exit is the only branch on
// the length.  A text of a block or more ends with the block that ends
// where it does, overlapping the one before; a shorter one is tested with
// the places past its end counted as plain.
static bool copy_plain_text(uint8_t *to, const uint8_t *text, int32_t len)
{
#if defined(__SSE2__)
    constexpr unsigned ALL_PLAIN = (1u << BLOCK) - 1;
    if (len < BLOCK) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v);
        return (plain_text_mask(v) | (ALL_PLAIN & (ALL_PLAIN << len))) == ALL_PLAIN;
    }
    // Text dense with codes mostly holds one in its first block: it stops
    // there, before copying the rest to no use.
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
    if (plain_text_mask(first) != ALL_PLAIN)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), first);
    __m128i farthest = _mm_setzero_si128(); // the largest distance above FIRST_PLAIN
    const int32_t whole = len / BLOCK;
    for (int32_t b = 1; b < whole; ++b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + b * BLOCK));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + b * BLOCK), v);
        farthest = _mm_max_epu8(farthest, above_first_plain(v));
    }
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + len - BLOCK));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + len - BLOCK), last);
    farthest = _mm_max_epu8(farthest, above_first_plain(last));
    return within_plain_span(farthest) == ALL_PLAIN;
#else
    (void)to;
    (void)text;
    (void)len;
    return false;
#endif
}

// Where the codes of a record's text lie, worked out for the whole text
// before any of it is decoded: each byte is looked at once, a block at a
// time, and finding the next code is a shift and a bit count.  Bit i is set
// when byte i of the text is no character, and for every i from the end of
// the text on, so that the search stops at the end without a test of its
// own; a code's operand bytes may reach MAX_OPERAND_BYTES past the end, and
// the map covers those places too.
class CodeMap {
public:
    // The text is at most MAX_TEXT_LEN bytes, with IN_PLACE_SLACK bytes
    // after it in the buffer.
    CodeMap(const uint8_t *text, int32_t len)
    {
        // Only the words up to the last place a search can start from are
        // written, and only those are read.
        const int32_t endWord = len / WORD_BITS;
        const int32_t lastWord = (len + MAX_OPERAND_BYTES) / WORD_BITS;
        for (int32_t w = 0; w <= lastWord; ++w)
            words_[w] = 0;
        const int32_t blocks = (len + BLOCK - 1) / BLOCK;
        for (int32_t b = 0; b < blocks; ++b)
            words_[b / BLOCKS_PER_WORD] |= uint64_t{block_code_mask(text + b * BLOCK)}
                                           << (b % BLOCKS_PER_WORD * BLOCK);
        words_[endWord] |= ALL << (len % WORD_BITS);
        words_[lastWord] |= lastWord != endWord ? ALL : 0;
    }

    // The first place at or after `pos` that holds a code or lies past the
    // end; `pos` is at most MAX_OPERAND_BYTES past the end.
    int32_t next(int32_t pos) const
    {
        // Unsigned, so that the word and the shift are a shift and a mask.
        const uint32_t p = static_cast<uint32_t>(pos);
        uint32_t w = p / WORD_BITS;
        uint64_t bits = words_[w] >> (p % WORD_BITS);
        if (bits != 0)
            return pos + __builtin_ctzll(bits);
        do
            bits = words_[++w];
        while (bits == 0);
        return static_cast<int32_t>(w * WORD_BITS + static_cast<uint32_t>(__builtin_ctzll(bits)));
    }

private:
    static constexpr int32_t WORD_BITS = 64;
    static constexpr int32_t BLOCKS_PER_WORD = WORD_BITS / BLOCK;
    static constexpr int32_t WORDS = (MAX_TEXT_LEN + MAX_OPERAND_BYTES) / WORD_BITS + 1;
    static constexpr uint64_t ALL = ~uint64_t{0};
    uint64_t words_[WORDS];
};

// Copies n bytes a block at a time, and so up to BLOCK - 1 more, and one
// block even for none: the source is a record's text with IN_PLACE_SLACK
// bytes after it, the destination a room with a block to spare.  The first
// block is copied whatever n is, so that a short span, as most are between
// codes, costs no branch that the data decides.
static void copy_span(uint8_t *to, const uint8_t *from, int32_t n)
{
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
    for (int32_t i = BLOCK; i < n; i += BLOCK) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
        // Hides the count from the compiler, which would otherwise make the
        // loop a call of memcpy or a string move: either costs more than a
        // few blocks for the spans of a record.
        __asm__("" : "+r"(i));
    }
#else
    std::memcpy(to, from, static_cast<size_t>(n));
#endif
}

// n bytes of c a block at a time, and so up to BLOCK - 1 more.
static void fill_span(uint8_t *to, uint8_t c, int32_t n)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    int32_t i = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), v);
        i += BLOCK;
        __asm__("" : "+r"(i)); // as in copy_span
    } while (i < n);
#else
    std::memset(to, c, static_cast<size_t>(n));
#endif
}

void CharRun::send(const ProcData *proc)
{
    if (n_ < LONG_RUN) {
        send_between_codes(proc);
        return;
    }
    if (so_installed(proc, SO_CHAR))
        send_long_char_run(so_slot<SoCharRtn>(proc, SO_CHAR), chars_, n_, proc->User1, proc->User2);
    n_ = 0;
}

void CharRun::send_between_codes(const ProcData *proc)
{
    if (n_ == 0)
        return;
    if (so_installed(proc, SO_CHAR))
        send_char_run(so_slot<SoCharRtn>(proc, SO_CHAR), chars_, n_, proc->User1, proc->User2);
    n_ = 0;
}

// The length in bytes of a code other than the escape, from its first byte;
// the escape's comes from its sub-code (EscapeCode).
struct CodeLengthTable {
    uint8_t length[256];
    constexpr CodeLengthTable() : length()
    {
        for (int b = 0; b < 256; ++b) {
            const TextCode c = TEXT_CODES.code[b];
            length[b] = c == TEXT_REPEAT ? REPEAT_CODE_BYTES : c == TEXT_INDENT ? INDENT_CODE_BYTES : 1;
        }
    }
};
static constexpr CodeLengthTable CODE_LENGTHS;

// Decodes the `len` bytes of text at `text`, at most MAX_TEXT_LEN, which the
// buffer holds whole together with IN_PLACE_SLACK bytes after it.  Nothing
// touches the stream: the caller moves it past the returned end, where the
// last code ended, or the end of the text.  The characters are copied into
// `run` as they are found, and the run is left open at the end: the read
// loop sends it before the next call that is not a character.  An attribute
// byte that changes nothing, like an escape with operands, sends nothing and
// leaves the run open.  Each code takes one branch on whether it is the
// escape, the others one more on their kind, and, where a code may or may
// not call, one on that: the branches that follow the document's codes are
// as few as its calls allow.
static const uint8_t *decode_text_in_buffer(const uint8_t *text, int32_t len, ProcData *proc, CharRun &run,
                                            int32_t &chars)
{
    static_assert(MAX_TEXT_LEN <= CharRun::MAX_ADD, "a record's text fits the run's room");
    // The room from `out` holds the rest of the text: its spans need no
    // check of their own, and only a repeat, which adds characters of its
    // own, makes room again.
    uint8_t *out = run.open(proc);
    if (copy_plain_text(out, text, len)) { // one span, and no map to make
        run.close(out + len);
        chars += len;
        return text + len;
    }
    const CodeMap codes(text, len);
    int32_t pos = 0; // where the next span of characters starts
    int32_t spans = 0;
    // The next code, worked out a code ahead, before the calls of the one
    // before it: its place, its first byte, and what its sub-code makes of
    // it were it the escape.  So the chain of loads from one code to the
    // next runs beside those calls, and the branches on a code find their
    // operands ready.  The search may end MAX_OPERAND_BYTES past the text,
    // and the byte after where it ends is looked at too: both lie in the
    // buffer's IN_PLACE_SLACK bytes after the text.
    static_assert(MAX_OPERAND_BYTES + 2 <= IN_PLACE_SLACK, "the look ahead stays in the buffer");
    int32_t at;
    uint8_t code;
    EscapeCode escape;
    const auto look_ahead = [&](int32_t from) {
        at = codes.next(from);
        code = text[at];
        escape = ESCAPE_CODES.code[text[at + 1]];
    };
    look_ahead(0);
    while (at < len) {
        const int32_t span = at - pos;
        copy_span(out, text + pos, span);
        out += span;
        spans += span;
        const uint8_t *operand = text + at + 1;
        // The escape, most codes of attribute-dense text, is told from the
        // byte itself.
        if (code == CODE_ESCAPE) {
            pos = at + escape.length;
            const uint8_t had = proc->AttrBits;
            const AttrStep st = ATTR_STEPS.step[escape.attrClass][had & (ATTR_KNOWN_BITS - 1)];
            const uint8_t after = bits_after(st, had);
            look_ahead(pos);
            if (st.calls == 0 && after == had)
                continue;
            out = run.send_at(proc, out);
            proc->AttrBits = after;
            send_attribute_calls(proc, st.calls, st.on);
            continue;
        }
        const uint8_t here = code;
        pos = at + CODE_LENGTHS.length[here];
        look_ahead(pos);
        switch (TEXT_CODES.code[here]) {
        case TEXT_CHAR: // not reached: the map holds no character
        case TEXT_NOTHING:
            break;
        case TEXT_TAB:
            out = run.send_at(proc, out);
            so_special_char(proc, SO_SPECIAL_TAB_KIND, SO_SPECIAL_TAB_CODE);
            break;
        case TEXT_REPEAT: {
            const int32_t n = operand[0];
            const uint8_t c = operand[1];
            if (c != CODE_TAB) {
                out = run.room(proc, out);
                fill_span(out, c, n);
                out = run.room(proc, out + n);
                break;
            }
            if (n > 0)
                out = run.send_at(proc, out);
            for (int32_t i = 0; i < n; ++i)
                so_special_char(proc, SO_SPECIAL_TAB_KIND, SO_SPECIAL_TAB_CODE);
            break;
        }
        case TEXT_INDENT: {
            const int32_t n = operand[0];
            out = run.send_at(proc, out);
            so_para_indents(proc, twips(proc->LeftCol + n), 0, twips(proc->LeftCol + n));
            break;
        }
        case TEXT_ESCAPE: // taken above
        default:          // TEXT_CODES holds no other value
            __builtin_unreachable();
        }
    }
    // The characters after the last code, up to the end of the text.
    if (pos < len) {
        const int32_t span = len - pos;
        copy_span(out, text + pos, span);
        out += span;
        spans += span;
        pos = len;
    }
    run.close(out);
    chars += spans;
    return text + pos;
}

// A line's count of characters as LineChars keeps it: a paragraph that
// long only needs it to stay nonzero.
static int16_t line_count(int32_t chars)
{
    return static_cast<int16_t>(chars > INT16_MAX ? INT16_MAX : chars);
}

// Whether the read loop, after the record just decoded in place, would let
// the paragraph flow on and take the next header as running text whose text
// is decoded in place too: the record has no trailing bytes and no full
// width, its line end breaks nothing, nothing has changed LineState inside
// a call, and the next record is running text with 1 or more bytes that the
// buffer holds whole, with IN_PLACE_SLACK bytes after it.  Nothing but
// characters then comes between the two records, and the in-place decoding
// goes straight on to the next one.  `*count` is the line's count after the
// line end, the record having added `chars` in all: line_end_breaks works it
// out as the read loop's would, and where the line breaks, what it writes
// the read loop writes again.
static bool flows_into_running_text(const CharStream *s, ProcData *proc, int32_t chars, uint8_t fullWidth,
                                    int16_t *count)
{
    if (fullWidth || trailing_bytes(proc) != 0)
        return false;
    *count = line_count(chars);
    uint8_t noFullWidth = 0;
    if (line_end_breaks(&noFullWidth, count, proc))
        return false;
    if (proc->LineState != LINE_HEADER || !takes_short_header(s, proc) || !is_running_text(s->Next[0]))
        return false;
    const int32_t len = s->Next[2];
    return len > 0 && s->Avail - TEXT_HEADER_BYTES >= len + IN_PLACE_SLACK;
}

// Decodes TextLen bytes of text.  A code's operand bytes are read in full
// even past the end of the text; an operand beyond the end of the data makes
// the code send nothing.  In place when the buffer holds the text and
// IN_PLACE_SLACK bytes more, the characters joining `run`, which the read
// loop sends; otherwise `run` goes out first, and the text a code at a time,
// each run of characters that the buffer holds sent from it in one loop.
// In place, it goes on into the next record's text while
// flows_into_running_text says the read loop would; `fullWidth` is the read
// loop's, of the record whose header it read.  Out of line: inlined into
// the read loop, the decoding of a record's codes shared the loop's
// registers with every other step of it, and what it kept in them, and so
// its speed, moved with any change to those steps.
__attribute__((noinline)) static void decode_text_codes(CharStream *s, ProcData *proc, int16_t *lineChars,
                                                        CharRun &run, uint8_t fullWidth)
{
    int32_t remaining = proc->TextLen;
    int32_t chars = *lineChars;

    // Nearly every record lies in the buffer whole: decode it there.
    if (remaining > 0 && remaining <= MAX_TEXT_LEN && s->Avail >= remaining + IN_PLACE_SLACK) {
        for (;;) {
            const uint8_t *end = decode_text_in_buffer(s->Next, remaining, proc, run, chars);
            s->Avail = static_cast<int16_t>(s->Avail - (end - s->Next));
            s->Next = const_cast<uint8_t *>(end);
            remaining = 0;
            int16_t count;
            if (!flows_into_running_text(s, proc, chars, fullWidth, &count))
                break;
            // The line end, which lets the paragraph flow on, and the next
            // header, as the read loop would have made them.
            chars = count;
            fullWidth = 0;
            take_running_text_header(s, proc);
            remaining = proc->TextLen;
        }
    } else if (remaining > 0) {
        run.send(proc);
    }
    while (remaining > 0) {
        // Characters are nearly all of the text: a run of them that lies in
        // the buffer goes out in one tight loop, up to the next code.
        if (s->Avail > 0) {
            const int32_t limit = s->Avail < remaining ? s->Avail : remaining;
            const int32_t run = char_run_length(s, limit);
            if (so_installed(proc, SO_CHAR))
                send_char_run(so_slot<SoCharRtn>(proc, SO_CHAR), s->Next, run, proc->User1, proc->User2);
            s->Next += run;
            s->Avail = static_cast<int16_t>(s->Avail - run);
            chars += run;
            remaining -= run;
            if (run == limit)
                continue;
        }
        const int32_t b = char_next(s);
        if (b == END_OF_DATA) { // the rest of the text lies past the end too
            char_pass_end(s, remaining - 1);
            break;
        }
        switch (TEXT_CODES.code[b]) {
        case TEXT_CHAR: // the first byte of a new buffer
            so_char(proc, b);
            ++chars;
            remaining -= 1;
            break;
        case TEXT_NOTHING:
            remaining -= 1;
            break;
        case TEXT_TAB:
            so_special_char(proc, SO_SPECIAL_TAB_KIND, SO_SPECIAL_TAB_CODE);
            remaining -= 1;
            break;
        case TEXT_REPEAT: {
            const int32_t n = char_next(s);
            const int32_t c = char_next(s);
            remaining -= 3;
            if (n == END_OF_DATA || c == END_OF_DATA)
                break;
            for (int32_t i = 0; i < n; ++i) {
                if (c == CODE_TAB)
                    so_special_char(proc, SO_SPECIAL_TAB_KIND, SO_SPECIAL_TAB_CODE);
                else
                    so_char(proc, c);
            }
            break;
        }
        case TEXT_INDENT: {
            const int32_t n = char_next(s);
            remaining -= 2;
            if (n != END_OF_DATA)
                so_para_indents(proc, twips(proc->LeftCol + n), 0, twips(proc->LeftCol + n));
            break;
        }
        case TEXT_ESCAPE: {
            const int32_t sub = char_next(s);
            if (has_operands(sub)) {
                char_next(s);
                char_next(s);
                remaining -= 4;
            } else {
                remaining -= 2;
                if (sub != END_OF_DATA)
                    apply_attribute_byte(proc, sub);
            }
            break;
        }
        }
    }
    *lineChars = line_count(chars);
}

// A short line of plain text, most of running text, joins the run here, with
// nothing else to do; any other text goes to decode_text_codes, out of line,
// with the read loop's `fullWidth` for the line.
void decode_line_text(CharStream *s, ProcData *proc, int16_t *lineChars, CharRun &run, uint8_t fullWidth)
{
#if defined(__SSE2__)
    const int32_t len = proc->TextLen;
    if (len > 0 && len <= SHORT_LINE && s->Avail >= SHORT_LINE) {
        uint8_t *out = run.open(proc);
        if (copy_short_plain_text(out, s->Next, len)) {
            run.close(out + len);
            s->Next += len;
            s->Avail = static_cast<int16_t>(s->Avail - len);
            const int32_t chars = *lineChars + len;
            *lineChars = line_count(chars);
            return;
        }
    }
#endif
    decode_text_codes(s, proc, lineChars, run, fullWidth);
}

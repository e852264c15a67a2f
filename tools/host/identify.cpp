#include "identify.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "enw/line_format.h"

namespace enwhost {

namespace {

// The walk's own read states, after the decoder's LineState and
// BlockState: what the walk does next, and the kind of the last flagged
// header, which decides how a one-byte header reads.
enum WalkLine { LINE_HEADER, LINE_TEXT, LINE_SKIP, LINE_TEXT_SPECIAL };
enum WalkBlock { BLOCK_NONE, BLOCK_TEXT, BLOCK_SKIP };

// What text a document holds: tabs, printable ASCII and the code page's
// upper half (letters, signs, box drawing), but none of the control codes
// the filter sends nothing for, DEL or 255.
// Zero bytes pad records (a line of 255 text bytes holds fewer) and the
// space before the first record.
constexpr int PADDING = 0;
constexpr bool plausible_text_byte(int b) { return b == CODE_TAB || (b >= 32 && b <= 126) || (b >= 128 && b <= 254); }
// Text in the languages the code page serves is mostly ASCII; binary and
// compressed data spread evenly over all 256 values.
constexpr bool ascii_text_byte(int b) { return b == CODE_TAB || (b >= 32 && b <= 126); }

// What each byte value is to the text count: a character that counts as
// itself (plausible text, ASCII text, or neither), or padding or a code,
// which text() takes apart.
constexpr uint8_t KIND_CHARACTER = 1, KIND_PLAUSIBLE = 2, KIND_ASCII = 4;
struct TextKinds {
    uint8_t of[256];
};
constexpr TextKinds text_kinds()
{
    TextKinds k{};
    for (int b = 0; b < 256; ++b) {
        const bool code = b == PADDING || b == CODE_REPEAT || b == CODE_INDENT || b == CODE_ESCAPE;
        k.of[b] = static_cast<uint8_t>((code ? 0 : KIND_CHARACTER) | (plausible_text_byte(b) ? KIND_PLAUSIBLE : 0) |
                                       (ascii_text_byte(b) ? KIND_ASCII : 0));
    }
    return k;
}
constexpr TextKinds TEXT_KINDS = text_kinds();

// The same for a run of characters, as counts to add up: a character adds
// one to the text and to its kinds' counts, each in a field of its own,
// padding nothing; a code stops the run.  A window's bytes are too few to
// carry one field into the next.
constexpr unsigned COUNT_TEXT_SHIFT = 0, COUNT_PLAUSIBLE_SHIFT = 21, COUNT_ASCII_SHIFT = 42;
constexpr uint64_t COUNT_FIELD = (uint64_t(1) << 21) - 1;
constexpr uint64_t COUNT_CODE = ~uint64_t(0);
struct TextCounts {
    uint64_t of[256];
};
constexpr TextCounts text_counts()
{
    TextCounts t{};
    for (int b = 0; b < 256; ++b) {
        const uint8_t kind = TEXT_KINDS.of[b];
        if (b == PADDING)
            t.of[b] = 0;
        else if (!(kind & KIND_CHARACTER))
            t.of[b] = COUNT_CODE;
        else
            t.of[b] = (uint64_t(1) << COUNT_TEXT_SHIFT) |
                      (uint64_t((kind & KIND_PLAUSIBLE) != 0) << COUNT_PLAUSIBLE_SHIFT) |
                      (uint64_t((kind & KIND_ASCII) != 0) << COUNT_ASCII_SHIFT);
    }
    return t;
}
constexpr TextCounts TEXT_COUNTS = text_counts();
constexpr uint64_t count_field(uint64_t counts, unsigned shift) { return (counts >> shift) & COUNT_FIELD; }
constexpr uint64_t LONGEST_CODE = 4; // an escape with its sub-code and two operands

// The text counts of a run of characters and padding.
struct RunCounts {
    uint64_t text = 0, plausible = 0, ascii = 0;
};

// The characters from `p` up to the first code or `end`, whichever comes
// first, counted into `counts` as TEXT_COUNTS counts them; returns where
// they stop.  Bytes up to `readable` may be read (at or past `end`).
// Sixteen at a time with SSE2 where it is there; the runs of a document
// are a few characters long between its codes, and a byte at a time ends
// each in a branch that no processor foresees.
const uint8_t *count_run(const uint8_t *p, const uint8_t *end, const uint8_t *readable, RunCounts &counts)
{
#if defined(__SSE2__)
    constexpr int LANES = 16;
    const __m128i repeat = _mm_set1_epi8(static_cast<char>(CODE_REPEAT));
    const __m128i indent = _mm_set1_epi8(static_cast<char>(CODE_INDENT));
    const __m128i escape = _mm_set1_epi8(static_cast<char>(CODE_ESCAPE));
    const __m128i tab = _mm_set1_epi8(static_cast<char>(CODE_TAB));
    const __m128i padding = _mm_setzero_si128();
    // As signed bytes: ASCII text is a tab or 32 to 126, the upper half
    // but 255 is -128 to -2.
    const __m128i beforeSpace = _mm_set1_epi8(31), del = _mm_set1_epi8(127), top = _mm_set1_epi8(-1);
    while (end - p > 0 && readable - p >= LANES) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i code =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, repeat), _mm_cmpeq_epi8(v, indent)), _mm_cmpeq_epi8(v, escape));
        const __m128i ascii = _mm_or_si128(_mm_cmpeq_epi8(v, tab),
                                           _mm_and_si128(_mm_cmpgt_epi8(v, beforeSpace), _mm_cmplt_epi8(v, del)));
        const __m128i plausible = _mm_or_si128(ascii, _mm_cmplt_epi8(v, top));
        // The bytes before the first code, or all up to `end`: `stop` is a
        // mark past the last lane that may count, so that the first set bit
        // is always there to find.
        const long room = end - p;
        const unsigned stop = room >= LANES ? LANES : static_cast<unsigned>(room);
        const unsigned codes = static_cast<unsigned>(_mm_movemask_epi8(code));
        const unsigned taken = static_cast<unsigned>(__builtin_ctz(codes | (1u << stop)));
        const uint64_t before = (uint64_t{1} << taken) - 1;
        const uint64_t padded = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, padding)));
        const uint64_t plausibleBits = static_cast<unsigned>(_mm_movemask_epi8(plausible));
        const uint64_t asciiBits = static_cast<unsigned>(_mm_movemask_epi8(ascii));
        // The three sets of lanes counted at once, each in a 16-bit field.
        uint64_t w = (before & ~padded) | (before & plausibleBits) << 16 | (before & asciiBits) << 32;
        w = w - ((w >> 1) & 0x5555555555555555u);
        w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
        w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        w = (w + (w >> 8)) & 0x00FF00FF00FF00FFu;
        counts.text += w & 0xFF;
        counts.plausible += (w >> 16) & 0xFF;
        counts.ascii += (w >> 32) & 0xFF;
        p += taken;
        if (taken < LANES)
            return p;
    }
#else
    (void)readable;
#endif
    uint64_t summed = 0; // TEXT_COUNTS' fields
    for (; p < end; ++p) {
        const uint64_t c = TEXT_COUNTS.of[*p];
        if (c == COUNT_CODE)
            break;
        summed += c;
    }
    counts.text += count_field(summed, COUNT_TEXT_SHIFT);
    counts.plausible += count_field(summed, COUNT_PLAUSIBLE_SHIFT);
    counts.ascii += count_field(summed, COUNT_ASCII_SHIFT);
    return p;
}

// Thresholds of the verdict.
constexpr double PLAUSIBLE_DOCUMENT = 0.75; // share of plausible text bytes a document has at least
constexpr double ASCII_DOCUMENT = 0.75;     // share of ASCII text bytes where the structure leaves it open
constexpr double IMPLAUSIBLE = 0.7;         // below this, with enough text, the records hold no text
constexpr uint64_t TEXT_TO_JUDGE = 2048;    // text bytes after which an implausible walk stops
constexpr uint64_t MIN_TEXT_TO_JUDGE = 32;  // fewer text bytes say nothing either way
constexpr uint64_t TEXT_LIKE_OFFSET = 0x2000; // a first-record offset of two text characters
constexpr uint64_t PLAIN_ONLY_LIMIT = 1 << 16; // bytes of plain lines with no flagged record: not a document

// The input, read forward in blocks through the caller's routine.
class Input {
public:
    // The buffer is the thread's own, kept from one input to the next: a
    // batch identifies many small files, and a fresh block of this size
    // each time would be mapped and unmapped by the allocator.
    Input(ReadAtFn readAt, void *context, uint64_t limit)
        : readAt_(readAt), context_(context), limit_(limit), buf_(thread_buffer())
    {
    }

    // The byte at pos, then pos + 1; -1 beyond the end of the data.
    int next()
    {
        if (!in_window()) {
            if (!fill())
                return -1;
        }
        return buf_[pos_++ - winAt_];
    }
    void put_back() { --pos_; }
    // The bytes from the position on that the window holds, `count` of
    // them (none when the position is outside it); read with advance().
    const uint8_t *window(uint64_t &count) const
    {
        const bool inside = in_window();
        count = inside ? winAt_ + winLen_ - pos_ : 0;
        return buf_ + (inside ? pos_ - winAt_ : 0);
    }
    void advance(uint64_t n) { pos_ += n; }
    uint64_t tell() const { return pos_; }
    void seek(uint64_t at) { pos_ = at; }
    // Moves n bytes on, as the filter skips them (n of 0 or less: none),
    // stopping at the end of the data.  False if it was reached.
    bool skip(long n)
    {
        while (n > 0) {
            if (!in_window()) {
                if (!fill())
                    return false;
            }
            uint64_t step = winAt_ + winLen_ - pos_;
            if (step > static_cast<uint64_t>(n))
                step = static_cast<uint64_t>(n);
            pos_ += step;
            n -= static_cast<long>(step);
        }
        return true;
    }
    bool at_end_of_data() const { return ended_ && pos_ >= endAt_; }
    bool ended() const { return ended_; }
    uint64_t end() const { return endAt_; }
    bool failed() const { return failed_; }
    uint64_t bytes_read() const { return read_; }
    // The look stopped at its limit, short of the end of the data.
    bool look_ended() const { return lookEnded_; }
    uint64_t limit() const { return limit_; }

private:
    // The position lies in the window: one comparison, as a position before
    // the window's start wraps to past its end.
    bool in_window() const { return pos_ - winAt_ < winLen_; }

    bool fill()
    {
        if (ended_ && pos_ >= endAt_)
            return false;
        // Reading on from the window's end keeps its last KEEP bytes, so
        // that a move back within a record is served without reading again.
        uint64_t kept = 0;
        if (pos_ == winAt_ + winLen_ && winLen_ >= KEEP) {
            std::memmove(buf_, buf_ + winLen_ - KEEP, KEEP);
            kept = KEEP;
        }
        if (pos_ >= limit_) {
            lookEnded_ = true;
            return false;
        }
        const uint64_t room = BUFFER_SIZE - kept;
        long n = readAt_(context_, pos_, buf_ + kept, limit_ - pos_ < room ? limit_ - pos_ : room);
        if (n <= 0) {
            failed_ = n < 0;
            if (!ended_ || pos_ < endAt_) {
                ended_ = true;
                endAt_ = pos_;
            }
            return false;
        }
        winAt_ = pos_ - kept;
        winLen_ = kept + static_cast<uint64_t>(n);
        read_ += static_cast<uint64_t>(n);
        return true;
    }

    ReadAtFn readAt_;
    void *context_;
    uint64_t limit_;
    bool lookEnded_ = false;
    uint64_t pos_ = 0, winAt_ = 0, winLen_ = 0;
    bool ended_ = false, failed_ = false;
    uint64_t endAt_ = 0;
    uint64_t read_ = 0;
    static constexpr uint64_t KEEP = 1 << 16; // longer than any record's moves back
    static constexpr size_t BUFFER_SIZE = 3 << 16;
    static_assert(BUFFER_SIZE <= COUNT_FIELD, "a window's counts fit their fields");
    static uint8_t *thread_buffer()
    {
        thread_local std::vector<uint8_t> buffer(BUFFER_SIZE);
        return buffer.data();
    }
    uint8_t *buf_;
};

// The walk over the line records, with the fields of the filter's record
// that decide where each record's bytes lie.
class Walk {
public:
    explicit Walk(Input &in) : in_(in) {}

    // Walks from the current position to the end-of-text record, the end
    // of the data, or an early stop.
    void run()
    {
        for (;;) {
            if (stop_())
                return;
            switch (lineState_) {
            case LINE_HEADER:
                if (!header())
                    return;
                if (lineState_ != LINE_TEXT)
                    special_line();
                break;
            case LINE_SKIP:
                in_.skip(lineLen_);
                textLen_ = 0;
                lineLen_ = 0;
                lineState_ = LINE_TEXT;
                break;
            default:
                lineState_ = LINE_HEADER;
                if (marker_line())
                    break;
                text(textLen_);
                in_.skip(static_cast<int16_t>(lineLen_ - textLen_));
                break;
            }
        }
    }

    bool endReached = false;
    uint64_t endAt = 0;
    uint64_t records = 0, flaggedRecords = 0;
    uint64_t textBytes = 0, plausibleBytes = 0, asciiBytes = 0;
    uint64_t overruns = 0;  // text lengths past their record, codes past the text
    bool stoppedImplausible = false, stoppedPlainOnly = false;
    uint64_t firstFlaggedAt = 0;

    double ascii_share() const
    {
        return textBytes == 0 ? 1.0 : static_cast<double>(asciiBytes) / static_cast<double>(textBytes);
    }
    double plausibility() const
    {
        return textBytes == 0 ? 1.0 : static_cast<double>(plausibleBytes) / static_cast<double>(textBytes);
    }

private:
    // An early stop, once the walk has seen enough to judge.
    bool stop_()
    {
        if (in_.look_ended())
            return true;
        if (textBytes >= TEXT_TO_JUDGE && plausibility() < IMPLAUSIBLE) {
            stoppedImplausible = true;
            return true;
        }
        if (flaggedRecords == 0 && in_.tell() - start_ >= PLAIN_ONLY_LIMIT) {
            stoppedPlainOnly = true;
            return true;
        }
        return false;
    }

    void read_text_lengths(int length)
    {
        lineLen_ = static_cast<int16_t>(length);
        if (flags_make_whole_body_text(flags_)) {
            textLen_ = static_cast<int16_t>(length);
        } else if (length != 0) {
            textLen_ = static_cast<int16_t>(in_.next());
            lineLen_ = static_cast<int16_t>(length - 1);
            if (textLen_ > lineLen_)
                ++overruns;
        }
    }

    void read_skip_high_byte()
    {
        if (flags_ & FLAG_RULER)
            lineLen_ = static_cast<int16_t>(lineLen_ + 256 * in_.next());
        if (lineLen_ < 0)
            ++overruns;
    }

    // One line header; false at the end of the text or of the data.
    bool header()
    {
        if (records == 0)
            start_ = in_.tell();
        textLen_ = 0;
        lineLen_ = 0;
        int b0 = in_.next();
        if (b0 < 0)
            return false; // the data ends where a record would begin
        ++records;
        int b1 = in_.next();
        if (b1 != FLAGGED_HEADER_BYTE && blockState_ != BLOCK_NONE) {
            if (b1 >= 0)
                in_.put_back();
            lineLen_ = static_cast<int16_t>(b0);
            if (blockState_ == BLOCK_SKIP)
                read_skip_high_byte();
            else
                read_text_lengths(b0);
            return true;
        }
        flags_ = static_cast<uint8_t>(b0);
        if (b1 != FLAGGED_HEADER_BYTE) {
            if (b1 >= 0)
                in_.put_back();
            if (b0 != 0) {
                textLen_ = lineLen_ = static_cast<int16_t>(b0);
                lineState_ = LINE_TEXT;
                blockState_ = BLOCK_NONE;
            }
            return true;
        }
        if (flaggedRecords++ == 0)
            firstFlaggedAt = in_.tell() - 2;
        if (flags_ & FLAG_SKIP) {
            lineState_ = LINE_SKIP;
            blockState_ = BLOCK_SKIP;
            lineLen_ = static_cast<int16_t>(in_.next());
            read_skip_high_byte();
            return true;
        }
        lineState_ = LINE_HEADER;
        blockState_ = BLOCK_TEXT;
        int length = in_.next();
        if (length != LONG_LENGTH_BYTE) {
            read_text_lengths(length);
            return true;
        }
        lineLen_ = LONG_LENGTH_BYTE;
        int after = in_.next();
        if (after == LONG_LENGTH_BYTE) {
            endReached = true;
            endAt = in_.tell();
            return false;
        }
        if (after >= 0)
            in_.put_back();
        if (flags_ & FLAG_SPECIAL_TEXT) {
            textLen_ = LONG_LENGTH_BYTE;
        } else {
            textLen_ = static_cast<int16_t>(in_.next());
            lineLen_ = LONG_LENGTH_BYTE - 1; // the text-length byte is not counted
        }
        return true;
    }

    void special_line()
    {
        if ((flags_ & FLAG_RULER) && !(flags_ & FLAG_SKIP)) {
            ruler_line();
            return;
        }
        if (flags_ == FLAG_DROP) {
            in_.skip(lineLen_);
            return;
        }
        if (flags_ == 0) {
            lineState_ = LINE_TEXT;
            return;
        }
        if ((flags_ & FLAG_PARA_END) || (flags_ & FLAG_FULL_WIDTH_TEXT))
            lineState_ = LINE_TEXT;
        if (flags_ & (FLAG_SPECIAL_TEXT | FLAG_FULL_WIDTH | FLAG_FULL_WIDTH_BREAK))
            lineState_ = LINE_TEXT_SPECIAL;
    }

    // A ruler line: its text from two bytes after the text-length byte,
    // then its trailing bytes; the apply byte ahead is read first.
    void ruler_line()
    {
        const uint64_t lengthByte = in_.tell() - 1;
        in_.skip(textLen_ + MARKER_BYTE_INDEX);
        in_.next(); // the apply byte
        in_.seek(lengthByte + 2);
        // The codes read at most two bytes past the last: where the window
        // holds them all, they are taken from it directly.
        const int codes = textLen_ - 1;
        uint64_t ahead = 0;
        const uint8_t *const bytes = in_.window(ahead);
        if (codes > 0 && ahead >= static_cast<uint64_t>(codes) + 2) {
            const uint8_t *p = bytes;
            for (int j = 0; j < codes; ++j) {
                if (*p++ == CODE_REPEAT) {
                    p += 2;
                    j += 2;
                    if (j > textLen_ - 2)
                        ++overruns;
                }
            }
            in_.advance(static_cast<uint64_t>(p - bytes));
        } else {
            for (int j = 0; j < codes; ++j) {
                int b = in_.next();
                if (b == CODE_REPEAT) {
                    in_.next();
                    in_.next();
                    j += 2;
                    if (j > textLen_ - 2)
                        ++overruns;
                }
            }
        }
        in_.skip(static_cast<int16_t>(lineLen_ - textLen_));
    }

    // A marker line is consumed whole; true if this record is one.
    bool marker_line()
    {
        const int rest = static_cast<int16_t>(lineLen_ - textLen_);
        if (rest <= MARKER_BYTE_INDEX)
            return false;
        const uint64_t at = in_.tell();
        in_.seek(at + static_cast<uint64_t>(static_cast<int64_t>(textLen_) + MARKER_BYTE_INDEX));
        if (!is_marker_line_code(in_.next())) {
            in_.seek(at);
            return false;
        }
        in_.skip(rest - MARKER_BYTE_INDEX - 1);
        return true;
    }

    // `n` bytes of text; a code's operands may reach past them.  Where
    // the window holds the longest code, the bytes are taken from it
    // directly; near its end, one code at a time through next().
    void text(long n)
    {
        while (n > 0) {
            uint64_t ahead = 0;
            const uint8_t *bytes = in_.window(ahead);
            if (ahead >= LONGEST_CODE) {
                n = text_in_window(bytes, ahead, n);
                continue;
            }
            int b = in_.next();
            if (b < 0)
                return;
            if (b == PADDING) { // neither text nor a sign against it
                --n;
                continue;
            }
            ++textBytes;
            long used = 1;
            bool plausible = plausible_text_byte(b), ascii = ascii_text_byte(b);
            if (b == CODE_REPEAT) {
                in_.next();
                int ch = in_.next();
                plausible = plausible_text_byte(ch);
                ascii = ascii_text_byte(ch);
                used = 3;
            } else if (b == CODE_INDENT) {
                in_.next();
                plausible = ascii = true;
                used = 2;
            } else if (b == CODE_ESCAPE) {
                int sub = in_.next();
                plausible = ascii = true;
                used = 2;
                if (escape_carries_operands(sub)) {
                    in_.next();
                    in_.next();
                    used = 4;
                }
            }
            if (plausible)
                ++plausibleBytes;
            if (ascii)
                ++asciiBytes;
            if (used > n)
                ++overruns;
            n -= used;
        }
    }

    // text() over bytes the window holds: while codes lie whole in them,
    // the same counts as one code at a time.  Returns the bytes of text
    // left.
    long text_in_window(const uint8_t *bytes, uint64_t count, long n)
    {
        const uint8_t *p = bytes;
        const uint8_t *const readable = bytes + count;
        const uint8_t *const last = readable - (LONGEST_CODE - 1); // a code from before it lies whole in the window
        RunCounts runs;
        uint64_t text = 0, plausible = 0, ascii = 0, overran = 0; // of the codes
        while (n > 0 && p < last) {
            // A run of characters and padding, up to the next code.
            const uint8_t *const runEnd = p + std::min(static_cast<uint64_t>(n), static_cast<uint64_t>(last - p));
            const uint8_t *const run = p;
            p = count_run(p, runEnd, readable, runs);
            n -= p - run;
            if (p == runEnd)
                continue;
            // A code: an indent or an escape reads as text, a repeat as its
            // character; its length, and what it reads as, with no branch on
            // its kind.
            const bool repeats = *p == CODE_REPEAT;
            const bool carries = (*p == CODE_ESCAPE) & ESCAPE_OPERANDS.carries[p[1]];
            const long used = 2 + long{repeats} + 2 * long{carries};
            const uint8_t repeated = TEXT_KINDS.of[p[2]];
            const uint8_t reads = repeats ? repeated : KIND_PLAUSIBLE | KIND_ASCII;
            ++text;
            plausible += (reads & KIND_PLAUSIBLE) != 0;
            ascii += (reads & KIND_ASCII) != 0;
            overran += used > n;
            p += used;
            n -= used;
        }
        in_.advance(static_cast<uint64_t>(p - bytes));
        textBytes += text + runs.text;
        plausibleBytes += plausible + runs.plausible;
        asciiBytes += ascii + runs.ascii;
        overruns += overran;
        return n;
    }

    Input &in_;
    uint64_t start_ = 0;
    uint8_t flags_ = 1; // the filter's starting value
    int lineState_ = LINE_HEADER;
    int blockState_ = BLOCK_NONE;
    int16_t lineLen_ = 0, textLen_ = 0;
};

std::string number(uint64_t n) { return std::to_string(n); }

std::string percent(double share) { return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%"; }

// The verdict.  Records that end at their end-of-text record, with the
// data ending there too, are a document unless their text is not text.
// Where the structure leaves it open (the data ends first, or goes on after
// the end of the text) the text must read as text in the code page's
// languages, mostly ASCII, which binary and compressed data do not.
void judge(Identification &id, const Walk &w, Input &in)
{
    id.records = w.records;
    id.textLength = w.textBytes;
    id.plausibleShare = w.plausibility();
    id.asciiShare = w.ascii_share();
    id.endReached = w.endReached;
    id.endAt = w.endAt;
    id.bytesRead = in.bytes_read();
    const bool enoughText = w.textBytes >= MIN_TEXT_TO_JUDGE;
    const bool readsAsText = !enoughText || id.asciiShare >= ASCII_DOCUMENT;
    // A few text bytes say little of their share of ASCII, but a few that
    // are mostly not text at all are other data's (a zip package's local
    // header reads so).
    const bool fewImplausible = !enoughText && w.textBytes > 0 && id.plausibleShare < PLAUSIBLE_DOCUMENT;
    auto verdict = [&](Verdict v, double confidence, const std::string &reason) {
        id.verdict = v;
        id.confidence = confidence;
        id.reasons.insert(id.reasons.begin(), reason);
    };
    const std::string textShare = percent(id.plausibleShare) + " of " + number(w.textBytes) +
                                  " text bytes are plausible text, " + percent(id.asciiShare) + " ASCII";
    id.decided = w.stoppedImplausible || w.stoppedPlainOnly;
    if (w.stoppedImplausible) {
        verdict(Verdict::NotDocument, 0.95, "the line records hold no text: only " + textShare);
        return;
    }
    if (w.stoppedPlainOnly) {
        verdict(Verdict::NotDocument, 0.9,
                "no flagged line record in the first " + number(PLAIN_ONLY_LIMIT) + " bytes of records");
        return;
    }
    if (w.overruns > 0)
        id.reasons.push_back(number(w.overruns) + " record(s) whose text runs past their length");
    if (w.endReached) {
        id.trailing = id.sizeKnown && id.size > w.endAt ? id.size - w.endAt : 0;
        if (id.trailing == 0 && enoughText && id.plausibleShare < PLAUSIBLE_DOCUMENT) {
            verdict(Verdict::NotDocument, 0.8, "the line records hold no text: only " + textShare);
            return;
        }
        // Bytes after the end, and text that says nothing for a document:
        // other data whose bytes happen to walk as records (a program's
        // do), not a document with something after it.
        if (id.trailing > 0 && w.textBytes == 0) {
            verdict(Verdict::NotDocument, 0.8,
                    "an end-of-text record at byte " + number(w.endAt) + " with " + number(id.trailing) +
                        " bytes after it, and no text before it");
            return;
        }
        if (id.trailing > 0 && (!readsAsText || fewImplausible)) {
            verdict(Verdict::NotDocument, 0.8,
                    "an end-of-text record at byte " + number(w.endAt) + " with " + number(id.trailing) +
                        " bytes after it, and only " + textShare);
            return;
        }
        id.reasons.push_back(textShare);
        double confidence = w.records >= 2 ? 0.99 : 0.9;
        if (w.overruns > 0)
            confidence -= 0.1;
        if (id.trailing > 0) {
            verdict(Verdict::Damaged, confidence - 0.1,
                    number(id.trailing) + " bytes after the end-of-text record at byte " + number(w.endAt));
            return;
        }
        verdict(Verdict::Document, confidence,
                number(w.records) + " line records to the end-of-text record at byte " + number(w.endAt));
        return;
    }
    if (in.look_ended()) {
        // The look ended inside the records.  Where they hold together and
        // read as text so far, the reading judges the rest; a start with
        // no flagged record, or whose text does not read as text, needs
        // the whole walk.
        id.whole = false;
        if (w.flaggedRecords == 0 || !readsAsText) {
            id.undecided = true;
            return;
        }
        id.reasons.push_back(textShare);
        verdict(Verdict::Document, w.overruns > 0 ? 0.8 : 0.9,
                number(w.records) + " line records hold together in the first " + number(in.limit()) +
                    " bytes; the reading judges the rest");
        return;
    }
    id.dataEnd = in.end();
    // Only plain lines, and no end: a text file whose first bytes happen to
    // pass the header check looks so, but its offset bytes are text too.
    if (w.flaggedRecords == 0 && (id.firstRecord >= TEXT_LIKE_OFFSET || w.textBytes == 0 || !readsAsText)) {
        verdict(Verdict::NotDocument, 0.8,
                "no flagged line record, and no end-of-text record before the data ends at byte " +
                    number(id.dataEnd));
        return;
    }
    // With no end-of-text record the text is all there is to go by: text
    // that does not read as text, or a few bytes that are mostly not text
    // at all, is other data, not a document cut short.
    if (!readsAsText || fewImplausible) {
        verdict(Verdict::NotDocument, 0.8, "no end-of-text record, and only " + textShare);
        return;
    }
    id.reasons.push_back(textShare);
    verdict(Verdict::Damaged, enoughText ? 0.8 : 0.6,
            "the data ends at byte " + number(id.dataEnd) + " before the end of the text");
}

} // namespace

const char *verdict_name(Verdict v)
{
    switch (v) {
    case Verdict::Document: return "document";
    case Verdict::Damaged: return "damaged document";
    case Verdict::NotDocument: break;
    }
    return "not a document";
}

namespace {

Identification identify_within(ReadAtFn readAt, void *context, uint64_t size, uint64_t look)
{
    Identification id;
    Input in(readAt, context, look);
    uint8_t header[DOCUMENT_HEADER_SIZE];
    size_t got = 0;
    for (; got < DOCUMENT_HEADER_SIZE; ++got) {
        int b = in.next();
        if (b < 0)
            break;
        header[got] = static_cast<uint8_t>(b);
    }
    // The size: given, or found where the data ends.
    auto note_size = [&] {
        if (size != SIZE_UNKNOWN) {
            id.size = size;
            id.sizeKnown = true;
        } else if (in.ended()) {
            id.size = in.end();
            id.sizeKnown = true;
        }
    };
    auto done = [&](double confidence, const std::string &reason) {
        id.verdict = Verdict::NotDocument;
        id.confidence = confidence;
        id.reasons.insert(id.reasons.begin(), reason);
        id.bytesRead = in.bytes_read();
        note_size();
        return id;
    };
    if (in.failed())
        return done(0, "the input cannot be read");
    if (got < DOCUMENT_HEADER_SIZE)
        return done(1, got == 0 ? "empty" : "shorter than the six-byte header (" + number(got) + " bytes)");
    if (header[CHECK_BYTE_INDEX] >= CHECK_BYTE_REFUSED) {
        id.decided = true;
        return done(1, "the header's check byte is " + number(header[CHECK_BYTE_INDEX]) + " (" + number(CHECK_BYTE_REFUSED) + " or more)");
    }
    id.firstRecord = header[FIRST_RECORD_LOW_INDEX] + 256u * header[FIRST_RECORD_LOW_INDEX + 1];
    in.seek(id.firstRecord);
    if (in.next() < 0 && !in.failed() && !in.look_ended()) {
        // The data ends somewhere before the first record: find where, by
        // reading on from the header (less than the 16-bit offset).
        in.seek(DOCUMENT_HEADER_SIZE);
        in.skip(static_cast<long>(id.firstRecord));
        note_size();
        return done(0.95, "the first line record would lie at byte " + number(id.firstRecord) +
                              ", past the end of the data (" + number(id.size) + " bytes)");
    }
    in.seek(id.firstRecord);
    Walk walk(in);
    walk.run();
    if (in.failed())
        return done(0, "the input cannot be read");
    // After the end-of-text record, finding the size may take reading on to
    // count the bytes left over.
    if (size == SIZE_UNKNOWN && walk.endReached && !in.ended()) {
        in.seek(walk.endAt);
        const long step = 1 << 16; // bytes passed over at a time
        while (in.skip(step)) {
        }
    }
    note_size();
    judge(id, walk, in);
    return id;
}

} // namespace

Identification identify(ReadAtFn readAt, void *context, uint64_t size, uint64_t look)
{
    Identification id = identify_within(readAt, context, size, look);
    if (!id.undecided)
        return id;
    const uint64_t firstBytes = id.bytesRead;
    id = identify_within(readAt, context, size, WHOLE_INPUT);
    id.bytesRead += firstBytes;
    return id;
}

namespace {

struct Memory {
    const uint8_t *data;
    size_t size;
};

long read_memory(void *context, uint64_t at, void *buffer, size_t count)
{
    const auto *m = static_cast<const Memory *>(context);
    if (at >= m->size)
        return 0;
    size_t n = m->size - static_cast<size_t>(at) < count ? m->size - static_cast<size_t>(at) : count;
    std::memcpy(buffer, m->data + at, n);
    return static_cast<long>(n);
}

long read_block(void *context, uint64_t at, void *buffer, size_t count)
{
    auto *block = static_cast<BlockHandle *>(context);
    if (at >= ADDRESSABLE_SIZE)
        return 0;
    // Positions are unsigned 32-bit values passed in the signed argument.
    if (block->seek(block, VW_SEEK_SET, static_cast<int32_t>(static_cast<uint32_t>(at))) != 0)
        return -1;
    if (count > ADDRESSABLE_SIZE - at)
        count = static_cast<size_t>(ADDRESSABLE_SIZE - at);
    uint32_t got = 0;
    if (block->read(block, buffer, static_cast<uint32_t>(count), &got) != 0)
        return -1;
    return static_cast<long>(got);
}

} // namespace

Identification identify_bytes(const void *data, size_t size)
{
    Memory m{static_cast<const uint8_t *>(data), size};
    return identify(read_memory, &m, size);
}

Identification identify_file(int fd, uint64_t size)
{
    auto readFd = [](void *context, uint64_t at, void *buffer, size_t count) -> long {
        ssize_t n = ::pread(*static_cast<int *>(context), buffer, count, static_cast<off_t>(at));
        return n < 0 ? -1 : static_cast<long>(n);
    };
    return identify(readFd, &fd, size);
}

Identification identify_block(BlockHandle *block, uint64_t size, uint64_t look)
{
    return identify(read_block, block, size, look);
}

} // namespace enwhost

// The decoder's inner routines, the named values of its read states, and
// the read machine that ties them together.
//
// The read machine
// ----------------
// VwStreamRead (read_loop.cpp) is a loop over LineState; each pass is one
// step of one line record.  Who moves LineState, from what to what:
//
//   from               routine               to
//   (open)             VwStreamOpen          LINE_HEADER
//   LINE_HEADER        check_line_type       LINE_TEXT    plain header with text
//                                            LINE_SKIP    skip header
//                                            LINE_HEADER  text, continuation, empty plain header
//                                            (AtEnd: SoBreak(2, 0); the call returns at LINE_HEADER)
//   then, unless LINE_TEXT:
//                      process_special_line  LINE_HEADER  ruler line: set_tab_stops reads the whole record
//                                            LINE_HEADER  FLAG_DROP: the body is skipped
//                                            LINE_TEXT_SPECIAL  FLAG_SPECIAL_TEXT, FLAG_FULL_WIDTH
//                                                         or FLAG_FULL_WIDTH_BREAK
//                                            LINE_TEXT    else flag byte 0, FLAG_PARA_END or
//                                                         FLAG_FULL_WIDTH_TEXT
//                                            unchanged    none of those: LINE_SKIP after a skip
//                                                         header, else LINE_HEADER, and the next
//                                                         header is read from the body's first byte
//   LINE_SKIP          skip step             LINE_TEXT    the body is discarded
//   LINE_TEXT,         text step             LINE_HEADER  set first; then check_image_line consumes
//   LINE_TEXT_SPECIAL                                     a marker line whole, or decode_line_text,
//                                                         end_of_line and the line end (line_end_breaks,
//                                                         then break_paragraph when it breaks: a
//                                                         host's 1 to SoBreak(1, 0) ends the read call)
//
// So reading the loop alone hides two things: process_special_line may
// consume a whole record (a ruler line, a dropped record), and a record
// whose flags name no text kind is not consumed at all.
//
// The loop reads most headers itself, where the buffer holds the four
// bytes: a flagged header with a length below 255 leaves the fields that
// check_line_type would.  A line of running text (flag byte 0 or
// FLAG_PARA_END alone) also gets those of process_special_line and goes
// straight to the text step, LineState never leaving LINE_HEADER; a record
// with a text-length byte (a ruler, a marker line) goes on to
// process_special_line.  The text step follows a header's step in the same
// pass whenever that leaves LINE_TEXT or LINE_TEXT_SPECIAL, and the skip
// step always: the table above is what the fields go through, not how many
// passes it takes.  And the in-place decoding of a record's text (below)
// takes the next record's steps itself while they are those of running text
// that it decodes in place too: the line end that lets the paragraph flow
// on, and the next header, written as the read loop writes them.
//
// The host's identification (tools/host/identify.cpp) walks the line
// records by these same steps without decoding them, for enwconv's
// --identify and the look before a conversion; the names it walks by are
// line_format.h's.  A change to how a record is consumed here is a change
// to that walk too, and its tests (test_identify) hold the two together on
// the builder's documents.
//
// The text step sets LINE_HEADER before its first output call, and the end
// of the text leaves it too.  So the host only ever sees LINE_HEADER:
// between read calls, inside every output routine, and in every save area
// that VwGetData copies out.
//
// BlockState, the kind of the last flagged header; check_line_type only:
//
//   (open)   VwStreamOpen   BLOCK_NONE   one-byte headers read as plain headers
//   any      text header    BLOCK_TEXT   one-byte headers continue it
//   any      skip header    BLOCK_SKIP   one-byte headers continue it
//   plain and continuation headers leave it; nothing returns it to BLOCK_NONE
//
// MarkerState, the region the last region-start marker opened;
// check_image_line only:
//
//   (open)         VwStreamOpen  MARKER_NONE
//   MARKER_REGION  code 1 or 2   MARKER_NONE    SoBreak(7, 0): the region ends
//   other          code 1 or 2   MARKER_REGION  SoBreak(6, 0), SoRegion
//   MARKER_FRAME   code 3 or 16  MARKER_NONE    SoBreak(7, 0)
//   other          code 3 or 16  MARKER_FRAME   SoBreak(6, 0), SoRegion
//   (a region start sends no end for a region of the other kind left open)
//
// Decoding in place
// -----------------
// Nearly every record lies in the buffer whole.  decode_line_text then
// reads the record's text there, through a pointer of its own, and
// set_tab_stops walks a ruler the same way; each moves the stream once, to
// where the byte-at-a-time reading would have left it.  No refill, and so
// no host read, happens in between, and the calls are those of the
// byte-at-a-time reading, which takes every record that the buffer holds
// only in part.  In place, the codes of a record's text are found first,
// for the whole text at once: a record of plain text is told by one range
// test a block, any other gets a map with a bit for each byte that is no
// character, so that each byte is looked at once and finding the next code
// is a shift and a bit count.  The next code's place, byte and sub-code are
// found before the present code's calls are made, so that the chain of
// loads from code to code runs beside the calls.  A short line of plain
// text joins the run in the read loop itself, its blocks tested with no
// branch on its length.  The characters between the codes are copied
// into a run (CharRun), repeats included, and the run stays open
// from record to record while nothing but characters comes between: the
// read loop sends it before any other call, before a ruler or a record
// that may be a marker line, before a paragraph break, at the end of the
// text, and before a record that the byte-at-a-time reading takes; never
// empty.  So the lines of a paragraph go out as one run.  While a run's
// calls are made the stream stands past its last character, and while a
// record's other calls are made, at the start of its text.  When a record
// decoded in place has no full width and no trailing bytes, its line end
// breaks nothing, and the next record is running text of 1 or more bytes
// that the buffer holds with the slack that in place needs (and the text
// has not ended, and LineState is still LINE_HEADER after the calls), the
// decoding goes straight on into that record's text: line_end_breaks counts
// the line as the read loop's would, take_running_text_header takes the
// header, and nothing but characters comes between the two.  So a
// paragraph of lines with codes returns to the read loop once, at its
// break, or where a line is none of these.
//
// Measured against the replay of a document's own calls (bench/README.md)
// and left out: listing a whole record's calls first and then making them
// (an attribute-dense document at 0.47 of the replay, against 0.6 for
// decoding and calling as the codes come); testing for the escape before
// the other codes (no gain, 9% slower in an earlier decoder; with the map
// and the table dispatch of today it is kept: 3 to 4% faster on the dense
// document, its branch waiting for one load instead of three); sending a
// run without storing its length (no gain); classifying
// and sending sixteen bytes at a time in one loop (plain 12% slower: the
// loop's exit at each block costs more than a separate scan); choosing
// between switching attributes on and off with masks (no gain); finding
// a record's codes and noting their calls as steps in a fixed array first,
// with no branch on a code's kind, and making the calls from the steps in
// a second loop (the dense document at 0.55 of the replay, against 0.70:
// the first loop's chain of loads from one code to the next, 20 cycles or
// so, no longer overlaps the calls); one jump on a code's case, the escape's
// step worked out for every code, in place of the branches on the escape,
// on whether it calls and on how many calls (0.63 against 0.70); an
// escape's step keyed by its sub-code and AttrBits in one load (a 32 KiB
// table; no gain); the map's current word held in a register between codes
// (more instructions, no gain); beside the next code found a code ahead, its
// attribute step looked up ahead too, from the AttrBits the code before
// leaves and taken when AttrBits still holds them after the calls (4% more
// instructions, no gain side by side); a record that reaches past the
// buffer's end decoded in place in two parts, what the buffer holds and,
// once a read has refilled it, the rest (the dense document at 0.70
// against 0.71, 2% more instructions), or only the rest in place (no
// gain); the text step entered from check_line_type's step without the
// read loop's dispatch (the same code: GCC threads the jump; from the
// header read in one step it saves the dispatch, and is kept).  Testing the
// routine slots for SODummy once per read call is not open to a decoder: a
// routine may install others, or VwSetData restore a save area, from inside
// a call.  What bounds the dense document is the branch on each code's
// kind, which follows the document's bytes and so cannot be predicted, and
// the next code's decoding, which lies between the unpredictable end of
// each run and the next call.
//
// Measured on the attribute-dense document against the decoder of today
// and left out too (callgrind's instructions for a MiB; `enw_bench --ab`
// both ways round, the median of the pairs):
// - the places where codes start found for a whole record at once, before
//   any code is decoded, so that the next code waits on nothing of the code
//   before it: a bit for each byte that is no character and lies in no
//   operand place of the escapes, repeats and indents, those places their
//   bits shifted by one to three (a sub-code's operands told from its bits),
//   good whenever no escape, repeat or indent lies in another's operand
//   places, and the walk from code to code where one does.  As a list of
//   places, 9% more instructions and 9 to 11% slower; as bits beside the
//   code map, the look ahead taking the lowest left, 9% more instructions
//   and 4 to 7% slower.  The masks and the shifts across words cost more a
//   record than the chain from code to code costs beside the calls;
// - only the next code's place looked up a code ahead, its byte and
//   sub-code's entry loaded again after the calls: 5% slower (the chain of
//   loads comes back between the calls);
// - the chain shortened by an escape's length worked out from its sub-code's
//   bits in place of a load: 4.5% more instructions, 3% slower; by places
//   unsigned throughout the loop: as many instructions, 1 to 2% slower;
// - the look ahead's byte and sub-code's entry packed in one register: 4%
//   more instructions, 5 to 10% slower;
// - an escape with operands told from its sub-code before AttrBits is
//   loaded: 1% more instructions, 3 to 7% slower;
// - an escape's calls and their values in one word, which one register
//   carries across each call: 4.5% more instructions, 7% slower;
// - the run's calls made by the escape's own loop, in line: 1.4% more
//   instructions, 5% slower;
// - the in-place decoding a function of its own, not inlined into the text
//   step: 3.8% more instructions, 3% slower;
// - a record in two phases: the code starts from masks of its blocks, then
//   with no branch on the bytes its characters copied, its repeats filled
//   in and each code that may call noted as a step, then the calls from the
//   steps in a loop of their own: 17% more instructions, 10 to 13% slower
//   (without routines 9 to 13% faster, but no decoding is left to run beside
//   the calls); the same starts walked with the calls in line, 7 to 8% more
//   instructions, 4 to 8% slower;
// - every run sent four calls a pass when long, as the read loop's runs
//   are, the length tested for the runs between codes too: 1.2% more
//   instructions, 5 to 7% slower as built and 1 to 2% with send_char_run
//   placed alike in both builds (its alignment alone moves the dense
//   document by 8%);
// - the next code's place read from a window of the two map words the
//   code's place spans, so that the search waits on the place and the
//   length and not on a word chosen by their sum, and with it the look
//   ahead made before the branch on the code: 6 to 12% more instructions,
//   4 to 9% slower;
// - the run's send and the escape's attribute calls made by one call out
//   of line: 8% more instructions.
// Most of these moved what the loop keeps in registers across the calls,
// and the compiler stored and loaded more of it again.  Built with -O3 the
// library was 6 to 9% slower on that document, with -falign-loops=32 3 to
// 5%.
//
// What the dense document pays once a record (about 80 bytes and 12 codes)
// around that loop, measured the same way and left out:
// - the text step calling the in-place decoding as an entry of its own, the
//   byte-at-a-time reading a second function, so that neither the stream,
//   the line's count nor the other path is live in the decoding: taking the
//   text and its length and handing back where it ended and the characters
//   it added, 2.3% more instructions and 1 to 1.5% slower (plain and ruler
//   0.4% more instructions); taking the stream and returning the
//   characters, 4.7% more; taking what decode_text_codes takes, 5% more.
//   The entry's saved registers, frame and tests (about 45 instructions a
//   record) go, but the loop is no longer in the function's cold clone,
//   where GCC had put it, and keeps fewer of its values in registers;
// - decode_text_codes with only the byte-at-a-time reading out of line: the
//   loop compiles as before, 0.15% more instructions (the call);
// - a short line's first block tested before the run is opened, and without
//   the mask of the places in the text unless the text is shorter than a
//   block: 0.4% fewer instructions on that document (ten a record), the
//   same on the others, no change in its time and the ruler document about
//   1% slower (the read loop's code placed otherwise);
// - the record's trailing bytes counted before the text's calls, so that the
//   line end of running text skips nothing and is no step: 0.3% fewer
//   instructions on the plain and ruler documents, 0.1% on the dense one,
//   and all three 0.2 to 0.5% slower.
// Below about 1% in instructions, where the read loop's code lies moves
// these documents' times by as much.
//
// Seeks inside the decoder
// ------------------------
// The decoder moves the stream with VwCharSeek to look ahead at a record's
// marker byte and back (when the buffer does not hold the byte: otherwise
// it is looked at in place), to reach a saved position, and to the first line
// record, always from the start of the file, and ignores each result with
// (void).  A failed seek needs no handling here: the stream still stands at
// the offset asked for, with an empty buffer, so the next read refills from
// the handle and tries the seek again; whatever the handle then delivers,
// or the end of the data when it delivers nothing, is read as the bytes of
// some record, as every byte sequence is.  The reading stays bounded and the
// output balanced whatever the seek did.
#ifndef ENW_DECODER_H
#define ENW_DECODER_H

#include "enwfilter.h"
#include "entry/output_calls.h"
#include "enw/line_format.h"

// LineState: what the read loop does next.  The host only ever sees
// LINE_HEADER, between read calls and inside every output routine.
enum LineState : uint8_t {
    LINE_HEADER = 1,       // read the next line header
    LINE_TEXT = 2,         // decode the current record as a text line
    LINE_SKIP = 3,         // discard the body of a skip record, then its text step
    LINE_TEXT_SPECIAL = 4, // as LINE_TEXT: a text line whose flags said so
};

// BlockState: the kind of the last flagged line header, which decides how a
// one-byte header reads.
enum BlockState : uint8_t {
    BLOCK_NONE = 0, // no flagged header since open: one-byte headers are plain
    BLOCK_TEXT = 1, // a text header: one-byte headers continue it
    BLOCK_SKIP = 3, // a skip header: one-byte headers continue it
};

// MarkerState: the region that the last region-start marker opened.
enum MarkerState : uint8_t {
    MARKER_NONE = 0,   // no region open
    MARKER_REGION = 1, // opened by marker code 1 or 2
    MARKER_FRAME = 2,  // opened by marker code 3 or 16
};

// Column and twip conversion.
inline int32_t twips(int32_t column) { return column * VW_TWIPS_PER_COLUMN; }

// The layout a document starts with, before any ruler line.
constexpr uint8_t DEFAULT_RIGHT_COLUMN = 80;
constexpr int16_t DEFAULT_CHAR_HEIGHT = 24;

// Margins are 8-bit columns; a marker past column 255 stores 255.
inline uint8_t margin_column(int32_t col)
{
    return static_cast<uint8_t>(col < 0 ? 0 : col > 255 ? 255 : col);
}

// The record's trailing bytes, those of its body after the text; 0 or less
// means none.
inline int32_t trailing_bytes(const ProcData *proc)
{
    return static_cast<int16_t>(proc->LineLen - proc->TextLen);
}

// The SoParaAlign value of the ruler in force.
inline int32_t para_align(uint8_t justify)
{
    return justify ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT;
}

// The margins of the ruler in force, and indents at the left margin.
inline void send_ruler_margins(const ProcData *proc)
{
    so_para_margins(proc, twips(proc->LeftCol), twips(proc->RightCol));
    so_para_indents(proc, twips(proc->LeftCol), 0, twips(proc->LeftCol));
}

// The characters that the text step has decoded in place and not yet sent:
// one run, which the read loop keeps open from record to record while
// nothing but characters comes between, and sends before any other call.
// It lives for one read call, on its stack; a run goes out with the routine
// and user values in force when it is sent.
class CharRun {
public:
    // The most characters one step adds: a record's text, or one repeat.
    static constexpr int32_t MAX_ADD = 255;

    // The text step writes the characters through a pointer of its own, the
    // place of the next character, so that the run's length stays out of
    // memory while a record is decoded.  open() gives that place, with room
    // for MAX_ADD characters from it (and a block to spare past them), and
    // room() makes the same room from a place already given; either sends
    // the run first when the room would not hold them.
    uint8_t *open(const ProcData *proc) { return room(proc, chars_ + n_); }
    uint8_t *room(const ProcData *proc, uint8_t *at)
    {
        if (at - chars_ > ROOM - MAX_ADD)
            return send_at(proc, at);
        return at;
    }
    // Sends the run that ends at `at`; the place of the next character
    // after, the start of the room.
    uint8_t *send_at(const ProcData *proc, uint8_t *at)
    {
        n_ = static_cast<int32_t>(at - chars_);
        send_between_codes(proc);
        return chars_;
    }
    // The run ends at `at` and stays open.
    void close(const uint8_t *at) { n_ = static_cast<int32_t>(at - chars_); }
    // The run's SoChar calls, none for an empty run; the run is empty after.
    // The read loop's, where a run may be a whole paragraph.
    void send(const ProcData *proc);

private:
    // The same for a run that a code of a record's text ends: most are a
    // word or two.
    void send_between_codes(const ProcData *proc);

    // Room for the characters of a paragraph of most documents, so that
    // it goes out in one run: each run ends in a branch that no processor
    // predicts.
    static constexpr int32_t ROOM = 4096;
    static constexpr int32_t SPARE = 16; // a block written past the last character
    int32_t n_ = 0;
    uint8_t chars_[ROOM + SPARE];
};

// A flag byte that makes a ruler line: FLAG_RULER without FLAG_SKIP.
inline bool is_ruler_line(uint8_t flags)
{
    return (flags & FLAG_RULER) && !(flags & FLAG_SKIP);
}

// A flagged header as most records have it: the flag byte,
// FLAGGED_HEADER_BYTE, a length below LONG_LENGTH_BYTE and, unless the whole
// body is text, the text-length byte.
constexpr int32_t TEXT_HEADER_BYTES = 3; // without the text-length byte
constexpr int32_t LENGTH_HEADER_BYTES = 4;

// Whether the buffer holds a flagged header with a length below
// LONG_LENGTH_BYTE at `at`, whose rules take no bytes beyond the four.
inline bool is_short_flagged_header(const uint8_t *at)
{
    return at[1] == FLAGGED_HEADER_BYTE && at[2] != LONG_LENGTH_BYTE;
}

// Whether the read loop takes the next header from the buffer in one step:
// the text has not ended and the buffer holds a short flagged header there.
inline bool takes_short_header(const CharStream *s, const ProcData *proc)
{
    return !proc->AtEnd && s->Avail >= LENGTH_HEADER_BYTES && is_short_flagged_header(s->Next);
}

// Flag byte 0 (the line flows on) or FLAG_PARA_END alone (it ends the
// paragraph): a line of running text, whose whole body is text.
inline bool is_running_text(uint8_t flags)
{
    return (flags | FLAG_PARA_END) == FLAG_PARA_END;
}

// The header step of a line of running text that takes_short_header takes:
// the fields that check_line_type and process_special_line set for it (the
// full width, which is the read loop's, is off), and the stream moved to its
// text.
inline void take_running_text_header(CharStream *s, ProcData *proc)
{
    const uint8_t flags = s->Next[0];
    const int16_t len = s->Next[2];
    s->Next += TEXT_HEADER_BYTES;
    s->Avail = static_cast<int16_t>(s->Avail - TEXT_HEADER_BYTES);
    proc->LineFlags = flags;
    proc->BlockState = BLOCK_TEXT;
    proc->LineLen = len;
    proc->TextLen = len;
    proc->NoBreak = flags == 0 && len != 0;
}

// The inner routines of the read loop, and the ProcData fields each one
// reads (r) and writes (w).  Output calls also read the routine slots and
// User1 and User2.
//
// check_line_type       r BlockState, LineFlags (continuation header)
//                       w TextLen, LineLen, LineFlags, LineState, BlockState, AtEnd
// process_special_line  r LineFlags, LineLen   w NoBreak, LineState, *fullWidth;
//                       a ruler line goes to set_tab_stops
// set_tab_stops         r TextLen, LineLen, Justify
//                       w TabCount, Tabs, LeftCol, RightCol, Justify, RulerPos
// PutTabstops           r TabCount, Tabs
// check_image_line      r LineLen, TextLen, MarkerState   w MarkerState
// decode_line_text      r TextLen, LeftCol, AttrBits   w AttrBits, *lineChars, the run;
//                       going on into the next record: r LineFlags, LineLen, NoBreak,
//                       LineState, AtEnd   w what the header step writes for running text
// check_attributes      r AttrBits
// end_of_line           r LineLen, TextLen
// set_line_ender        r LineFlags, LeftCol, RightCol, NoBreak
//                       w NoBreak (cleared only), *fullWidth, *lineChars
//   line_end_breaks     its first half: r LineFlags, LeftCol, NoBreak
//                       w NoBreak (cleared only), *lineChars
//   break_paragraph     its second half: r LeftCol, RightCol   w *fullWidth, *lineChars
//
// The read loop's own skip step: r LineLen   w TextLen, LineLen, NoBreak,
// LineState.  Its header step, for the headers it reads itself, writes
// what check_line_type writes for them (not AtEnd: none of them ends the
// text), and for running text NoBreak too.  Outside the loop: VwStreamOpen writes the starting value of
// every field but Tabs (TabCount 0 leaves its entries unused); VwStreamTell
// writes SeekPos; VwStreamSeek reads RulerPos and SeekPos and writes
// TabCount, the Column of Tabs, LeftCol and RightCol.
int32_t check_line_type(CharStream *stream, ProcData *proc);
int32_t process_special_line(CharStream *stream, int16_t *lineChars, uint8_t *fullWidth, ProcData *proc);
int32_t check_image_line(CharStream *stream, ProcData *proc);
void decode_line_text(CharStream *stream, ProcData *proc, int16_t *lineChars, CharRun &run, uint8_t fullWidth);
int32_t check_attributes(ProcData *proc);
int32_t set_tab_stops(CharStream *stream, int16_t *lineChars, ProcData *proc);
int32_t PutTabstops(ProcData *proc);
int32_t end_of_line(CharStream *stream, ProcData *proc);
int32_t set_line_ender(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc);
// set_line_ender in two: line_end_breaks settles the line's count and
// NoBreak and says whether the paragraph breaks here (no call);
// break_paragraph then makes the break's calls and returns 0 when the read
// call is to stop.  The read loop sends the open run between the two.
bool line_end_breaks(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc);
int32_t break_paragraph(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc);

#endif

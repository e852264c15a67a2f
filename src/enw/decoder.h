// The decoder's inner routines and the named values of its read states.
#ifndef ENW_DECODER_H
#define ENW_DECODER_H

#include "enwfilter.h"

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

// Bits of the line header's flag byte (LineFlags).
enum LineFlag : uint8_t {
    FLAG_SKIP = 1,       // skip header; rules out a ruler line
    FLAG_TEXT2 = 2,      // whole body is text; text line of its own kind
    FLAG_PARA_END = 4,   // whole body is text; the line ends the paragraph
    FLAG_RULER = 8,      // ruler line (without FLAG_SKIP); high length byte in skip records
    FLAG_WIDE16 = 16,    // full-width line
    FLAG_WIDE32 = 32,    // whole body is text; full-width line
    FLAG_WIDE64 = 64,    // full-width line; with FLAG_TEXT2 ends the paragraph
    FLAG_DROP = 16 | 64, // this exact value: the record is dropped
};

// Byte codes shared by text and ruler text.
constexpr int32_t CODE_TAB = 9;
constexpr int32_t CODE_REPEAT = 244; // count, character
constexpr int32_t CODE_INDENT = 245; // count
constexpr int32_t CODE_ESCAPE = 248; // sub-code [, two operands]

// Column and twip conversion.
inline int32_t twips(int32_t column) { return column * VW_TWIPS_PER_COLUMN; }

// Full-width right margins, in columns.
constexpr int32_t NARROW_FULL_WIDTH = 80;
constexpr int32_t WIDE_FULL_WIDTH = 160;

// Margins are 8-bit columns; a marker past column 255 stores 255.
inline uint8_t margin_column(int32_t col)
{
    return static_cast<uint8_t>(col < 0 ? 0 : col > 255 ? 255 : col);
}

int32_t check_line_type(CharStream *stream, ProcData *proc);
int32_t process_special_line(CharStream *stream, int16_t *lineChars, uint8_t *fullWidth, ProcData *proc);
int32_t check_image_line(CharStream *stream, ProcData *proc);
void decode_line_text(CharStream *stream, ProcData *proc, int16_t *lineChars);
int32_t check_attributes(ProcData *proc);
int32_t set_tab_stops(CharStream *stream, int16_t *lineChars, ProcData *proc);
int32_t PutTabstops(ProcData *proc);
int32_t end_of_line(CharStream *stream, ProcData *proc);
int32_t set_line_ender(uint8_t *fullWidth, int16_t *lineChars, ProcData *proc);

#endif

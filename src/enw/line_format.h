// The format's wire facts: the document header, the line header's bytes and
// flag bits, the byte codes of the text, the marker byte, the full-width
// columns and what a document's positions address.  Plain constants, shared
// by the decoder and by whatever else reads the records (identification in
// the host), so that each fact has one name and one place to change.
#ifndef ENW_LINE_FORMAT_H
#define ENW_LINE_FORMAT_H

#include <cstdint>

// The document header: three bytes not examined, the offset of the first
// line record (low byte first) and a check byte that refuses the document
// at CHECK_BYTE_REFUSED or more.
constexpr int32_t DOCUMENT_HEADER_SIZE = 6;
constexpr int32_t FIRST_RECORD_LOW_INDEX = 3;  // then the high byte
constexpr int32_t CHECK_BYTE_INDEX = 5;
constexpr int32_t CHECK_BYTE_REFUSED = 64;

// A line header's second byte of FLAGGED_HEADER_BYTE makes a flagged header
// with a flag byte of its own.  A text header's length byte of
// LONG_LENGTH_BYTE has a rule of its own; two of them in a row end the text.
constexpr int32_t FLAGGED_HEADER_BYTE = 255;
constexpr int32_t LONG_LENGTH_BYTE = 255;

// Bits of the line header's flag byte (LineFlags).
enum LineFlag : uint8_t {
    FLAG_SKIP = 1,              // skip header; rules out a ruler line
    FLAG_SPECIAL_TEXT = 2,      // whole body is text; a LINE_TEXT_SPECIAL line
    FLAG_PARA_END = 4,          // whole body is text; the line ends the paragraph
    FLAG_RULER = 8,             // ruler line (without FLAG_SKIP); high length byte in skip records
    FLAG_FULL_WIDTH = 16,       // full-width LINE_TEXT_SPECIAL line
    FLAG_FULL_WIDTH_TEXT = 32,  // whole body is text; full-width line
    FLAG_FULL_WIDTH_BREAK = 64, // full-width LINE_TEXT_SPECIAL line; with FLAG_SPECIAL_TEXT ends the paragraph
    FLAG_DROP = FLAG_FULL_WIDTH | FLAG_FULL_WIDTH_BREAK, // this exact value: the record is dropped
};

// The flag bytes whose records are text from the body's first byte: no
// text-length byte.
constexpr bool flags_make_whole_body_text(uint8_t flags)
{
    return flags == 0 || (flags & (FLAG_SPECIAL_TEXT | FLAG_PARA_END | FLAG_FULL_WIDTH_TEXT)) != 0;
}

// Byte codes shared by text and ruler text.
constexpr int32_t CODE_TAB = 9;
constexpr int32_t CODE_REPEAT = 244; // count, character
constexpr int32_t CODE_INDENT = 245; // count
constexpr int32_t CODE_ESCAPE = 248; // sub-code [, two operands]
// The bytes of a repeat code and of an indent code, the code with its
// operands.
constexpr int32_t REPEAT_CODE_BYTES = 3;
constexpr int32_t INDENT_CODE_BYTES = 2;

// Escape sub-codes that carry two operand bytes and switch nothing.
constexpr bool escape_carries_operands(int32_t sub)
{
    return sub == 241 || sub == 244 || sub == 245 || sub == 248 || sub == 249 || sub == 252 || sub == 253;
}
// The same as a table, for a lookup with no branch on the sub-code.
struct EscapeOperandTable {
    bool carries[256];
    constexpr EscapeOperandTable() : carries()
    {
        for (int32_t sub = 0; sub < 256; ++sub)
            carries[sub] = escape_carries_operands(sub);
    }
};
inline constexpr EscapeOperandTable ESCAPE_OPERANDS;

// Full-width right margins, in columns.
constexpr int32_t NARROW_FULL_WIDTH = 80;
constexpr int32_t WIDE_FULL_WIDTH = 160;

// The marker byte of a record (the apply byte of a ruler line) is its
// eleventh trailing byte: MARKER_BYTE_INDEX trailing bytes come before it.
constexpr int32_t MARKER_BYTE_INDEX = 10;

// The marker byte values that make a record a marker line: 0 to 13, 16 to
// 18 and 24.
constexpr int32_t LAST_MARKER_CODE = 24;
constexpr bool is_marker_line_code(int32_t code)
{
    return (code >= 0 && code <= 13) || (code >= 16 && code <= 18) || code == LAST_MARKER_CODE;
}

// A document's positions are unsigned 32-bit offsets, so they address its
// first 4 GiB; a saved ruler position is signed, so a ruler is restored
// from the first 2 GiB only.
constexpr uint64_t ADDRESSABLE_SIZE = uint64_t(1) << 32;
constexpr uint64_t RULER_RESTORABLE_SIZE = uint64_t(1) << 31;

#endif

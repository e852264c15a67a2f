// Writes "Enable Word Processor 3.x" documents byte by byte: the six-byte
// header and line records of every form.  Used by the tests, the sample
// documents, the fuzz seeds and the benchmarks.
#ifndef ENW_TESTS_DOC_BUILDER_H
#define ENW_TESTS_DOC_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace enwtest {

using Bytes = std::vector<uint8_t>;

// Text byte helpers: plain characters and the codes of text and ruler text.
Bytes text(const std::string &s);              // the characters as they are
Bytes repeat(int count, int ch);               // 244, count, ch
Bytes indent(int count);                       // 245, count
Bytes attr(int attributeByte);                 // 248, attribute byte
Bytes escape4(int sub, int op1 = 0, int op2 = 0); // 248, sub, op1, op2
Bytes operator+(Bytes a, const Bytes &b);

// Writes a document to the file `path`; false, with the system's message on
// standard error, when it cannot.
bool write_file(const std::string &path, const Bytes &bytes);

// Attribute bytes of the 248 escape: each switches on the attribute with
// that SoCharAttr id; ATTR_OFF switches the four below off.
constexpr int ATTR_ID2 = 4;    // SoCharAttr id 2
constexpr int ATTR_ID3 = 8;    // SoCharAttr id 3
constexpr int ATTR_ID4 = 64;   // SoCharAttr id 4
constexpr int ATTR_ID11 = 128; // SoCharAttr id 11
constexpr int ATTR_ID10 = 208; // toggles SoCharAttr id 10
constexpr int ATTR_OFF = 0;

// Common flag bytes of text headers.
constexpr uint8_t FLAGS_SOFT = 0;         // whole body text; the line flows on
constexpr uint8_t FLAGS_PARA_END = 4;     // whole body text; the line ends the paragraph
constexpr uint8_t FLAGS_FULL_WIDTH = 32;  // whole body text; full-width line, flows on
constexpr uint8_t FLAGS_FULL_END = 36;    // full-width line that ends the paragraph
constexpr uint8_t FLAGS_MARKER = 16;      // text-length byte; reaches the text step
constexpr uint8_t FLAGS_RULER = 8;        // ruler line
constexpr uint8_t FLAGS_DROP = 80;        // record dropped

class DocBuilder {
public:
    // The header: three bytes not examined, the offset of the first line
    // record (padding up to it is written as zero bytes), and the check byte.
    explicit DocBuilder(uint16_t firstRecord = 6, uint8_t check = 0);

    const Bytes &bytes() const { return out_; }
    size_t size() const { return out_.size(); }

    // Bytes exactly as given.
    DocBuilder &raw(const Bytes &b);
    DocBuilder &raw(std::initializer_list<int> b);

    // Plain header (only before the first flagged header): length, then the
    // text.  An empty text is an empty line.
    DocBuilder &plain(const Bytes &body);

    // Text header without a text-length byte: flags, 255, L, body.  The flags
    // must make the whole body text (0, or any of bits 2, 4, 32) unless the
    // body is empty.  Bodies up to 254 bytes.
    DocBuilder &line(uint8_t flags, const Bytes &body);

    // Text header with a text-length byte: flags, 255, L, T, text, trailing.
    // The flags must have none of bits 2, 4, 32 and must not be 0.
    DocBuilder &line_with_trailing(uint8_t flags, const Bytes &text, const Bytes &trailing);

    // The length-255 forms.  With bit 2 in the flags: flags, 255, 255, then
    // 255 text bytes.  Without: flags, 255, 255, T, then 254 body bytes of
    // which the first T are text (the body is padded with zero bytes).
    DocBuilder &line255(uint8_t flags, const Bytes &body);

    // Continuation header, after a text header: L [, T], body, trailing.
    // The carried flags decide whether T is written; pass them again.
    DocBuilder &continuation(uint8_t carriedFlags, const Bytes &text, const Bytes &trailing = {});

    // Skip header: flags | 1, 255, low [, high when flags has bit 8], body.
    DocBuilder &skip(uint8_t flags, const Bytes &body);
    // Continuation after a skip header: low [, high], body.
    DocBuilder &skip_continuation(uint8_t carriedFlags, const Bytes &body);

    // Ruler line: flags, 255, L, T, one byte not interpreted, the ruler text,
    // ten trailing bytes, the apply byte (0 applies), and `extra` more bytes.
    DocBuilder &ruler(const Bytes &ruler_text, bool apply = true, uint8_t flags = FLAGS_RULER,
                      const Bytes &extra = {});
    // The offset at which the next ruler's RulerPos would point: its T byte.
    size_t next_ruler_pos() const { return out_.size() + 3; }

    // Marker line: flags, 255, L, T, text, ten trailing bytes, the marker
    // code, and `extra` more bytes.
    DocBuilder &marker(int code, const Bytes &text = {}, uint8_t flags = FLAGS_MARKER,
                       const Bytes &extra = {});

    // End-of-text header: flags, 255, 255, 255.
    DocBuilder &end_of_text(uint8_t flags = 0);

    // A paragraph of soft lines of flags 0, the last one ending it (flags 4).
    DocBuilder &paragraph(const std::vector<Bytes> &lines);

private:
    Bytes out_;
};

// A ruler text of `width` columns with "L" at `left`, "R" (or "J") at
// `right` and "T" stops at `tabs`; other columns are "-".
Bytes ruler_text(int left, int right, const std::vector<int> &tabs = {}, bool justify = false);

} // namespace enwtest

#endif

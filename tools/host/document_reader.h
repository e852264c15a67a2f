// The event layer: reads one document through the filter's entry table and
// turns its output calls into the events of document_events.h.  It holds,
// once for every format: the output routines installed with the exact type
// of each id, the region stack, the paragraph layout in force, the code
// page conversion, the paging of --paragraphs by saved positions, and the
// "no progress, stop" guard that keeps any document from holding the host.
//
// The trace, which must show the calls as they are, takes them raw through
// RawListener from the same reading.
#ifndef ENWHOST_DOCUMENT_READER_H
#define ENWHOST_DOCUMENT_READER_H

#include <cstdint>

#include "charset.h"
#include "document_events.h"
#include "enwfilter.h"

namespace enwconv {

struct ParagraphRange {
    long first = 1; // counted from 1
    long last = 0;  // 0: to the end
};

enum class Result {
    Ok,
    Refused, // the header is not that of an Enable Word Processor 3.x document
    NoMemory // the filter could not allocate its records
};

// What a reading found, beside the events.  A failed read of the host's
// handle is the end of the data to the filter: the caller asks its handle.
struct ReadSummary {
    Result result = Result::Ok;
    long paragraphs = 0;        // paragraph breaks seen, in the whole document
    bool rangePastEnd = false;  // --paragraphs started past the last paragraph
    // Where the filter's stream stood once the text ended (SoBreak(2, 0)),
    // read with VwStreamTell: just after the end-of-text record, or past
    // the end of the data when the data ended first (each read past it
    // moves the position on).  So, with the input's size: below it, bytes
    // follow the end of the text; above it, the data ends before the text
    // does.  Valid when textEnded.
    bool textEnded = false;
    uint32_t endPosition = 0;
};

// One routine per output call, with the call's own arguments.
class RawListener {
public:
    virtual ~RawListener() = default;
    virtual void begin_document(const DocumentInfo &info) { (void)info; }
    virtual void end_document() {}
    virtual void so_char(int32_t ch) = 0;
    virtual void so_special_char(int32_t kind, int32_t code) = 0;
    virtual void so_char_attr(int32_t id, int32_t on) = 0;
    virtual void so_char_height(int32_t height) = 0;
    virtual void so_para_align(int32_t align) = 0;
    virtual void so_para_indents(int32_t left, int32_t right, int32_t first) = 0;
    virtual void so_tabs_begin() = 0;
    virtual void so_tab_stop(const TabRecord &tab) = 0;
    virtual void so_tabs_end() = 0;
    virtual void so_para_margins(int32_t left, int32_t right) = 0;
    virtual void so_region(int32_t kind, int32_t value) = 0;
    virtual void so_break(int32_t type) = 0;
    virtual void so_section(int32_t section) = 0;
};

// Reads the document behind `block` (the host's handle, left open) and
// sends its events, begin_document to end_document, to `listener`; all of
// it, or only the paragraphs of `range`.
ReadSummary read_document(const VwRtns &rtns, BlockHandle *block, const Charset &charset,
                          const DocumentInfo &info, DocumentListener &listener, const ParagraphRange *range);

// The same reading with the output calls sent raw.
ReadSummary trace_document(const VwRtns &rtns, BlockHandle *block, const DocumentInfo &info,
                           RawListener &listener, const ParagraphRange *range);

} // namespace enwconv

#endif

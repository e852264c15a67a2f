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
#include <memory>
#include <vector>

#include "charset.h"
#include "document_events.h"
#include "enwfilter.h"

namespace enwhost {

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
    // The whole document's paragraphs, as the events number them: one for
    // each begin_paragraph of a reading of it all.  A paragraph ends at each
    // paragraph break, and at the start or end of a region and at the end
    // of the text when it holds something.  Ranges count the same way.
    long paragraphs = 0;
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

// A place in a document that a viewer pages from: the save area taken at a
// paragraph break (VwStreamTell, then VwGetData), with what the host keeps
// beside it, the coming line end's NoBreak and the regions open there, and
// the paragraph breaks before it.
struct PagePosition {
    SaveData save{};
    uint8_t noBreak = 0;
    std::vector<int32_t> regions; // open there, innermost last, as SoRegion gave their kinds
    long paragraph = 0;           // paragraphs before it, as the events number them
};

// One page: from `from` (null: the start of the text) its next
// `paragraphs` paragraphs, as the events number them (0: to the end).
struct PageRequest {
    const PagePosition *from = nullptr;
    long paragraphs = 0;
};

struct PageSummary {
    Result result = Result::Ok;
    bool ended = false; // the text (or the data) ended on this page
};

// Reads the document behind `block` (the host's handle, left open) and
// sends its events, begin_document to end_document, to `listener`; all of
// it, or only the paragraphs of `range`.
ReadSummary read_document(const VwRtns &rtns, BlockHandle *block, const Charset &charset,
                          const DocumentInfo &info, DocumentListener &listener, const ParagraphRange *range);

// Reads one page of the document behind `block`: the filter opens the
// document, returns to the saved position (VwSetData, then VwStreamSeek)
// and reads on only as far as the page goes, so no page costs more than its
// own paragraphs, wherever it lies.  The events are those that a reading of
// the paragraphs with --paragraphs gives: the regions open at `from` begin
// the page, and those open at its end are closed.
PageSummary read_page(const VwRtns &rtns, BlockHandle *block, const Charset &charset, const DocumentInfo &info,
                      DocumentListener &listener, const PageRequest &request);

// Walks a document once from its start, delivering nothing (the filter is
// asked only for the breaks and the regions), and saves the position after
// every so many paragraph breaks, or bytes: where a viewer's pages start.
// The reading stays open between calls, so each position is one that a
// straight reading passes, and a page read from it is the paragraphs
// --paragraphs gives.  `block` must be the scanner's own: a reading of a
// page moves the handle it reads.
class DocumentScanner {
public:
    DocumentScanner(const VwRtns &rtns, BlockHandle *block);
    ~DocumentScanner();
    DocumentScanner(const DocumentScanner &) = delete;
    DocumentScanner &operator=(const DocumentScanner &) = delete;

    // Ok, or why the document cannot be walked.
    Result result() const;
    // Reads on `paragraphs` paragraph breaks (at least 1), or to the first
    // break at least `bytes` bytes of the file further on when that comes
    // first, and saves the position there in `next`; false once the text
    // has ended (or a read call made no progress) before either.
    bool advance(long paragraphs, uint32_t bytes, PagePosition &next);

private:
    struct Walk;
    std::unique_ptr<Walk> walk_;
};

// The same reading with the output calls sent raw.
ReadSummary trace_document(const VwRtns &rtns, BlockHandle *block, const DocumentInfo &info,
                           RawListener &listener, const ParagraphRange *range);

} // namespace enwhost

#endif

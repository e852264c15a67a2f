// The host side of one document: the output routines, installed through the
// entry table with the exact type of each id, and the order of entry point
// calls for a straight conversion and for a jump to a range of paragraphs.
#ifndef ENWCONV_HOST_H
#define ENWCONV_HOST_H

#include <string>

#include "enwfilter.h"
#include "file_block.h"
#include "sink.h"

namespace enwconv {

struct ParagraphRange {
    long first = 1; // counted from 1
    long last = 0;  // 0: to the end
};

enum class Result {
    Ok,
    Refused,  // the header is not that of an Enable Word Processor 3.x document
    NoMemory, // the filter could not allocate its records
    ReadError // the file failed while being read: FileBlock::error
};

// Converts the document read through `block` into `sink`, all of it, or only
// `range` when `range` is given.
Result convert_document(const VwRtns &rtns, FileBlock &block, Sink &sink, const ParagraphRange *range);

} // namespace enwconv

#endif

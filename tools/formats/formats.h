// The output formats: each a generator of the events of document_events.h
// writing into a Writer, but the trace, which takes the raw output calls.
// The program and the Python module find a format here by its --to name.
#ifndef ENWCONV_FORMATS_H
#define ENWCONV_FORMATS_H

#include <memory>
#include <string_view>

#include "charset.h"
#include "document_events.h"
#include "document_reader.h"
#include "writer.h"

namespace enwconv {

struct FormatInfo {
    const char *name;        // the --to name: "text", "html", ...
    const char *extension;   // of an output file: "txt", "html", ...
    bool severalDocuments;   // one output may hold several documents
    bool raw;                // the trace: takes RawListener calls, not events
    bool binary;             // its output is bytes (a zip package), not text
    const char *summary;     // one line for --help
};

// Every format, in the order --help lists them; null-terminated by name.
const FormatInfo *all_formats();
// The format called `name`, or null.
const FormatInfo *find_format(std::string_view name);

// Choices of a format's own, beside the code page.
struct FormatOptions {
    bool jsonLines = false; // json: one event per line in place of one JSON document
};

// A generator of `format` (not raw) writing to `out`, with `charset` the
// code page the text comes in (its raw() decides what the output declares).
std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset,
                                                 const FormatOptions &options);
// The trace.
std::unique_ptr<RawListener> make_trace(Writer &out);

} // namespace enwconv

#endif

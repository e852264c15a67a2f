// The three output formats of enwconv.
#ifndef ENWCONV_SINKS_H
#define ENWCONV_SINKS_H

#include <memory>

#include "charset.h"
#include "writer.h"
#include "sink.h"

namespace enwconv {

// --to text: one line per paragraph, tabs as tab characters, the codes in
// UTF-8 through the charset (or raw).
std::unique_ptr<Sink> make_text_sink(Writer &out, Charset &charset);

// --to html: one HTML5 page for all the documents of the run.
std::unique_ptr<Sink> make_html_sink(Writer &out, Charset &charset);

// --to trace: one line per output call with its arguments.
std::unique_ptr<Sink> make_trace_sink(Writer &out);

} // namespace enwconv

#endif

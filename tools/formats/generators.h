// The makers of each format's generator, for the registry (formats.cpp).
#ifndef ENWCONV_GENERATORS_H
#define ENWCONV_GENERATORS_H

#include <memory>

#include "charset.h"
#include "document_events.h"
#include "document_reader.h"
#include "writer.h"

namespace enwconv {

std::unique_ptr<DocumentListener> make_text(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_html(Writer &out, const Charset &charset);
std::unique_ptr<RawListener> make_trace(Writer &out);
// Markdown (md.cpp states its rules) and the events as JSON, one document
// per output or, with `lines`, one event per line.
std::unique_ptr<DocumentListener> make_md(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_json(Writer &out, const Charset &charset, bool lines);

// The editable formats, each holding one document:
//   odt   OpenDocument Text, a zip package streamed as it is made
//   fodt  flat OpenDocument, one XML file (the body spooled to a temporary
//         file while the styles it needs are collected)
//   docx  Office Open XML, a zip package streamed as it is made
//   rtf   RTF 1.x, 7-bit, other characters as \u escapes
std::unique_ptr<DocumentListener> make_odt(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_fodt(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_docx(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_rtf(Writer &out, const Charset &charset);

} // namespace enwconv

#endif

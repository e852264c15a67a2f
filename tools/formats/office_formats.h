// The editable formats: generators of the document events that write
// word-processor files.
//   odt   OpenDocument Text, a zip package streamed as it is made
//   fodt  flat OpenDocument, one XML file (the body spooled to a temporary
//         file while the styles it needs are collected)
//   docx  Office Open XML, a zip package streamed as it is made
//   rtf   RTF 1.x, 7-bit, other characters as \u escapes
// odt, docx and rtf hold one document each; fodt too.
#ifndef ENWCONV_OFFICE_FORMATS_H
#define ENWCONV_OFFICE_FORMATS_H

#include <memory>

#include "charset.h"
#include "document_events.h"
#include "writer.h"

namespace enwconv {

std::unique_ptr<DocumentListener> make_odt_generator(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_fodt_generator(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_docx_generator(Writer &out, const Charset &charset);
std::unique_ptr<DocumentListener> make_rtf_generator(Writer &out, const Charset &charset);

} // namespace enwconv

#endif

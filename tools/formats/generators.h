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

} // namespace enwconv

#endif

// The output formats: each a generator of the events of document_events.h
// writing into a Writer, but the trace, which takes the raw output calls.
// The program and the Python module find a format here by its name.
//
// A format is one file holding its generator and one row in the registry
// (formats.cpp) naming its maker.  A generator that cannot complete its
// output records why on its Writer (Writer::fail); none writes to standard
// error.  Several documents in one output are framed from OutputInfo and
// each document's index, so that any document can be written by a
// generator of its own and the pieces put together in order.
#ifndef ENWFORMATS_FORMATS_H
#define ENWFORMATS_FORMATS_H

#include <memory>
#include <string_view>

#include "charset.h"
#include "document_events.h"
#include "document_reader.h"
#include "writer.h"

namespace enwhost {

// The paper the editable formats (docx, odt, fodt, rtf) describe.
enum class PageSize { Letter, A4 };

// Choices of the formats' own, beside the code page; each format takes the
// ones that concern it.
struct FormatOptions {
    bool jsonLines = false;          // json: one event per line in place of one JSON document
    PageSize page = PageSize::Letter; // docx, odt, fodt, rtf
    // How many threads a generator may start beside the one that writes the
    // output: odt and docx deflate on up to this many (as many as serve),
    // fodt writes its body's XML on one.  None (0): all on the writing
    // thread, as a caller that runs one conversion per core wants.
    unsigned helperThreads = ANY_HELPER_THREADS;
    static constexpr unsigned ANY_HELPER_THREADS = ~0u;
};

using GeneratorMaker = std::unique_ptr<DocumentListener> (*)(Writer &out, const Charset &charset,
                                                             const FormatOptions &options);

struct FormatInfo {
    const char *name;        // "text", "html", ...
    const char *extension;   // of an output file: "txt", "html", ...
    bool severalDocuments;   // one output may hold several documents
    bool raw;                // the trace: takes RawListener calls, not events
    bool binary;             // its output is bytes (a zip package), not text
    const char *summary;     // one line for a list of the formats
    GeneratorMaker maker;    // null for the trace, and for a zip package where the build has none
};

// Every format, in the order a list shows them; null-terminated by name.
const FormatInfo *all_formats();
// The format called `name`, or null.
const FormatInfo *find_format(std::string_view name);

// A generator of `format` (not raw) writing to `out`, with `charset` the
// code page the text comes in (its raw() decides what the output declares).
std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset,
                                                 const FormatOptions &options = FormatOptions());
// The trace.
std::unique_ptr<RawListener> make_trace(Writer &out);

// Passes every event on to another listener.  A base for a listener that
// looks at some events on their way.
class RelayListener : public DocumentListener {
public:
    explicit RelayListener(DocumentListener &inner) : inner_(inner) {}

    void begin_output(const OutputInfo &info) override { inner_.begin_output(info); }
    void end_output() override { inner_.end_output(); }
    void begin_document(const DocumentInfo &info) override { inner_.begin_document(info); }
    void end_document() override { inner_.end_document(); }
    void begin_paragraph(const ParagraphLayout &l) override { inner_.begin_paragraph(l); }
    void end_paragraph(ParagraphEnd why) override { inner_.end_paragraph(why); }
    void text(std::string_view utf8, size_t columns, Attrs attrs) override { inner_.text(utf8, columns, attrs); }
    void tab(const TabEvent &tab, Attrs attrs) override { inner_.tab(tab, attrs); }
    void tabs(const TabEvent *tabs, size_t count, Attrs attrs) override { inner_.tabs(tabs, count, attrs); }
    void tab_row(size_t count, Attrs attrs) override { inner_.tab_row(count, attrs); }
    void mark(Attrs attrs) override { inner_.mark(attrs); }
    void begin_region(int32_t kind) override { inner_.begin_region(kind); }
    void end_region() override { inner_.end_region(); }
    void end_of_text() override { inner_.end_of_text(); }
    bool wants_layout() const override { return inner_.wants_layout(); }
    bool wants_tab_positions() const override { return inner_.wants_tab_positions(); }

protected:
    DocumentListener &inner_;
};

// For a caller that converts the documents of one output one after
// another and cannot tell beforehand which of them will be written: gives
// each document that begins the next index, whatever index it came with.
class NumberedDocuments : public RelayListener {
public:
    using RelayListener::RelayListener;
    void begin_document(const DocumentInfo &info) override
    {
        DocumentInfo numbered = info;
        numbered.index = begun_++;
        inner_.begin_document(numbered);
    }
    size_t begun() const { return begun_; }

private:
    size_t begun_ = 0;
};

} // namespace enwhost

#endif

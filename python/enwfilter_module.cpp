// _enwfilter: the native half of the enwfilter package.  It loads the filter
// as enwconv does (filter_library.h), reads a document from a path, from
// bytes or from a Python file object, and runs enwconv's own event layer and
// output formats over it, with the GIL released while the filter decodes.
// The Python half (enwfilter/__init__.py) shapes the arguments, the results
// and the errors.
#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "charset.h"
#include "document_reader.h"
#include "events.h"
#include "filter_library.h"
#include "formats.h"
#include "identify.h"
#include "module.h"
#include "output_buffer.h"
#include "source.h"
#include "writer.h"

namespace py = pybind11;
using namespace enwconv;

namespace enwpy {

namespace {

// The filter, loaded once for the process.
std::mutex filterLock;
FilterLibrary *filter = nullptr; // kept to the end of the process, as the module is

void load_filter(const std::string &path)
{
    std::lock_guard<std::mutex> hold(filterLock);
    if (filter)
        return;
    auto library = std::make_unique<FilterLibrary>();
    std::string error;
    if (!library->load(path, error))
        throw py::import_error("cannot load the filter: " + error);
    filter = library.release();
}

std::string filter_path()
{
    std::lock_guard<std::mutex> hold(filterLock);
    return filter ? filter->path() : std::string();
}

// The code pages met so far, by the name asked for.  Making one costs a
// table built through iconv, which small documents would feel on every
// conversion.  A program that asks for ever new names stops adding them.
constexpr size_t KEPT_CHARSETS = 32;
std::mutex charsetLock;
std::map<std::string, std::shared_ptr<const Charset>> *charsets = new std::map<std::string, std::shared_ptr<const Charset>>;

// The formats of the registry: (name, extension, binary, summary).
py::list formats()
{
    py::list out;
    for (const FormatInfo *f = all_formats(); f->name; ++f)
        out.append(py::make_tuple(f->name, f->extension, f->binary, f->summary));
    return out;
}

// One document in `format`, without the GIL.
Status run(const Source &source, const FormatInfo &format, const Charset &charset, const ParagraphRange *range,
           OutputBuffer &output, ReadSummary &summary)
{
    Writer out(OutputBuffer::sink, &output);
    const DocumentInfo info{source.name()};
    if (format.raw) {
        std::unique_ptr<RawListener> trace = make_trace(out);
        summary = trace_document(filter_rtns(), source.block(), info, *trace, range);
    } else {
        std::unique_ptr<DocumentListener> generator = make_generator(format, out, charset);
        generator->begin_output(OutputInfo{1});
        summary = read_document(filter_rtns(), source.block(), charset, info, *generator, range);
        generator->end_output();
    }
    if (!out.flush())
        return STATUS_NO_MEMORY;
    switch (summary.result) {
    case Result::Ok:
        return STATUS_OK;
    case Result::Refused:
        return STATUS_NOT_A_DOCUMENT;
    case Result::NoMemory:
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

// identify(kind, src)
//   -> (status, errno, verdict, confidence, reasons, size | None, text_length, damage)
py::tuple identify_source(int kind, const py::object &src)
{
    auto failed = [](int error) {
        return py::make_tuple(int(STATUS_OS_ERROR), error, py::none(), 0.0, py::tuple(), py::none(), 0, py::tuple());
    };
    Source source(kind, src);
    if (!source.block())
        return failed(source.error());
    Identification id;
    {
        py::gil_scoped_release unlocked;
        id = source.identify();
    }
    if (std::optional<py::error_already_set> raised = source.take_raised())
        throw std::move(*raised);
    if (source.read_error() != 0)
        return failed(source.read_error());
    source.put_back();
    auto strings = [](const std::vector<std::string> &v) {
        py::tuple t(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            t[i] = py::str(v[i]);
        return t;
    };
    return py::make_tuple(int(STATUS_OK), 0, verdict_name(id.verdict), id.confidence, strings(id.reasons),
                          id.sizeKnown ? py::object(py::int_(id.size)) : py::object(py::none()), id.textLength,
                          strings(damage_warnings(id)));
}

} // namespace

std::vector<std::string> damage_warnings(const Identification &id)
{
    std::vector<std::string> out;
    if (id.verdict == Verdict::Damaged && !id.endReached)
        out.push_back("damaged: the data ends at byte " + std::to_string(id.dataEnd) + " before the end of the text");
    else if (id.verdict == Verdict::Damaged && id.trailing > 0)
        out.push_back("damaged: " + std::to_string(id.trailing) + " bytes after the end of the text at byte " +
                      std::to_string(id.endAt));
    return out;
}

namespace {

// convert(kind, src, to, encoding, first, last, as_text, force)
//   -> (status, errno, output: str | bytes | None, notes: [str], damage: [str], paragraphs, range_past_end)
// As enwconv: what identification judges not a document is refused unless
// `force`; damage comes back as warnings.
py::tuple convert(int kind, const py::object &src, const std::string &to, const std::string &encoding, long first,
                  long last, bool asText, bool force)
{
    const FormatInfo *format = find_format(to);
    if (!format)
        throw py::value_error("unknown format " + to);
    auto failed = [](int status, int error) {
        return py::make_tuple(status, error, py::none(), py::list(), py::list(), 0, false);
    };
    std::shared_ptr<const Charset> charset = charset_for(encoding);
    if (!charset)
        return failed(STATUS_BAD_ENCODING, 0);
    Source source(kind, src);
    if (!source.block())
        return failed(STATUS_OS_ERROR, source.error());
    const ParagraphRange range{first, last};
    OutputBuffer output(asText, source.size_hint());
    Status status = STATUS_OK;
    Identification id;
    ReadSummary summary;
    {
        py::gil_scoped_release unlocked;
        id = source.identify();
        if (id.verdict == Verdict::NotDocument && !force)
            status = STATUS_NOT_A_DOCUMENT;
        else if (first > 0 && id.sizeKnown && id.size > MAX_PAGED_SIZE)
            status = STATUS_TOO_LONG_TO_PAGE;
        else
            status = run(source, *format, *charset, first > 0 ? &range : nullptr, output, summary);
    }
    if (std::optional<py::error_already_set> raised = source.take_raised())
        throw std::move(*raised);
    if (source.read_error() != 0)
        return failed(STATUS_OS_ERROR, source.read_error());
    if (status != STATUS_OK)
        return failed(status, 0);
    py::list notes, damage;
    if (first > 0 && id.sizeKnown && id.size > MAX_RULER_RESTORED)
        notes.append(LONG_PAGING_WARNING);
    for (const std::string &w : damage_warnings(id))
        damage.append(w);
    return py::make_tuple(int(STATUS_OK), 0, output.finish(), notes, damage, summary.paragraphs,
                          summary.rangePastEnd);
}

} // namespace

std::shared_ptr<const Charset> charset_for(const std::string &name)
{
    std::lock_guard<std::mutex> hold(charsetLock);
    auto it = charsets->find(name);
    if (it != charsets->end())
        return it->second;
    std::string error;
    std::shared_ptr<const Charset> made = Charset::open(name, error);
    if (made && charsets->size() < KEPT_CHARSETS)
        charsets->emplace(name, made);
    return made;
}

const VwRtns &filter_rtns()
{
    if (!filter)
        throw py::import_error("the filter is not loaded");
    return filter->rtns();
}

} // namespace enwpy

PYBIND11_MODULE(_enwfilter, m)
{
    using namespace enwpy;
    m.doc() = "The native half of enwfilter: loading the filter, converting documents, reading their events.";
    m.attr("LIBDIR_FROM_PACKAGE") = ENWPY_LIBDIR_FROM_PACKAGE;
    m.attr("VERSION") = ENWFILTER_VERSION_STRING;
    m.attr("SOURCE_PATH") = int(SOURCE_PATH);
    m.attr("SOURCE_MEMORY") = int(SOURCE_MEMORY);
    m.attr("SOURCE_FILE") = int(SOURCE_FILE);
    m.attr("STATUS_OK") = int(STATUS_OK);
    m.attr("STATUS_NOT_A_DOCUMENT") = int(STATUS_NOT_A_DOCUMENT);
    m.attr("STATUS_NO_MEMORY") = int(STATUS_NO_MEMORY);
    m.attr("STATUS_OS_ERROR") = int(STATUS_OS_ERROR);
    m.attr("STATUS_BAD_ENCODING") = int(STATUS_BAD_ENCODING);
    m.attr("STATUS_TOO_LONG_TO_PAGE") = int(STATUS_TOO_LONG_TO_PAGE);
    m.attr("MAX_PAGED_SIZE") = MAX_PAGED_SIZE;
    m.attr("MAX_RULER_RESTORED") = MAX_RULER_RESTORED;
    m.attr("LONG_PAGING_WARNING") = LONG_PAGING_WARNING;
    m.def("load_filter", &load_filter, py::arg("path"), "Loads the filter library at path, once for the process.");
    m.def("filter_path", &filter_path, "The path of the filter library loaded, or '' before.");
    m.def("formats", &formats, "The output formats: (name, extension, binary, summary) each.");
    m.def("convert", &convert, py::arg("kind"), py::arg("src"), py::arg("to"), py::arg("encoding"),
          py::arg("first"), py::arg("last"), py::arg("as_text"), py::arg("force"),
          "Converts one document: (status, errno, output, notes, damage, paragraphs, range_past_end).");
    m.def("identify", &identify_source, py::arg("kind"), py::arg("src"),
          "Identifies one document: (status, errno, verdict, confidence, reasons, size, text_length).");
    bind_events(m);
}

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
#include "conversion.h"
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
using namespace enwhost;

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

// A tuple of str.
py::tuple strings(const std::vector<std::string> &v)
{
    py::tuple t(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        t[i] = py::str(v[i]);
    return t;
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
    return py::make_tuple(int(STATUS_OK), 0, verdict_name(id.verdict), id.confidence, strings(id.reasons),
                          id.sizeKnown ? py::object(py::int_(id.size)) : py::object(py::none()), id.textLength,
                          strings(damage_texts(id)));
}

} // namespace

namespace {

// The formats' options as the module takes them.
FormatOptions format_options(bool jsonLines, const std::string &page)
{
    FormatOptions options;
    options.jsonLines = jsonLines;
    if (page == "a4")
        options.page = PageSize::A4;
    else if (page != "letter")
        throw py::value_error("unknown page size " + page);
    return options;
}

// convert(kind, src, to, encoding, first, last, as_text, force, name, json_lines, page)
//   -> (failure, errno, error, reasons, output | None, warnings: [(code, text)], paragraphs)
// The conversion core's, the GIL let go while it runs; a conversion on the
// main thread watches for signals, so Ctrl-C ends it at once.
py::tuple convert(int kind, const py::object &src, const std::string &to, const std::string &encoding, long first,
                  long last, bool asText, bool force, const py::object &name, bool jsonLines, const std::string &page)
{
    const FormatInfo *format = find_format(to);
    if (!format)
        throw py::value_error("unknown format " + to);
    const FormatOptions options = format_options(jsonLines, page);
    auto failed = [](int failure, int error, const std::string &message) {
        return py::make_tuple(failure, error, message, py::tuple(), py::none(), py::list(), -1);
    };
    std::shared_ptr<const Charset> charset = charset_for(encoding);
    if (!charset)
        return failed(FAILURE_BAD_ENCODING, 0, "");
    Source source(kind, src);
    if (!source.block())
        return failed(int(Failure::Open), source.error(), "");
    if (!name.is_none())
        source.rename(py::cast<std::string>(name));
    const ParagraphRange range{first, last};
    ConversionRequest request;
    request.rtns = &filter_rtns();
    request.charset = charset.get();
    request.range = first > 0 ? &range : nullptr;
    request.force = force;
    request.rangeName = "paragraphs";
    OutputBuffer output(asText, source.size_hint());
    GuardBlock guard(source.block(), nullptr, on_main_thread());
    ConversionOutcome outcome;
    std::string writeError;
    {
        py::gil_scoped_release unlocked;
        Writer out(OutputBuffer::sink, &output);
        const DocumentInfo info{source.name()};
        if (format->raw) {
            std::unique_ptr<RawListener> trace = make_trace(out);
            outcome = convert_input(request, guard.handle(), source.size(), source.read_error_field(), nullptr,
                                    trace.get(), info);
        } else {
            std::unique_ptr<DocumentListener> generator = make_generator(*format, out, *charset, options);
            generator->begin_output(OutputInfo{1});
            outcome = convert_input(request, guard.handle(), source.size(), source.read_error_field(),
                                    generator.get(), nullptr, info);
            generator->end_output();
        }
        if (!out.flush() || out.failed())
            writeError = out.error().empty() ? "out of memory" : out.error();
    }
    if (guard.raised)
        throw std::move(*guard.raised);
    if (std::optional<py::error_already_set> raised = source.take_raised())
        throw std::move(*raised);
    if (outcome.failed())
        return py::make_tuple(int(outcome.failure), outcome.errorNumber, outcome.error, strings(outcome.reasons),
                              py::none(), py::list(), -1);
    if (!writeError.empty())
        return failed(FAILURE_OUTPUT, 0, writeError);
    py::list warnings;
    for (const ConversionWarning &w : outcome.warnings)
        warnings.append(py::make_tuple(int(w.code), w.text));
    return py::make_tuple(int(Failure::None), 0, "", py::tuple(), output.finish(), warnings, outcome.paragraphs);
}

// parse_range(text) -> (first, last), last 0 to the end; None when it is no range.
py::object parse_range(const std::string &text)
{
    const std::optional<ParagraphRange> r = parse_paragraph_range(text);
    return r ? py::object(py::make_tuple(r->first, r->last)) : py::object(py::none());
}

// check_range(first, last | None) -> (first, last), or None.
py::object check_range(long first, const py::object &last)
{
    const std::optional<ParagraphRange> r =
        paragraph_range(first, last.is_none() ? std::nullopt : std::optional<long>(py::cast<long>(last)));
    return r ? py::object(py::make_tuple(r->first, r->last)) : py::object(py::none());
}

// range_limits(size | None, first, last) -> (error | None, [warning text])
py::tuple range_limits(const py::object &size, long first, long last)
{
    const ParagraphRange range{first, last};
    ConversionRequest request;
    request.range = &range;
    request.rangeName = "paragraphs";
    ConversionOutcome o;
    const bool within = check_range_limits(request, size.is_none() ? SIZE_UNKNOWN : py::cast<uint64_t>(size), o);
    py::list warnings;
    for (const ConversionWarning &w : o.warnings)
        warnings.append(w.text);
    return py::make_tuple(within ? py::object(py::none()) : py::object(py::str(o.error)), warnings);
}

} // namespace

std::vector<std::string> damage_texts(const Identification &id)
{
    std::vector<std::string> out;
    for (const ConversionWarning &w : damage_warnings(id))
        out.push_back(w.text);
    return out;
}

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
    m.attr("FAILURE_OPEN") = int(Failure::Open);
    m.attr("FAILURE_READ") = int(Failure::Read);
    m.attr("FAILURE_NOT_A_DOCUMENT") = int(Failure::NotADocument);
    m.attr("FAILURE_REFUSED") = int(Failure::Refused);
    m.attr("FAILURE_TOO_LONG_TO_PAGE") = int(Failure::TooLongToPage);
    m.attr("FAILURE_NO_MEMORY") = int(Failure::NoMemory);
    m.attr("FAILURE_BAD_ENCODING") = int(FAILURE_BAD_ENCODING);
    m.attr("FAILURE_OUTPUT") = int(FAILURE_OUTPUT);
    m.attr("WARNING_DATA_ENDS_EARLY") = int(Warning::DataEndsEarly);
    m.attr("WARNING_BYTES_AFTER_END") = int(Warning::BytesAfterEnd);
    m.def("load_filter", &load_filter, py::arg("path"), "Loads the filter library at path, once for the process.");
    m.def("filter_path", &filter_path, "The path of the filter library loaded, or '' before.");
    m.def("formats", &formats, "The output formats: (name, extension, binary, summary) each.");
    m.def("convert", &convert, py::arg("kind"), py::arg("src"), py::arg("to"), py::arg("encoding"),
          py::arg("first"), py::arg("last"), py::arg("as_text"), py::arg("force"), py::arg("name"),
          py::arg("json_lines"), py::arg("page"),
          "Converts one document: (failure, errno, error, reasons, output, warnings, paragraphs).");
    m.def("parse_range", &parse_range, py::arg("text"), "A range 'N', 'N-M' or 'N-' as (first, last), or None.");
    m.def("check_range", &check_range, py::arg("first"), py::arg("last"),
          "A range from its numbers (last None: to the end) as (first, last), or None.");
    m.def("range_limits", &range_limits, py::arg("size"), py::arg("first"), py::arg("last"),
          "The limits on a range in an input of size bytes: (error or None, warnings).");
    m.def("identify", &identify_source, py::arg("kind"), py::arg("src"),
          "Identifies one document: (status, errno, verdict, confidence, reasons, size, text_length).");
    bind_events(m);
}

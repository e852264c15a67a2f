// enwconv: converts Enable Word Processor 3.x documents to text, HTML or a
// trace of the filter's output calls.  It is also the worked example of a
// viewing host: it loads the filter at run time, reaches it only through the
// entry table, and reads each document through a BlockHandle of its own.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charset.h"
#include "document_reader.h"
#include "file_block.h"
#include "filter_library.h"
#include "formats.h"
#include "output_file.h"
#include "writer.h"

using namespace enwconv;

namespace {

const char *const PROGRAM = "enwconv";

void complain(const std::string &what, const std::string &cause)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, what.c_str(), cause.c_str());
}

std::string shown_name(const std::string &name) { return name == "-" ? "standard input" : name; }

// What the HTML title and the trace call a document: its file name alone,
// so that the output does not depend on where the file lies.
std::string base_name(const std::string &name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// "A-B", "A-" or "A", counted from 1.
bool parse_range(const std::string &text, ParagraphRange &range)
{
    auto number = [](const std::string &s, long &out) {
        if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stol(s);
        return out >= 1;
    };
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!number(text, range.first))
            return false;
        range.last = range.first;
        return true;
    }
    if (!number(text.substr(0, dash), range.first))
        return false;
    std::string rest = text.substr(dash + 1);
    if (rest.empty()) {
        range.last = 0;
        return true;
    }
    return number(rest, range.last) && range.last >= range.first;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Converts Enable Word Processor 3.x documents to text, HTML or a trace of the filter's "
                 "output calls.",
                 PROGRAM};
    std::vector<std::string> inputs;
    std::string to = "text", encoding = "CP437", paragraphs, output, filterPath;
    app.add_option("files", inputs, "Documents to convert; - reads standard input")
        ->required()
        ->type_name("FILE");
    std::vector<std::string> formatNames;
    std::string formatHelp = "Output format:";
    for (const FormatInfo *f = all_formats(); f->name; ++f) {
        formatNames.push_back(f->name);
        formatHelp += std::string("\n  ") + f->name + ": " + f->summary;
    }
    app.add_option("--to", to, formatHelp)->check(CLI::IsMember(formatNames))->type_name("FORMAT");
    app.add_option("--encoding", encoding,
                   "Code page of the documents' 8-bit codes (default CP437; any iconv name, or raw for the "
                   "bytes unchanged)")
        ->type_name("NAME");
    app.add_option("--paragraphs", paragraphs, "Convert only paragraphs A to B (A-B, A- or A; from 1)")
        ->type_name("A-B");
    app.add_option("-o,--output", output, "Write to FILE (complete or not at all) instead of standard output")
        ->type_name("FILE");
    app.add_option("--filter", filterPath, "Load the filter library from PATH")->type_name("PATH");
    app.set_version_flag("--version", std::string(PROGRAM) + " " ENWFILTER_VERSION_STRING);

    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return std::string(PROGRAM) + ": " + e.what() + "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    const FormatInfo &format = *find_format(to);
    if (!format.severalDocuments && inputs.size() > 1) {
        std::fprintf(stderr, "%s: --to %s holds one document: give one input file\n", PROGRAM, format.name);
        return 2;
    }

    ParagraphRange range;
    if (!paragraphs.empty() && !parse_range(paragraphs, range)) {
        std::fprintf(stderr, "%s: --paragraphs: \"%s\" is not a range A-B of paragraph numbers from 1\n",
                     PROGRAM, paragraphs.c_str());
        return 2;
    }
    std::string error;
    std::unique_ptr<Charset> charset = Charset::open(encoding, error);
    if (!charset) {
        std::fprintf(stderr, "%s: --encoding: %s\n", PROGRAM, error.c_str());
        return 2;
    }

    FilterLibrary filter;
    if (!filter.load(filterPath, error)) {
        complain("cannot load the filter", error);
        return 1;
    }

    OutputFile file;
    if (!output.empty() && !file.open(output, error)) {
        complain(output, error);
        return 1;
    }
    Writer out(STDOUT_FILENO);
    Writer toFile(OutputFile::write_to, &file);
    Writer &writer = output.empty() ? out : toFile;

    std::unique_ptr<DocumentListener> generator;
    std::unique_ptr<RawListener> trace;
    if (format.raw)
        trace = make_trace(writer);
    else
        generator = make_generator(format, writer, *charset);

    bool failed = false;
    if (generator)
        generator->begin_output();
    for (const std::string &name : inputs) {
        FileBlock block;
        if (!open_input(name, block, error)) {
            complain(shown_name(name), error);
            failed = true;
            continue;
        }
        const DocumentInfo info{base_name(name)};
        const ParagraphRange *wanted = paragraphs.empty() ? nullptr : &range;
        ReadSummary summary = trace ? trace_document(filter.rtns(), block.handle(), info, *trace, wanted)
                                    : read_document(filter.rtns(), block.handle(), *charset, info, *generator, wanted);
        if (block.error != 0) {
            complain(shown_name(name), std::strerror(block.error));
            failed = true;
            continue;
        }
        switch (summary.result) {
        case Result::Ok:
            break;
        case Result::Refused:
            complain(shown_name(name), "not an Enable Word Processor 3.x document");
            failed = true;
            break;
        case Result::NoMemory:
            complain(shown_name(name), "out of memory");
            failed = true;
            break;
        }
    }
    if (generator)
        generator->end_output();

    if (!writer.flush()) {
        if (output.empty())
            complain("standard output", std::strerror(writer.error()));
        else
            complain(output, file.failed_step() + ": " + std::strerror(writer.error()));
        return 1;
    }
    if (failed)
        return 1; // -o: the temporary file is removed, FILE stays as it was
    if (!output.empty() && !file.commit(error)) {
        complain(output, error);
        return 1;
    }
    return 0;
}

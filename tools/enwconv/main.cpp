// enwconv: converts Enable Word Processor 3.x documents to text, HTML,
// word-processor files or a trace of the filter's output calls.  It is also the worked example of a
// viewing host: it loads the filter at run time, reaches it only through the
// entry table, and reads each document through a BlockHandle of its own.
#include <sys/stat.h>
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
#include "identify.h"
#include "output_file.h"
#include "writer.h"

using namespace enwconv;

namespace {

const char *const PROGRAM = "enwconv";

// Exit statuses.
constexpr int EXIT_CLEAN = 0;    // every input converted, nothing to warn of
constexpr int EXIT_FAILED = 1;   // some input could not be converted or written
constexpr int EXIT_USAGE = 2;    // the command line is wrong
constexpr int EXIT_WARNINGS = 3; // converted, with warnings (damaged input, a range past the end)

// What a document's positions address: offsets are unsigned 32-bit values,
// a ruler's position a signed one.
constexpr uint64_t MAX_PAGED_SIZE = uint64_t(1) << 32;
constexpr uint64_t MAX_RULER_RESTORED = uint64_t(1) << 31;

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

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The size of the input behind `block`, or SIZE_UNKNOWN.
uint64_t input_size(const FileBlock &block)
{
    struct stat st;
    if (::fstat(block.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return SIZE_UNKNOWN;
    return static_cast<uint64_t>(st.st_size);
}

// Identifies the document behind `block`, whose handle does not move.
Identification identify_input(const FileBlock &block) { return identify_file(block.fd, input_size(block)); }

// One line per input in the manner of file(1), or one JSON object.
void print_identification(const std::string &name, const Identification &id, bool json)
{
    if (json) {
        std::string reasons;
        for (const std::string &r : id.reasons)
            reasons += (reasons.empty() ? "" : ",") + json_string(r);
        std::printf("{\"name\":%s,\"verdict\":%s,\"confidence\":%.2f,\"reasons\":[%s],\"size\":%s,"
                    "\"text_length\":%llu,\"paragraphs\":null}\n",
                    json_string(name).c_str(), json_string(verdict_name(id.verdict)).c_str(), id.confidence,
                    reasons.c_str(), id.sizeKnown ? std::to_string(id.size).c_str() : "null",
                    static_cast<unsigned long long>(id.textLength));
        return;
    }
    std::string line = name + ": " + verdict_name(id.verdict);
    for (size_t i = 0; i < id.reasons.size(); ++i)
        line += (i == 0 ? ": " : "; ") + id.reasons[i];
    std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Converts Enable Word Processor 3.x documents to text, HTML, Markdown, JSON, word-processor files "
                 "(odt, fodt, docx, rtf) or a trace of the filter's output calls.",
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
    bool identifyOnly = false, json = false, force = false, strict = false;
    app.add_flag("--identify", identifyOnly,
                 "Only tell whether each file is a document, a damaged document or not a document, with the "
                 "reasons, one line per file");
    app.add_flag("--json", json, "With --identify: one JSON object per file");
    app.add_flag("--force", force, "Convert files that identification judges not a document");
    app.add_flag("--strict", strict, "Treat warnings (damaged input, a range past the end) as failures");
    app.footer("Exit status: 0 converted cleanly, 1 some input could not be converted or written, 2 usage "
               "error, 3 converted with warnings (with --strict these are failures).");
    FormatOptions formatOptions;
    app.add_flag("--json-lines", formatOptions.jsonLines,
                 "With --to json: one event per line (JSON lines) in place of one JSON document");
    app.set_version_flag("--version", std::string(PROGRAM) + " " ENWFILTER_VERSION_STRING);

    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return std::string(PROGRAM) + ": " + e.what() + "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? EXIT_CLEAN : EXIT_USAGE;
    }

    std::string error;
    if (identifyOnly) {
        int status = EXIT_CLEAN;
        for (const std::string &name : inputs) {
            FileBlock block;
            if (!open_input(name, block, error, false)) {
                complain(shown_name(name), error);
                status = EXIT_FAILED;
                continue;
            }
            print_identification(shown_name(name), identify_input(block), json);
        }
        std::fflush(stdout);
        return status;
    }

    const FormatInfo &format = *find_format(to);
    if (!format.severalDocuments && inputs.size() > 1) {
        std::fprintf(stderr, "%s: --to %s holds one document: give one input file\n", PROGRAM, format.name);
        return EXIT_USAGE;
    }

    ParagraphRange range;
    if (!paragraphs.empty() && !parse_range(paragraphs, range)) {
        std::fprintf(stderr, "%s: --paragraphs: \"%s\" is not a range A-B of paragraph numbers from 1\n",
                     PROGRAM, paragraphs.c_str());
        return EXIT_USAGE;
    }
    std::unique_ptr<Charset> charset = Charset::open(encoding, error);
    if (!charset) {
        std::fprintf(stderr, "%s: --encoding: %s\n", PROGRAM, error.c_str());
        return EXIT_USAGE;
    }

    FilterLibrary filter;
    if (!filter.load(filterPath, error)) {
        complain("cannot load the filter", error);
        return EXIT_FAILED;
    }

    OutputFile file;
    if (!output.empty() && !file.open(output, error)) {
        complain(output, error);
        return EXIT_FAILED;
    }
    Writer out(STDOUT_FILENO);
    Writer toFile(OutputFile::write_to, &file);
    Writer &writer = output.empty() ? out : toFile;

    std::unique_ptr<DocumentListener> generator;
    std::unique_ptr<RawListener> trace;
    if (format.raw)
        trace = make_trace(writer);
    else
        generator = make_generator(format, writer, *charset, formatOptions);

    bool failed = false, warned = false;
    auto warn = [&](const std::string &name, const std::string &what) {
        complain(shown_name(name), what);
        warned = true;
    };
    if (generator)
        generator->begin_output();
    for (size_t index = 0; index < inputs.size(); ++index) {
        const std::string &name = inputs[index];
        FileBlock block;
        if (!open_input(name, block, error, !force)) {
            complain(shown_name(name), error);
            failed = true;
            continue;
        }
        const Identification id = identify_input(block);
        if (id.verdict == Verdict::NotDocument && !force) {
            complain(shown_name(name), "not an Enable Word Processor 3.x document");
            failed = true;
            continue;
        }
        // Paging returns to saved positions, unsigned 32-bit offsets: past
        // 4 GiB they name the wrong place, and a ruler past 2 GiB (its
        // position is signed) is not restored.
        const uint64_t size = input_size(block);
        if (!paragraphs.empty() && size != SIZE_UNKNOWN && size > MAX_PAGED_SIZE) {
            complain(shown_name(name), "--paragraphs: the document is longer than 4 GiB, past what its "
                                       "positions address; convert it whole");
            failed = true;
            continue;
        }
        if (!paragraphs.empty() && size != SIZE_UNKNOWN && size > MAX_RULER_RESTORED)
            warn(name, "--paragraphs: the document is longer than 2 GiB; a ruler past 2 GiB is not restored "
                       "when paging returns past it, and the range may lose its tab stops");
        const DocumentInfo info{base_name(name), index, inputs.size()};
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
            if (id.verdict == Verdict::Damaged && !id.endReached)
                warn(name, "damaged: the data ends at byte " + std::to_string(id.dataEnd) +
                               " before the end of the text");
            else if (id.verdict == Verdict::Damaged && id.trailing > 0)
                warn(name, "damaged: " + std::to_string(id.trailing) +
                               " bytes after the end of the text at byte " + std::to_string(id.endAt));
            if (summary.rangePastEnd)
                warn(name, "--paragraphs " + paragraphs + ": the document has " +
                               std::to_string(summary.paragraphs) + " paragraphs");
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
        return EXIT_FAILED;
    }
    if (failed || (warned && strict))
        return EXIT_FAILED; // -o: the temporary file is removed, FILE stays as it was
    if (!output.empty() && !file.commit(error)) {
        complain(output, error);
        return EXIT_FAILED;
    }
    return warned ? EXIT_WARNINGS : EXIT_CLEAN;
}

/*
 * Reads the command line into Options with CLI11 and then checks what the parser cannot: options
 * that exclude or need each other, formats that cannot go where the output goes, and the paragraph
 * range. The result is an exit status, or -1 when the run should go on. Steps after the parse
 * build on one another: the format is looked up first, "-" is turned into no output name before
 * the output is tested, and the thread count is settled last, since the helper threads are derived
 * from it.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "common.h"
#include "conversion.h"
#include "enwfilter.h"

namespace enwconv {

using namespace enwhost;

namespace {

constexpr unsigned MAX_JOBS = 1024; // threads at once, more than any machine's cores

} // namespace

int parse_options(int argc, char **argv, Options &o)
{
    CLI::App app{"Converts Enable Word Processor 3.x documents to text, HTML, Markdown, JSON, word-processor files "
                 "(odt, fodt, docx, rtf) or a trace of the filter's output calls.",
                 PROGRAM};
    app.add_option("files", o.inputs, "Documents to convert; - reads standard input")
        ->required()
        ->type_name("FILE");
    std::vector<std::string> formatNames;
    std::string formatHelp = "Output format:";
    // The table ends at an entry with a null name. Names for the check and lines of the help come
    // from the same pass, so neither can list a format the other lacks.
    for (const FormatInfo *f = all_formats(); f->name; ++f) {
        formatNames.push_back(f->name);
        formatHelp += std::string("\n  ") + f->name + ": " + f->summary;
    }
    app.add_option("--to", o.to, formatHelp)->check(CLI::IsMember(formatNames))->type_name("FORMAT");
    app.add_option("--encoding", o.encoding,
                   "Code page of the documents' 8-bit codes (default CP437; any iconv name, or raw for the "
                   "bytes unchanged)")
        ->type_name("NAME");
    app.add_option("--paragraphs", o.paragraphs, "Convert only paragraphs A to B (A-B, A- or A; from 1)")
        ->type_name("A-B");
    app.add_option("-o,--output", o.output, "Write to FILE (complete or not at all) instead of standard output; - is standard output")
        ->type_name("FILE");
    app.add_option("--filter", o.filterPath, "Load the filter library from PATH")->type_name("PATH");
    app.add_flag("--identify", o.identifyOnly,
                 "Only tell whether each file is a document, a damaged document or not a document, with the "
                 "reasons, one line per file");
    app.add_flag("--json", o.json, "With --identify: one JSON object per file");
    app.add_flag("--force", o.force, "Convert files that identification judges not a document");
    app.add_flag("--strict", o.strict, "Treat warnings (damaged input, a range past the end) as failures");
    app.add_option("-O,--output-dir", o.outputDir,
                   "Write one output file per input into DIR, named after the input with the format's "
                   "extension, each complete or not at all")
        ->type_name("DIR");
    app.add_flag("-r,--recursive", o.recursive,
                 "With --output-dir or --identify: inputs may be folders, taken with every file under "
                 "them (the layout kept under DIR)");
    app.add_flag("--skip-existing", o.skipExisting, "With --output-dir: leave outputs that are there already");
    // Zero is refused here, which leaves 0 in o.jobs free to mean that no count was given.
    app.add_option("-j,--jobs", o.jobs, "Convert N inputs at once (default: the number of cores); one output keeps the input order")
        ->type_name("N")
        ->check(CLI::Range(1u, MAX_JOBS).description(""));
    app.add_option("--report", o.report,
                   "With --output-dir: write one JSON line per input (input, output, status, verdict, "
                   "warnings, bytes read, paragraphs, seconds) to FILE, as each is finished; - is "
                   "standard output")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", o.quiet, "Show no progress bar");
    app.add_flag("--json-lines", o.formatOptions.jsonLines,
                 "With --to json: one event per line (JSON lines) in place of one JSON document");
    // The check lets through just the two names, so whatever is not a4 is letter.
    app.add_option_function<std::string>(
           "--page", [&o](const std::string &size) { o.formatOptions.page = size == "a4" ? PageSize::A4 : PageSize::Letter; },
           "With --to docx, odt, fodt or rtf: the paper, letter (the default) or a4")
        ->check(CLI::IsMember({"letter", "a4"}))
        ->type_name("SIZE");
    app.footer("Exit status: 0 converted cleanly, 1 some input could not be converted or written, 2 usage "
               "error, 3 converted with warnings (with --strict these are failures).");
    app.set_version_flag("--version", std::string(PROGRAM) + " " ENWFILTER_VERSION_STRING);

    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return std::string(PROGRAM) + ": " + e.what() + "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version also end the parse by an exception, with code 0 once exit has
        // printed their text; CLI11's own error codes all become 2.
        int code = app.exit(e);
        return code == 0 ? EXIT_CLEAN : EXIT_USAGE;
    }
    auto usage = [](const std::string &message) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
        return EXIT_USAGE;
    };
    o.format = find_format(o.to);
    // Cleared before the tests below, so "-o - --output-dir DIR" is no conflict and "-o -" gets
    // the terminal test.
    if (o.output == "-")
        o.output.clear(); // standard output, as with no -o
    // Identification leaves here, so -r is accepted without --output-dir, and neither the range
    // nor the job count is looked at.
    if (o.identifyOnly)
        return -1;
    const bool batch = !o.outputDir.empty();
    if (batch && !o.output.empty())
        return usage("-o and --output-dir: give one of them");
    if (!batch && (o.recursive || o.skipExisting || !o.report.empty()))
        return usage("-r, --skip-existing and --report go with --output-dir");
    // This counts the names given, which is enough: folders need -r, and outside a batch -r has
    // been refused above.
    if (!o.format->severalDocuments && o.inputs.size() > 1 && !batch) {
        return usage(std::string("--to ") + o.format->name + " holds one document: give one input file");
    }
    // A zip package shown on a terminal is noise, and may upset it.
    if (o.format->binary && !batch && o.output.empty() && ::isatty(STDOUT_FILENO))
        return usage(std::string("--to ") + o.format->name +
                     " writes a binary file: not to a terminal (give -o FILE, or redirect standard output)");
    if (!o.paragraphs.empty()) {
        const std::optional<ParagraphRange> range = parse_paragraph_range(o.paragraphs);
        if (range)
            o.range = *range;
        else
            return usage("--paragraphs: \"" + o.paragraphs + "\" is not a range A-B of paragraph numbers from 1");
        // Set only after a successful parse: main passes the range on only if this is true, and
        // otherwise the whole document is converted.
        o.rangeGiven = true;
    }
    // hardware_concurrency may return 0 when the count is not known; falling back to 1 keeps jobs
    // - 1 below from going under zero. With -j 8, one output gets 7 helper threads and a batch 0.
    if (o.jobs == 0)
        o.jobs = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    // -j bounds the cores: one input's generator may start the other N - 1
    // threads, while on each of a batch's workers everything is done on the
    // thread that converts.
    o.formatOptions.helperThreads = batch ? 0 : o.jobs - 1;
    return -1;
}

} // namespace enwconv

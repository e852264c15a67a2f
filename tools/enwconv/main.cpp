// enwconv: converts Enable Word Processor 3.x documents to text, HTML,
// word-processor files or a trace of the filter's output calls.  It is also
// the worked example of a viewing host: it loads the filter at run time,
// reaches it only through the entry table, and reads each document through a
// BlockHandle of its own.
//
// options.cpp reads the command line, convert_one.cpp converts one input,
// batch.cpp converts a batch into a folder, ordered_stream.cpp several inputs
// at once into one output; here are identification and the
// conversion of every input into one output.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch.h"
#include "charset.h"
#include "common.h"
#include "convert_one.h"
#include "file_block.h"
#include "filter_library.h"
#include "formats.h"
#include "identify.h"
#include "input_tree.h"
#include "options.h"
#include "ordered_stream.h"
#include "output_file.h"
#include "writer.h"

using namespace enwconv;

namespace {

// One line per input in the manner of file(1), or one JSON object.
void print_identification(const std::string &name, const Identification &id, bool json)
{
    if (json) {
        std::string reasons;
        for (const std::string &r : id.reasons)
            reasons += (reasons.empty() ? "" : ",") + json_string(r);
        std::printf("{%s,\"verdict\":%s,\"confidence\":%.2f,\"reasons\":[%s],\"size\":%s,"
                    "\"text_length\":%llu,\"paragraphs\":null}\n",
                    json_name_members("name", name).c_str(), json_string(verdict_name(id.verdict)).c_str(),
                    id.confidence,
                    reasons.c_str(), id.sizeKnown ? std::to_string(id.size).c_str() : "null",
                    static_cast<unsigned long long>(id.textLength));
        return;
    }
    std::string line = one_line(name) + ": " + verdict_name(id.verdict);
    for (size_t i = 0; i < id.reasons.size(); ++i)
        line += (i == 0 ? ": " : "; ") + id.reasons[i];
    std::printf("%s\n", line.c_str());
}

int identify_inputs(const Options &o)
{
    int status = EXIT_CLEAN;
    for (const InputEntry &entry : list_inputs(o.inputs, o.recursive)) {
        const std::string &name = entry.path;
        if (!entry.problem.empty()) {
            complain(shown_name(name), entry.problem);
            status = EXIT_FAILED;
            continue;
        }
        FileBlock block;
        std::string error;
        if (!open_input(name, block, error, false)) {
            complain(shown_name(name), error);
            status = EXIT_FAILED;
            continue;
        }
        struct stat st;
        const uint64_t size = ::fstat(block.fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size)
                                                                                 : SIZE_UNKNOWN;
        print_identification(shown_name(name), identify_file(block.fd, size), o.json);
    }
    std::fflush(stdout);
    return status;
}

// Every input in turn into `writer`, on this thread.
void convert_one_after_another(const Options &o, const Conversion &c, Writer &writer, bool &failed, bool &warned)
{
    OutputListeners to = make_listeners(o, c, writer);
    // Each document written takes the next place in the output.  A single
    // input's document, if written, is the first: its events go straight
    // to the generator, with no relay between.
    std::unique_ptr<NumberedDocuments> numbered;
    if (to.generator && o.inputs.size() > 1)
        numbered.reset(new NumberedDocuments(*to.generator));
    DocumentListener *generator = numbered ? numbered.get() : to.generator.get();
    if (generator)
        generator->begin_output(OutputInfo{o.inputs.size()});
    for (size_t index = 0; index < o.inputs.size(); ++index) {
        const std::string &name = o.inputs[index];
        InputResult r = convert_one(c, name, generator, to.trace.get(),
                                    DocumentInfo{base_name(name), index, o.inputs.size()});
        complain_of(name, r);
        failed = failed || r.failed;
        warned = warned || !r.warnings.empty();
    }
    if (generator)
        generator->end_output();
}

// -j N with several inputs converts them at once, but when standard input
// is named twice: the second reading takes what the first left, so those
// readings go in turn.
bool in_parallel(const Options &o)
{
    return o.jobs > 1 && o.inputs.size() > 1 && std::count(o.inputs.begin(), o.inputs.end(), "-") < 2;
}

// Every input into one output: standard output, or -o FILE.
int convert_to_one_output(const Options &o, const Conversion &c)
{
    std::string error;
    OutputFile file;
    if (!o.output.empty() && !file.open(o.output, error)) {
        complain(o.output, error);
        return EXIT_FAILED;
    }
    const std::string input = o.output.empty() ? std::string() : InputFiles(o.inputs).named_by(o.output);
    if (!input.empty()) {
        complain(o.output, "is the input " + shown_name(input) + ": its conversion would replace it");
        return EXIT_FAILED;
    }
    Writer out(STDOUT_FILENO);
    Writer toFile(OutputFile::write_to, &file);
    Writer &writer = o.output.empty() ? out : toFile;

    bool failed = false, warned = false;
    if (in_parallel(o))
        convert_in_order(o, c, writer, failed, warned);
    else
        convert_one_after_another(o, c, writer, failed, warned);

    if (!writer.flush()) {
        if (o.output.empty())
            complain("standard output", writer.error());
        else if (writer.write_errno() != 0)
            complain(o.output, file.failed_step() + ": " + writer.error());
        else
            complain(o.output, writer.error());
        return EXIT_FAILED;
    }
    const ConversionStatus status = status_of(failed, warned, o.strict);
    if (status == ConversionStatus::Failed)
        return EXIT_FAILED; // -o: the temporary file is removed, FILE stays as it was
    if (!o.output.empty() && !file.commit(error)) {
        complain(o.output, error);
        return EXIT_FAILED;
    }
    return exit_status(status);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    int status = parse_options(argc, argv, o);
    if (status >= 0)
        return status;
    if (o.identifyOnly)
        return identify_inputs(o);
    // A write past the file-size limit fails with EFBIG, reported as any
    // failed write, in place of ending the process with its outputs half made.
    ::signal(SIGXFSZ, SIG_IGN);
    remove_temporaries_on_signal(); // before any other thread starts

    std::string error;
    std::unique_ptr<Charset> charset = Charset::open(o.encoding, error);
    if (!charset) {
        std::fprintf(stderr, "%s: --encoding: %s\n", PROGRAM, error.c_str());
        return EXIT_USAGE;
    }
    FilterLibrary filter;
    if (!filter.load(o.filterPath, error)) {
        complain("cannot load the filter", error);
        return EXIT_FAILED;
    }
    Conversion c;
    c.rtns = &filter.rtns();
    c.charset = charset.get();
    c.range = o.rangeGiven ? &o.range : nullptr;
    c.rangeText = o.paragraphs;
    c.force = o.force;
    return o.outputDir.empty() ? convert_to_one_output(o, c) : run_batch(o, c);
}

// enwconv's command line.
#ifndef ENWCONV_OPTIONS_H
#define ENWCONV_OPTIONS_H

#include <string>
#include <vector>

#include "document_reader.h"
#include "formats.h"

namespace enwconv {

using namespace enwhost;

struct Options {
    std::vector<std::string> inputs;
    std::string to = "text", encoding = "CP437", paragraphs, output, filterPath;
    const FormatInfo *format = nullptr;
    FormatOptions formatOptions;
    bool rangeGiven = false;
    ParagraphRange range;
    bool identifyOnly = false, json = false, force = false, strict = false;
    // Batch conversion.
    std::string outputDir, report;
    bool recursive = false, skipExisting = false, quiet = false;
    unsigned jobs = 0; // 0: the number of cores
};

// Reads the command line into `options`.  Returns -1 to go on, or the exit
// status to end with (--help, --version, a usage error, already reported).
int parse_options(int argc, char **argv, Options &options);

} // namespace enwconv

#endif

// One input converted for enwconv: the conversion core (conversion.h) with
// the run's settings, its outcome in the shape the CLI reports, and the
// listeners of the run's format.
#ifndef ENWCONV_CONVERT_ONE_H
#define ENWCONV_CONVERT_ONE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charset.h"
#include "conversion.h"
#include "document_reader.h"
#include "enwfilter.h"
#include "identify.h"
#include "writer.h"

namespace enwconv {

using namespace enwhost;

struct Options;

// What every input of a run is converted with.
struct Conversion {
    const VwRtns *rtns = nullptr;
    const Charset *charset = nullptr;
    const ParagraphRange *range = nullptr; // null: the whole document
    std::string rangeText;                 // as given, for messages
    bool force = false;                    // convert what is judged not a document
};

struct InputResult {
    bool failed = false;               // nothing usable was converted
    std::vector<std::string> errors;   // causes, without the file's name
    std::vector<std::string> warnings; // likewise
    std::vector<std::string> reasons;  // a refused input: identification's reasons, the main one first
    bool identified = false;
    Verdict verdict = Verdict::NotDocument;
    uint64_t bytesRead = 0;
    long paragraphs = -1; // -1: not read
    double seconds = 0;

    ConversionStatus status(bool strict) const { return status_of(failed, !warnings.empty(), strict); }
};

// Says on standard error what went wrong with the input `name` and what to
// warn of, one line each, from its `errorsFrom`-th error and
// `warningsFrom`-th warning on.
void complain_of(const std::string &name, const InputResult &r, size_t errorsFrom = 0, size_t warningsFrom = 0);

// What one output of the run's format is written by: a generator of the
// document events, or for the trace the listener of the raw calls.
struct OutputListeners {
    std::unique_ptr<DocumentListener> generator; // null for the trace
    std::unique_ptr<RawListener> trace;          // the trace's only
};
OutputListeners make_listeners(const Options &o, const Conversion &c, Writer &out);

// Converts `name` into `generator`, or `trace` when it is set, as the
// document `info` of the output.  The generator's begin_output and
// end_output are the caller's.
InputResult convert_one(const Conversion &c, const std::string &name, DocumentListener *generator,
                        RawListener *trace, const DocumentInfo &info);

} // namespace enwconv

#endif

/*
 * Runs one input through the conversion core and recasts the outcome as an InputResult.
 * make_listeners builds the writers of the output, convert_one feeds them one document, and
 * complain_of later prints the messages that convert_one only stores.
 */
#include "convert_one.h"

#include <chrono>

#include "common.h"
#include "formats.h"
#include "options.h"

namespace enwconv {

using namespace enwhost;

OutputListeners make_listeners(const Options &o, const Conversion &c, Writer &out)
{
    OutputListeners l;
    // One of the two is set, the other stays null; only the generator needs the charset, which
    // must be non-null there.
    if (o.format->raw)
        l.trace = make_trace(out);
    else
        l.generator = make_generator(*o.format, out, *c.charset, o.formatOptions);
    return l;
}

// With errorsFrom 1 and three errors, the second and third are printed; a start at or past the end
// prints nothing.
void complain_of(const std::string &name, const InputResult &r, size_t errorsFrom, size_t warningsFrom)
{
    for (size_t k = errorsFrom; k < r.errors.size(); ++k)
        complain(shown_name(name), r.errors[k]);
    for (size_t k = warningsFrom; k < r.warnings.size(); ++k)
        complain(shown_name(name), r.warnings[k]);
}

InputResult convert_one(const Conversion &c, const std::string &name, DocumentListener *generator,
                        RawListener *trace, const DocumentInfo &info)
{
    const auto start = std::chrono::steady_clock::now();
    ConversionRequest request;
    request.rtns = c.rtns;
    request.charset = c.charset;
    request.range = c.range;
    request.rangeText = c.rangeText;
    request.force = c.force;
    uint64_t bytesRead = 0;
    const ConversionOutcome o = convert_file(request, name, generator, trace, info, &bytesRead);
    InputResult r;
    r.failed = o.failed();
    if (o.failed())
        r.errors.push_back(o.error);
    for (const ConversionWarning &w : o.warnings)
        r.warnings.push_back(w.text);
    r.reasons = o.reasons;
    r.identified = o.identified;
    r.verdict = o.verdict;
    // A known size is preferred; the count of bytes read serves inputs without one.
    r.bytesRead = o.size != SIZE_UNKNOWN ? o.size : bytesRead;
    r.paragraphs = o.paragraphs;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace enwconv

#include "convert_one.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include "file_block.h"
#include "formats.h"

namespace enwconv {

namespace {

// What a document's positions address: offsets are unsigned 32-bit values,
// a ruler's position a signed one.
constexpr uint64_t MAX_PAGED_SIZE = uint64_t(1) << 32;
constexpr uint64_t MAX_RULER_RESTORED = uint64_t(1) << 31;

const char *const REFUSED = "not an Enable Word Processor 3.x document";

// The size of the input behind `block`, or SIZE_UNKNOWN.
uint64_t input_size(const FileBlock &block)
{
    struct stat st;
    if (::fstat(block.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return SIZE_UNKNOWN;
    return static_cast<uint64_t>(st.st_size);
}

void convert(const Conversion &c, const std::string &name, DocumentListener *generator, RawListener *trace,
             const DocumentInfo &info, InputResult &r)
{
    auto fail = [&](const std::string &cause) {
        r.errors.push_back(cause);
        r.failed = true;
    };
    FileBlock block;
    std::string error;
    if (!open_input(name, block, error, !c.force))
        return fail(error);
    const uint64_t size = input_size(block);
    // Identification reads with pread: the handle does not move.
    const Identification id = identify_file(block.fd, size);
    r.identified = true;
    r.verdict = id.verdict;
    r.bytesRead = id.sizeKnown ? id.size : id.bytesRead;
    if (id.verdict == Verdict::NotDocument && !c.force)
        return fail(REFUSED);
    // Paging returns to saved positions, unsigned 32-bit offsets: past
    // 4 GiB they name the wrong place, and a ruler past 2 GiB (its position
    // is signed) is not restored.
    if (c.range && size != SIZE_UNKNOWN && size > MAX_PAGED_SIZE)
        return fail("--paragraphs: the document is longer than 4 GiB, past what its positions address; "
                    "convert it whole");
    if (c.range && size != SIZE_UNKNOWN && size > MAX_RULER_RESTORED)
        r.warnings.push_back("--paragraphs: the document is longer than 2 GiB; a ruler past 2 GiB is not "
                             "restored when paging returns past it, and the range may lose its tab stops");
    ReadSummary summary = trace ? trace_document(*c.rtns, block.handle(), info, *trace, c.range)
                                : read_document(*c.rtns, block.handle(), *c.charset, info, *generator, c.range);
    if (block.error != 0)
        return fail(std::strerror(block.error));
    switch (summary.result) {
    case Result::Ok:
        break;
    case Result::Refused:
        return fail(REFUSED);
    case Result::NoMemory:
        return fail("out of memory");
    }
    r.paragraphs = summary.paragraphs;
    if (id.verdict == Verdict::Damaged && !id.endReached)
        r.warnings.push_back("damaged: the data ends at byte " + std::to_string(id.dataEnd) +
                             " before the end of the text");
    else if (id.verdict == Verdict::Damaged && id.trailing > 0)
        r.warnings.push_back("damaged: " + std::to_string(id.trailing) + " bytes after the end of the text at byte " +
                             std::to_string(id.endAt));
    if (summary.rangePastEnd)
        r.warnings.push_back("--paragraphs " + c.rangeText + ": the document has " +
                             std::to_string(summary.paragraphs) + " paragraphs");
}

} // namespace

OutputListeners make_listeners(const Options &o, const Conversion &c, Writer &out)
{
    OutputListeners l;
    if (o.format->raw)
        l.trace = make_trace(out);
    else
        l.generator = make_generator(*o.format, out, *c.charset, o.formatOptions);
    return l;
}

InputResult convert_one(const Conversion &c, const std::string &name, DocumentListener *generator,
                        RawListener *trace, const DocumentInfo &info)
{
    const auto start = std::chrono::steady_clock::now();
    InputResult r;
    convert(c, name, generator, trace, info, r);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace enwconv

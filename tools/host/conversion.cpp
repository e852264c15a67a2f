#include "conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "enw/line_format.h"
#include "file_block.h"

namespace enwconv {

namespace {

const char *const NOT_A_DOCUMENT = "not an Enable Word Processor 3.x document";

bool parse_number(std::string_view s, long &out)
{
    constexpr size_t MAX_DIGITS = LONG_HAS_64_BITS ? 12 : 9; // MAX_PARAGRAPH_NUMBER's
    if (s.empty() || s.size() > MAX_DIGITS || s.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    out = 0;
    for (char c : s)
        out = out * 10 + (c - '0');
    return true;
}

// The size of the file open on `fd`, or SIZE_UNKNOWN.
uint64_t file_size(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return SIZE_UNKNOWN;
    return static_cast<uint64_t>(st.st_size);
}

// The damage the reading found: where the text ended against the size.
// Positions are 32-bit, so past 4 GiB the comparison says nothing.
void note_damage(const ReadSummary &summary, uint64_t size, ConversionOutcome &o)
{
    if (!summary.textEnded || size == SIZE_UNKNOWN || size >= ADDRESSABLE_SIZE)
        return;
    const uint64_t end = summary.endPosition;
    if (end > size)
        o.warnings.push_back({Warning::DataEndsEarly,
                              "damaged: the data ends at byte " + std::to_string(size) + " before the end of the text"});
    else if (end < size)
        o.warnings.push_back({Warning::BytesAfterEnd, "damaged: " + std::to_string(size - end) +
                                                          " bytes after the end of the text at byte " +
                                                          std::to_string(end)});
}

} // namespace

std::optional<ParagraphRange> parse_paragraph_range(std::string_view text)
{
    const size_t dash = text.find('-');
    long first = 0, last = 0;
    if (!parse_number(text.substr(0, dash), first))
        return std::nullopt;
    if (dash == std::string_view::npos)
        return paragraph_range(first, first);
    const std::string_view rest = text.substr(dash + 1);
    if (rest.empty())
        return paragraph_range(first, std::nullopt);
    if (!parse_number(rest, last))
        return std::nullopt;
    return paragraph_range(first, last);
}

std::optional<ParagraphRange> paragraph_range(long first, std::optional<long> last)
{
    if (first < 1 || first > MAX_PARAGRAPH_NUMBER)
        return std::nullopt;
    if (last && (*last < first || *last > MAX_PARAGRAPH_NUMBER))
        return std::nullopt;
    return ParagraphRange{first, last ? *last : 0};
}

std::string range_text(const ParagraphRange &range)
{
    if (range.last == range.first)
        return std::to_string(range.first);
    return std::to_string(range.first) + "-" + (range.last ? std::to_string(range.last) : "");
}

std::string refusal_message(const std::vector<std::string> &reasons)
{
    return reasons.empty() ? NOT_A_DOCUMENT : std::string(NOT_A_DOCUMENT) + ": " + reasons.front();
}

ConversionStatus status_of(const ConversionOutcome &outcome, bool strict)
{
    if (outcome.failed() || (strict && !outcome.warnings.empty()))
        return ConversionStatus::Failed;
    return outcome.warnings.empty() ? ConversionStatus::Converted : ConversionStatus::ConvertedWithWarnings;
}

ConversionOutcome convert_input(const ConversionRequest &request, BlockHandle *block, uint64_t size,
                                const int *readError, DocumentListener *generator, RawListener *trace,
                                const DocumentInfo &info)
{
    ConversionOutcome o;
    o.size = size;
    auto fail = [&](Failure f, std::string error, int errorNumber = 0) {
        o.failure = f;
        o.error = std::move(error);
        o.errorNumber = errorNumber;
        return o;
    };
    auto read_failed = [&] { return readError && *readError != 0; };
    if (!request.force) {
        o.identification = identify_block(block, size, LOOK_SIZE);
        o.identified = true;
        o.verdict = o.identification.verdict;
        if (read_failed())
            return fail(Failure::Read, std::strerror(*readError), *readError);
        if (o.verdict == Verdict::NotDocument) {
            o.reasons = o.identification.reasons;
            return fail(Failure::NotADocument, refusal_message(o.reasons));
        }
        // The reading starts from the start, which the handle still holds.
        if (block->seek(block, VW_SEEK_SET, 0) != 0) {
            const int e = read_failed() ? *readError : EIO;
            return fail(Failure::Read, std::strerror(e), e);
        }
    }
    const std::string rangeName = request.rangeName;
    // Paging returns to saved positions, unsigned 32-bit offsets: past
    // 4 GiB they name the wrong place, and a ruler past 2 GiB (its position
    // is signed) is not restored.
    if (request.range && size != SIZE_UNKNOWN && size > ADDRESSABLE_SIZE)
        return fail(Failure::TooLongToPage, rangeName +
                                                ": the document is longer than 4 GiB, past what its positions "
                                                "address; convert it whole");
    if (request.range && size != SIZE_UNKNOWN && size > RULER_RESTORABLE_SIZE)
        o.warnings.push_back({Warning::LongRange,
                              rangeName + ": the document is longer than 2 GiB; a ruler past 2 GiB is not "
                                          "restored when paging returns past it, and the range may lose its tab "
                                          "stops"});
    const ReadSummary summary =
        trace ? trace_document(*request.rtns, block, info, *trace, request.range)
              : read_document(*request.rtns, block, *request.charset, info, *generator, request.range);
    if (read_failed())
        return fail(Failure::Read, std::strerror(*readError), *readError);
    switch (summary.result) {
    case Result::Ok:
        break;
    case Result::Refused:
        return fail(Failure::Refused, NOT_A_DOCUMENT);
    case Result::NoMemory:
        return fail(Failure::NoMemory, "out of memory");
    }
    o.paragraphs = summary.paragraphs;
    const size_t warningsBefore = o.warnings.size();
    note_damage(summary, size, o);
    if (o.identified && o.warnings.size() > warningsBefore)
        o.verdict = Verdict::Damaged;
    if (summary.rangePastEnd) {
        const std::string shown = request.rangeText.empty() ? range_text(*request.range) : request.rangeText;
        o.warnings.push_back({Warning::RangePastEnd, rangeName + " " + shown + ": the document has " +
                                                         std::to_string(summary.paragraphs) + " paragraphs"});
    }
    return o;
}

ConversionOutcome convert_file(const ConversionRequest &request, const std::string &name,
                               DocumentListener *generator, RawListener *trace, const DocumentInfo &info,
                               uint64_t *bytesRead)
{
    FileBlock block;
    std::string error;
    errno = 0;
    if (!open_input(name, block, error, !request.force)) {
        ConversionOutcome o;
        o.failure = Failure::Open;
        o.error = error;
        o.errorNumber = errno;
        return o;
    }
    ConversionOutcome o =
        convert_input(request, block.handle(), file_size(block.fd), &block.error, generator, trace, info);
    if (bytesRead)
        *bytesRead = block.bytesRead;
    return o;
}

} // namespace enwconv

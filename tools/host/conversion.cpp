/*
 * Turns one input into a ConversionOutcome, in which refusals, read errors and warnings are values
 * for the caller to present. convert_file opens a named input and hands it to convert_input, which
 * finds the size, takes the look, applies the range limits, runs the reading and compares where
 * the text ended with the size. That order matters: each step may return early, and later ones
 * rely on the size and the look stored before them. The range and status helpers do no reading and
 * hold no state.
 */
#include "conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "enw/line_format.h"
#include "file_block.h"

namespace enwhost {

// The look reads nothing twice only while it fits in the file handle's
// read-ahead.
static_assert(sizeof(FileBlock::ahead) >= LOOK_SIZE, "the look fits in the file handle's read-ahead");

namespace {

const char *const NOT_A_DOCUMENT = "not an Enable Word Processor 3.x document";

// Leaves `out` untouched when it returns false. Signs, spaces and an empty string are refused
// because only digits pass.
bool parse_number(std::string_view s, long &out)
{
    // The length test alone keeps the sum below from overflowing: nine digits reach at most
    // 999999999, which a 32-bit long holds. Leading zeros count as digits, so thirteen characters
    // are refused even when their value is 1.
    constexpr size_t MAX_DIGITS = LONG_HAS_64_BITS ? 12 : 9; // MAX_PARAGRAPH_NUMBER's
    if (s.empty() || s.size() > MAX_DIGITS || s.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    out = 0;
    for (char c : s)
        out = out * 10 + (c - '0');
    return true;
}

std::string data_ends_early(uint64_t at)
{
    return "damaged: the data ends at byte " + std::to_string(at) + " before the end of the text";
}

std::string bytes_after_end(uint64_t count, uint64_t endAt)
{
    return "damaged: " + std::to_string(count) + " bytes after the end of the text at byte " + std::to_string(endAt);
}

// The size of the input behind a handle that can seek to its end, or
// SIZE_UNKNOWN; the handle is left at the start.
uint64_t size_by_seeking(BlockHandle *block)
{
    uint32_t end = 0;
    const bool found = block->seek(block, VW_SEEK_END, 0) == 0 && block->tell(block, &end) == 0;
    // The seek to the start stands first in the condition so that it runs even when the size was
    // not found; the reading that follows needs the handle back there.
    if (block->seek(block, VW_SEEK_SET, 0) != 0 || !found)
        return SIZE_UNKNOWN;
    return end;
}

// The damage the reading found: where the text ended against the size.
// Positions are 32-bit, so past 4 GiB the comparison says nothing.
void note_damage(const ReadSummary &summary, uint64_t size, ConversionOutcome &o)
{
    if (!summary.textEnded || size == SIZE_UNKNOWN)
        return;
    // With a size of 1000, an end position of 1001 means the data ran out at byte 1000, while one
    // of 990 leaves 10 bytes after the end at byte 990. Equal values add no warning.
    const uint64_t end = summary.endPosition;
    if (end > size)
        o.warnings.push_back({Warning::DataEndsEarly, data_ends_early(size)});
    else if (end < size)
        o.warnings.push_back({Warning::BytesAfterEnd, bytes_after_end(size - end, end)});
}

} // namespace

std::optional<ParagraphRange> parse_paragraph_range(std::string_view text)
{
    // Only the first dash splits. "-2" leaves an empty first number and "1-2-3" leaves "2-3" as
    // the second, and parse_number refuses both. Without a dash, substr takes the whole text.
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
    // A last paragraph of 0 stands for "to the end"; it cannot be mistaken for a number, since a
    // given last is at least `first`, which is at least 1.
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

std::vector<ConversionWarning> damage_warnings(const Identification &id)
{
    std::vector<ConversionWarning> out;
    // A missing end is tested first, so at most one warning comes out. A damaged verdict with
    // neither sign gives an empty list.
    if (id.verdict == Verdict::Damaged && !id.endReached)
        out.push_back({Warning::DataEndsEarly, data_ends_early(id.dataEnd)});
    else if (id.verdict == Verdict::Damaged && id.trailing > 0)
        out.push_back({Warning::BytesAfterEnd, bytes_after_end(id.trailing, id.endAt)});
    return out;
}

bool check_range_limits(const ConversionRequest &request, uint64_t size, ConversionOutcome &o)
{
    if (!request.range || size == SIZE_UNKNOWN)
        return true;
    // Paging returns to saved positions, unsigned 32-bit offsets: past
    // 4 GiB they name the wrong place, and a ruler past 2 GiB (its position
    // is signed) is not restored.
    if (size > ADDRESSABLE_SIZE) {
        o.failure = Failure::TooLongToPage;
        o.error = request.rangeName +
                  ": the document is longer than 4 GiB, past what its positions address; convert it whole";
        return false;
    }
    if (size > RULER_RESTORABLE_SIZE)
        o.warnings.push_back({Warning::LongRange,
                              request.rangeName + ": the document is longer than 2 GiB; a ruler past 2 GiB is not "
                                                  "restored when paging returns past it, and the range may lose "
                                                  "its tab stops"});
    return true;
}

ConversionStatus status_of(bool failed, bool warned, bool strict)
{
    // Strict turns a warned conversion into a failed one; without warnings it changes nothing.
    if (failed || (strict && warned))
        return ConversionStatus::Failed;
    return warned ? ConversionStatus::ConvertedWithWarnings : ConversionStatus::Converted;
}

ConversionStatus status_of(const ConversionOutcome &outcome, bool strict)
{
    return status_of(outcome.failed(), !outcome.warnings.empty(), strict);
}

ConversionOutcome convert_input(const ConversionRequest &request, BlockHandle *block, uint64_t size,
                                const int *readError, DocumentListener *generator, RawListener *trace,
                                const DocumentInfo &info)
{
    ConversionOutcome o;
    if (size == SIZE_UNKNOWN)
        size = size_by_seeking(block);
    o.size = size;
    // Fills in the outcome and returns a copy of it. Warnings already added, such as LongRange,
    // stay in it beside the failure.
    auto fail = [&](Failure f, std::string error, int errorNumber = 0) {
        o.failure = f;
        o.error = std::move(error);
        o.errorNumber = errorNumber;
        return o;
    };
    // Looks at the handle's error field afresh at each call, as any read in between may have set
    // it. With a null `readError` it reports no failure.
    auto read_failed = [&] { return readError && *readError != 0; };
    if (!request.force) {
        o.identification = identify_block(block, size, LOOK_SIZE);
        o.identified = true;
        o.verdict = o.identification.verdict;
        // Tested before the verdict: a look cut short by a read error could otherwise be reported
        // as an input that is not a document.
        if (read_failed())
            return fail(Failure::Read, std::strerror(*readError), *readError);
        if (o.verdict == Verdict::NotDocument) {
            o.reasons = o.identification.reasons;
            return fail(Failure::NotADocument, refusal_message(o.reasons));
        }
        // The reading starts from the start, which the handle still holds.
        if (block->seek(block, VW_SEEK_SET, 0) != 0) {
            // A seek may fail without leaving an error number, and EIO then stands in so that the
            // failure still has a message.
            const int e = read_failed() ? *readError : EIO;
            return fail(Failure::Read, std::strerror(e), e);
        }
    }
    if (!check_range_limits(request, size, o))
        return o;
    // `request.rtns` must be set in both cases; `charset` and `generator` are dereferenced only
    // without a trace.
    const ReadSummary summary =
        trace ? trace_document(*request.rtns, block, info, *trace, request.range)
              : read_document(*request.rtns, block, *request.charset, info, *generator, request.range);
    // Comes before the result for the same reason as after the look: a failed read can pass for a
    // refused header or for data that ends early.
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
    // Counted after check_range_limits, so that its LongRange warning is not taken for damage when
    // the verdict is set below.
    const size_t warningsBefore = o.warnings.size();
    if (size != SIZE_UNKNOWN && size >= ADDRESSABLE_SIZE) {
        // Past 4 GiB the stream's position wraps: a look that walked to the
        // end of the text tells the damage instead.
        if (o.identified && o.identification.whole)
            for (ConversionWarning &w : damage_warnings(o.identification))
                o.warnings.push_back(std::move(w));
    } else {
        note_damage(summary, size, o);
    }
    // Under force the verdict stays at its default, even when damage was warned of.
    if (o.identified && o.warnings.size() > warningsBefore)
        o.verdict = Verdict::Damaged;
    // Set only by a reading with a range, so `request.range` is not null here. The warning is
    // added after the verdict is settled, as a range past the end is no damage.
    if (summary.rangePastEnd) {
        const std::string shown = request.rangeText.empty() ? range_text(*request.range) : request.rangeText;
        o.warnings.push_back({Warning::RangePastEnd, request.rangeName + " " + shown + ": the document has " +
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
    // Cleared so that an opening that fails without setting errno reports 0, not a value left by
    // some earlier call.
    errno = 0;
    if (!open_input(name, block, error, !request.force)) {
        ConversionOutcome o;
        o.failure = Failure::Open;
        o.error = error;
        o.errorNumber = errno;
        return o;
    }
    // The address of the error field is passed, not its value, so that convert_input sees errors
    // that arise during the reading.
    ConversionOutcome o =
        convert_input(request, block.handle(), block.size, &block.error, generator, trace, info);
    // Written after failed conversions too, but left untouched when the input could not be opened.
    if (bytesRead)
        *bytesRead = block.bytesRead;
    return o;
}

} // namespace enwhost

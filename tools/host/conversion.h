// The conversion of one input, the policy that enwconv and the Python module
// share: the input's limits, the look at its start that refuses what is not
// a document, the reading through the filter, the damage the reading finds,
// the warnings and errors as values, and the status they make.
//
// An input is read once.  The look covers its first LOOK_SIZE bytes, which
// the block handles keep in their read-ahead, and decides the refusal; the
// reading then finds the damage itself: where the filter's stream stood when
// the text ended, against the input's size (see ReadSummary).  --force skips
// the look.
//
// Every message is worded here, without the input's name: the caller puts
// the name (or nothing) in front.  Where a message is about the range of
// paragraphs, it starts with the caller's name for it (`rangeName`, as
// "--paragraphs" or "paragraphs") and, for a range past the end, the range.
#ifndef ENWHOST_CONVERSION_H
#define ENWHOST_CONVERSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "document_reader.h"
#include "enwfilter.h"
#include "identify.h"

namespace enwhost {

// The look at an input's start: one read-ahead block of the host's handles.
constexpr uint64_t LOOK_SIZE = uint64_t(1) << 16;

// Paragraph numbers, counted from 1, go up to this: twelve digits, or nine
// where a long has 32 bits (the viewer's WebAssembly).
constexpr bool LONG_HAS_64_BITS = sizeof(long) >= 8;
constexpr long MAX_PARAGRAPH_NUMBER = static_cast<long>(LONG_HAS_64_BITS ? 999999999999LL : 999999999LL);

// The one reading of a range of paragraphs: "N", "N-M" or "N-", each number
// from 1 to MAX_PARAGRAPH_NUMBER in decimal digits, M not below N.  Nothing
// for anything else ("3-0", "0", "-2", "1-2-3", " 1").
std::optional<ParagraphRange> parse_paragraph_range(std::string_view text);
// The same from numbers: `last` empty for "to the end".
std::optional<ParagraphRange> paragraph_range(long first, std::optional<long> last);
// "N", "N-M" or "N-".
std::string range_text(const ParagraphRange &range);

struct ConversionRequest {
    const VwRtns *rtns = nullptr;
    const Charset *charset = nullptr;      // unused by the trace
    const ParagraphRange *range = nullptr; // null: the whole document
    bool force = false;                    // convert what is judged not a document; no look
    std::string rangeName = "--paragraphs"; // how the caller names the range in messages
    std::string rangeText;                  // the range as the caller was given it; empty: range_text()
};

// What made an input fail.
enum class Failure {
    None,
    Open,          // the input could not be opened (errorNumber: errno, if it has one)
    Read,          // reading it failed (errorNumber: errno)
    NotADocument,  // the look refused it; `reasons` say why
    Refused,       // the filter refused its header
    TooLongToPage, // a range of paragraphs in an input past what positions address
    NoMemory,
};

// What to warn of: the input was converted all the same.
enum class Warning {
    DataEndsEarly,  // damaged: the data ends before the end of the text
    BytesAfterEnd,  // damaged: bytes follow the end-of-text record
    LongRange,      // a range of paragraphs in an input past 2 GiB: tab stops may be lost
    RangePastEnd,   // the range starts past the last paragraph
};

struct ConversionWarning {
    Warning code;
    std::string text;
};

struct ConversionOutcome {
    Failure failure = Failure::None;
    std::string error;                // worded, when failure is not None
    int errorNumber = 0;              // Open and Read: errno, 0 if none
    std::vector<std::string> reasons; // NotADocument: the look's reasons, the main one first
    std::vector<ConversionWarning> warnings;
    bool identified = false;          // the verdict is known (not under force)
    Verdict verdict = Verdict::NotDocument;
    Identification identification;    // the look, when identified
    uint64_t size = SIZE_UNKNOWN;     // the input's size, when known
    long paragraphs = -1;             // paragraph breaks in the document; -1: not read
    bool failed() const { return failure != Failure::None; }
};

// What became of an input, or of a run of them; with `strict`, any warning
// fails it.  The one place strict is decided.
enum class ConversionStatus { Converted, ConvertedWithWarnings, Failed };
ConversionStatus status_of(bool failed, bool warned, bool strict);
ConversionStatus status_of(const ConversionOutcome &outcome, bool strict);

// The input behind `block` (the host's handle, left open, at any position),
// of `size` bytes when known, converted into `generator`, or into `trace`
// when that is set, as the document `info`.  The generator's begin_output
// and end_output are the caller's.  `readError`, when given, is the
// handle's errno field, read after the reading.
ConversionOutcome convert_input(const ConversionRequest &request, BlockHandle *block, uint64_t size,
                                const int *readError, DocumentListener *generator, RawListener *trace,
                                const DocumentInfo &info);

// The file `name` ("-": standard input) opened and converted so.
// `bytesRead`, when given, receives what was read from it.
ConversionOutcome convert_file(const ConversionRequest &request, const std::string &name,
                               DocumentListener *generator, RawListener *trace, const DocumentInfo &info,
                               uint64_t *bytesRead = nullptr);

// What a conversion warns of for the damage `id` found.
std::vector<ConversionWarning> damage_warnings(const Identification &id);

// The limits on a range of paragraphs in an input of `size` bytes: false,
// with `outcome` failed, past 4 GiB; a warning added past 2 GiB.
bool check_range_limits(const ConversionRequest &request, uint64_t size, ConversionOutcome &outcome);

// The refusal's message: "not an Enable Word Processor 3.x document", then
// the main reason, if any.
std::string refusal_message(const std::vector<std::string> &reasons);

} // namespace enwhost

#endif

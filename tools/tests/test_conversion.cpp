// The conversion core: the one range parser, the look at the start and the
// damage the reading finds (read once), refusals with their reasons, and
// the status strict makes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "doc_builder.h"
#include "host_fixtures.h"
#include "test_block.h"

using namespace enwhost;
using namespace enwtest;

namespace {

// Tests the conversion core on documents built in memory and, where the bytes read are counted, on
// files. Most cases go through convert_bytes, which puts the bytes in a TestBlock, hands its
// handle to convert_input with a listener that keeps nothing, and returns the outcome. The tests
// then check the outcome's failure, verdict and warnings, and the status that status_of makes of
// it with and without strict. A request holds pointers to the entry table, the code page and the
// range, so these must outlive the call; the code page is opened once and shared.
const Charset &cp437()
{
    static const std::unique_ptr<Charset> cs = open_charset("CP437");
    return *cs;
}

// Receives the events and keeps nothing.
class Discard : public DocumentListener {};

// A document of `paragraphs` paragraphs of two lines, and its end-of-text
// record.
Bytes document(int paragraphs)
{
    DocBuilder b;
    b.ruler(ruler_text(0, 60, {8, 16}));
    for (int i = 0; i < paragraphs; ++i)
        b.paragraph({text("Paragraph " + std::to_string(i + 1) + ", its first line,"),
                     text("and the second line of it.")});
    b.end_of_text();
    return b.bytes();
}

// With `range` null the whole document is converted. `force` carries a conversion past the look at
// the start, so a header that look refuses gets as far as the filter.
ConversionOutcome convert_bytes(const Bytes &bytes, bool force = false, const ParagraphRange *range = nullptr)
{
    static const VwRtns rtns = entry_table();
    ConversionRequest request;
    request.rtns = &rtns;
    request.charset = &cp437();
    request.force = force;
    request.range = range;
    TestBlock block(bytes);
    Discard discard;
    return convert_input(request, block.handle(), bytes.size(), nullptr, &discard, nullptr, DocumentInfo{"-"});
}

// The warnings' texts in their order, so that one comparison catches a missing, an extra or a
// reordered warning.
std::vector<std::string> texts(const ConversionOutcome &o)
{
    std::vector<std::string> out;
    for (const ConversionWarning &w : o.warnings)
        out.push_back(w.text);
    return out;
}

TEST(ParagraphRange, OneParserForTextAndNumbers)
{
    // An accepted range with a `last` of 0 runs to the end, as "3-" does. That is why "3-0" has to
    // be rejected: taken as numbers it would mean the same.
    struct Case {
        const char *text;
        long first, last; // first 0: rejected
    } cases[] = {
        {"3", 3, 3},           {"3-5", 3, 5},  {"3-", 3, 0},    {"1-1", 1, 1},
        {"999999999999", 999999999999L, 999999999999L},
        {"3-0", 0, 0},         {"5-3", 0, 0},  {"0", 0, 0},     {"0-", 0, 0},
        {"-2", 0, 0},          {"1-2-3", 0, 0}, {"", 0, 0},     {" 1", 0, 0},
        {"+1", 0, 0},          {"1000000000000", 0, 0},         {"3-x", 0, 0},
    };
    for (const Case &c : cases) {
        const std::optional<ParagraphRange> r = parse_paragraph_range(c.text);
        // No accepted range starts at 0, so `first` can also say whether the text is to be
        // accepted.
        ASSERT_EQ(r.has_value(), c.first != 0) << c.text;
        if (r) {
            EXPECT_EQ(r->first, c.first) << c.text;
            EXPECT_EQ(r->last, c.last) << c.text;
            // What range_text writes must be readable by the parser again and start at the same
            // paragraph.
            EXPECT_EQ(parse_paragraph_range(range_text(*r))->first, r->first);
        }
    }
    EXPECT_FALSE(paragraph_range(3, 0)); // as "3-0": not "to the end"
    EXPECT_FALSE(paragraph_range(0, std::nullopt));
    EXPECT_FALSE(paragraph_range(1, MAX_PARAGRAPH_NUMBER + 1));
    // An open end is passed as std::nullopt and stored as 0, the very value refused above when
    // given as a number.
    EXPECT_EQ(paragraph_range(3, std::nullopt)->last, 0);
}

// The damage the reading finds is what walking the whole input finds, for
// a document cut anywhere and for bytes after its end.
TEST(Conversion, TheReadingFindsTheDamageTheWholeWalkFinds)
{
    // The cuts fall at bytes 8, 15, 22 and so on, past the builder's six-byte header, and so land
    // at varied places within the records. The whole document stays in the list as the undamaged
    // case.
    const Bytes whole = document(12);
    std::vector<Bytes> inputs{whole};
    for (size_t cut = 8; cut < whole.size(); cut += 7)
        inputs.emplace_back(whole.begin(), whole.begin() + static_cast<long>(cut));
    for (size_t extra : {1u, 9u, 300u}) {
        Bytes longer = whole;
        longer.insert(longer.end(), extra, 'x');
        inputs.push_back(longer);
    }
    for (const Bytes &input : inputs) {
        // The expected warning is made from identify_bytes, which gets the whole input, and
        // compared with what the reading reports by itself. The conversion is forced so that a
        // short cut is read whatever the look at its start makes of it.
        const Identification id = identify_bytes(input.data(), input.size());
        const ConversionOutcome o = convert_bytes(input, true);
        SCOPED_TRACE("size " + std::to_string(input.size()));
        ASSERT_FALSE(o.failed()) << o.error;
        // Stays empty unless the verdict is Damaged, so an input without damage must give no
        // warning, and a damaged one exactly one: either the end was not reached, or bytes follow
        // it.
        std::vector<std::string> expected;
        if (id.verdict == Verdict::Damaged && !id.endReached)
            expected.push_back("damaged: the data ends at byte " + std::to_string(id.dataEnd) +
                               " before the end of the text");
        else if (id.verdict == Verdict::Damaged)
            expected.push_back("damaged: " + std::to_string(id.trailing) + " bytes after the end of the text at byte " +
                               std::to_string(id.endAt));
        EXPECT_EQ(texts(o), expected);
    }
}

// A file is read once: the look at its start is served again from the
// handle's read-ahead, and the reading finds the damage itself.
TEST(Conversion, AFileIsReadOnce)
{
    // A writable array, because mkdtemp replaces the six X's in place.
    char dir[] = "/tmp/enw_conversion_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const VwRtns rtns = entry_table();
    struct Case {
        int paragraphs;
        size_t cut; // 0: whole
    } cases[] = {{20, 0}, {20000, 0}, {20000, 500000}};
    for (const Case &c : cases) {
        Bytes bytes = document(c.paragraphs);
        if (c.cut)
            bytes.resize(c.cut);
        // Each case writes to this same path and removes the file afterwards, since rmdir at the
        // end needs an empty directory.
        const std::string path = std::string(dir) + "/doc.enw";
        ASSERT_TRUE(write_file(path, bytes));
        for (bool force : {false, true}) {
            ConversionRequest request;
            request.rtns = &rtns;
            request.charset = &cp437();
            request.force = force;
            Discard discard;
            uint64_t bytesRead = 0;
            const ConversionOutcome o = convert_file(request, path, &discard, nullptr, DocumentInfo{"doc.enw"}, &bytesRead);
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, force " + std::to_string(force));
            EXPECT_FALSE(o.failed()) << o.error;
            EXPECT_EQ(o.warnings.size(), c.cut ? 1u : 0u);
            EXPECT_GE(bytesRead, bytes.size());
            // The slack covers a little reading twice: for the document cut to 500,000 bytes the
            // limit is 515,001. The exact check below leaves that slack only to an unforced input
            // longer than LOOK_SIZE.
            EXPECT_LE(static_cast<double>(bytesRead), 1.03 * static_cast<double>(bytes.size()) + 1);
            if (bytes.size() <= LOOK_SIZE || force) {
                EXPECT_EQ(bytesRead, bytes.size());
            }
        }
        ::unlink(path.c_str());
    }
    ::rmdir(dir);
}

TEST(Conversion, RefusalsCarryTheReasonsAndStrictFailsOnAnyWarning)
{
    // The second argument becomes the header's check byte; 64 is the lowest value the reason's
    // text names as refused.
    Bytes checkByte = DocBuilder(6, 64).bytes();
    const ConversionOutcome refused = convert_bytes(checkByte);
    EXPECT_EQ(refused.failure, Failure::NotADocument);
    ASSERT_FALSE(refused.reasons.empty());
    EXPECT_EQ(refused.reasons.front(), "the header's check byte is 64 (64 or more)");
    // The error is a fixed opening followed by the first reason.
    EXPECT_EQ(refused.error, "not an Enable Word Processor 3.x document: the header's check byte is 64 (64 or more)");
    EXPECT_EQ(status_of(refused, false), ConversionStatus::Failed);

    // Forced, the filter refuses the header itself.
    EXPECT_EQ(convert_bytes(checkByte, true).failure, Failure::Refused);

    // Dropping the last 10 bytes damages the document without making it unreadable: it still
    // converts with a warning, and only strict turns that into a failure.
    Bytes cut = document(3);
    cut.resize(cut.size() - 10);
    const ConversionOutcome damaged = convert_bytes(cut);
    EXPECT_EQ(damaged.verdict, Verdict::Damaged);
    EXPECT_EQ(status_of(damaged, false), ConversionStatus::ConvertedWithWarnings);
    EXPECT_EQ(status_of(damaged, true), ConversionStatus::Failed);

    // From paragraph 9 to the end, in a document of 3. This is a warning and not an error, so it
    // takes strict to make it fail.
    const ParagraphRange past{9, 0};
    const ConversionOutcome pastEnd = convert_bytes(document(3), false, &past);
    EXPECT_EQ(texts(pastEnd), std::vector<std::string>{"--paragraphs 9-: the document has 3 paragraphs"});
    EXPECT_EQ(status_of(pastEnd, true), ConversionStatus::Failed);
    // The same document without a range passes under strict, which shows that the failure above
    // comes from the warning.
    EXPECT_EQ(status_of(convert_bytes(document(3)), true), ConversionStatus::Converted);
}

} // namespace

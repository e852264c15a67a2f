// Whole documents as the host receives them: every call from the first read
// call to the end of the text, and the same calls however the host's block
// reads are cut.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

Calls decode_checked(const Bytes &doc, uint32_t chunk = UINT32_MAX)
{
    Session s(doc, chunk);
    EXPECT_EQ(s.open(), 0);
    Calls calls = s.read_all();
    EXPECT_EQ(s.rec.userMismatches, 0);
    EXPECT_EQ(s.rec.unexpectedIds, 0);
    return calls;
}

// A justified letter: ruler, paragraphs with attributes, repeat and indent
// codes, a full-width line, a region, a marker character, a second ruler.
Bytes letter()
{
    DocBuilder d;
    // "L" 2, "T" 5, five "^" at 9 to 13, "N" 16, "J" 20.
    d.ruler(text("--L--T---") + repeat(5, '^') + text("--N---J"));
    d.line(FLAGS_SOFT, text("Ab\tc"));
    d.line(FLAGS_PARA_END, attr(ATTR_ID2 | ATTR_ID3) + text("d") + attr(ATTR_OFF));
    d.line(FLAGS_PARA_END, repeat(3, 'x') + indent(2) + text("y") + attr(ATTR_ID10));
    d.line(FLAGS_FULL_END, text("W") + attr(ATTR_ID10));
    d.marker(16);
    d.line(FLAGS_PARA_END, text("R"));
    d.marker(3);
    d.line(FLAGS_SOFT, text("F"));
    d.marker(10, text("zz"));
    d.line(FLAGS_PARA_END, text("G"));
    d.line(FLAGS_PARA_END, {});
    d.ruler(ruler_text(0, 100, {}));
    d.line(FLAGS_FULL_END, text("V"));
    d.end_of_text();
    return d.bytes();
}

const Calls LETTER = default_restatement() + Calls{
    // The ruler.
    "SoParaMargins 288 2880", "SoParaIndents 288 0 288", "SoTabsBegin", "SoTabStop 1 0 0 720",
    "SoTabStop 3 0 0 1584", "SoTabStop 4 46 0 2304", "SoTabsEnd", "SoParaAlign 4",
    // A paragraph of a soft line and a line that ends it.
    "SoChar 65", "SoChar 98", "SoSpecialChar 1 1", "SoChar 99",
    "SoCharAttr 2 1", "SoCharAttr 3 1", "SoChar 100", "SoCharAttr 2 0", "SoCharAttr 3 0", "SoBreak 1 0",
    // Repeat and indent codes; attribute 10 stays on into the next line.
    "SoChar 120", "SoChar 120", "SoChar 120", "SoParaIndents 576 0 576", "SoChar 121", "SoCharAttr 10 1",
    "SoBreak 1 0",
    // The full-width line, between the fixed margins.
    "SoChar 87", "SoCharAttr 10 0", "SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0",
    "SoParaMargins 288 2880", "SoParaIndents 288 0 288",
    // A region around one paragraph.
    "SoBreak 6 0", "SoRegion 3 1", "SoChar 82", "SoBreak 1 0", "SoBreak 7 0",
    // Marker code 10 inside a paragraph, and an empty paragraph.
    "SoChar 70", "SoSpecialChar 4 2", "SoChar 71", "SoBreak 1 0", "SoBreak 1 0",
    // A ragged ruler wider than 80 columns, and a full-width line under it.
    "SoParaMargins 0 14400", "SoParaIndents 0 0 0", "SoTabsBegin", "SoTabsEnd", "SoParaAlign 1",
    "SoChar 86", "SoParaMargins 0 23040", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 0 14400",
    "SoParaIndents 0 0 0",
    "SoBreak 2 0"};

// Continuation headers after a text header, then skip records and their
// continuations, a dropped record, and text headers again.
Bytes continued()
{
    DocBuilder d;
    d.line(FLAGS_SOFT, text("Ab"));
    d.continuation(FLAGS_SOFT, text("cd"));
    d.continuation(FLAGS_SOFT, {}); // an empty line ends the paragraph
    d.line_with_trailing(FLAGS_MARKER, text("ef"), text("tt"));
    d.continuation(FLAGS_MARKER, text("gh"), text("uu"));
    d.continuation(FLAGS_MARKER, {}, Bytes(10, 0) + Bytes{1}); // a marker line in a continuation
    d.continuation(FLAGS_MARKER, text("i"), Bytes(10, 0) + Bytes{1});
    d.line(FLAGS_PARA_END, text("j"));
    d.line(FLAGS_SOFT, text("k"));
    d.skip(0, text("hidden")); // the skip step ends the paragraph
    d.skip(8, Bytes(300, 'h'));
    d.skip(4, text("kkkkk")); // reaches the text step with no text
    d.skip_continuation(5, text("mmmmmmm"));
    d.line_with_trailing(FLAGS_DROP, text("dr"), text("opped"));
    d.line(FLAGS_PARA_END, text("n"));
    d.end_of_text();
    return d.bytes();
}

const Calls CONTINUED = default_restatement() + Calls{
    "SoChar 65", "SoChar 98", "SoChar 99", "SoChar 100", "SoBreak 1 0",
    "SoChar 101", "SoChar 102", "SoChar 103", "SoChar 104", "SoBreak 6 0", "SoRegion 1 3", "SoBreak 7 0",
    "SoChar 106", "SoBreak 1 0",
    "SoChar 107", "SoBreak 1 0",
    "SoBreak 1 0",
    "SoBreak 1 0", "SoBreak 1 0",
    "SoChar 110", "SoBreak 1 0",
    "SoBreak 2 0"};

} // namespace

TEST(Document, LetterTrace)
{
    EXPECT_EQ(join(decode_checked(letter())), join(LETTER));
}

TEST(Document, ContinuationAndSkipRecordsTrace)
{
    EXPECT_EQ(join(decode_checked(continued())), join(CONTINUED));
}

// Host reads of one byte, or of seven, give the same calls as whole-buffer
// reads: nothing depends on where a refill falls.
TEST(Document, SameTraceWhateverTheReadSize)
{
    struct Doc {
        const char *name;
        Bytes bytes;
        const Calls &want;
    } docs[] = {{"letter", letter(), LETTER}, {"continued", continued(), CONTINUED}};
    for (const Doc &d : docs) {
        for (uint32_t chunk : {1u, 7u}) {
            SCOPED_TRACE(std::string(d.name) + ", reads of " + std::to_string(chunk));
            EXPECT_EQ(join(decode_checked(d.bytes, chunk)), join(d.want));
        }
    }
}

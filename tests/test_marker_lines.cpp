// Marker lines: the eleventh trailing byte of a record names a region toggle,
// a special character, or nothing; such a record is consumed whole and its
// text is never decoded.  Any other code leaves the record to be decoded as a
// text line, the input back at its first body byte.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

// The calls of a whole document after the restatement that opens the read
// call, with the record's MarkerState at the end of the text.
struct Decoded {
    Calls calls;
    int markerState;
};

Decoded decode_body(const DocBuilder &d)
{
    Session s(d.bytes());
    EXPECT_EQ(s.open(), 0);
    Calls body = after_default_restatement(s.read_all());
    EXPECT_EQ(s.rec.userMismatches, 0);
    EXPECT_EQ(s.rec.unexpectedIds, 0);
    return {body, s.proc->MarkerState};
}

const Calls TEXT_AB = {"SoChar 65", "SoChar 66"};

} // namespace

// One marker line per code, each with the text "AB", in a row; the text
// shows only where the code is not a marker code.
TEST(MarkerLines, CodeTable)
{
    const Calls start1 = {"SoBreak 6 0", "SoRegion 1 3"};
    const Calls start2 = {"SoBreak 6 0", "SoRegion 2 3"};
    const Calls start3 = {"SoBreak 6 0", "SoRegion 3 1"};
    const Calls end = {"SoBreak 7 0"};
    const Calls special = {"SoSpecialChar 4 2"};

    struct Case {
        std::vector<int> codes;
        Calls want;
        int markerState;
    } cases[] = {
        {{0, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24}, {}, 0},
        {{1}, start1, 1},
        {{1, 1}, start1 + end, 0},
        {{2}, start2, 1},
        {{2, 2}, start2 + end, 0},
        {{1, 2}, start1 + end, 0},  // 1 and 2 end each other's regions
        {{2, 1, 1}, start2 + end + start1, 1},
        {{16}, start3, 2},
        {{16, 3}, start3 + end, 0}, // 3 and 16 end each other's regions
        {{3, 3}, start3 + end, 0},
        {{1, 3}, start1 + start3, 2}, // no end for the region still open
        {{1, 3, 1}, start1 + start3 + start1, 1},
        {{3, 1, 16}, start3 + start1 + start3, 2},
        {{10}, special, 0},
        {{1, 10}, start1 + special, 1}, // 10 leaves MarkerState alone
        {{1, 0, 9, 1}, start1 + end, 0},
        {{14}, TEXT_AB, 0},
        {{15, 19, 20, 21, 22, 23}, TEXT_AB + TEXT_AB + TEXT_AB + TEXT_AB + TEXT_AB + TEXT_AB, 0},
        {{25}, TEXT_AB, 0},
        {{255}, TEXT_AB, 0},
        {{1, 14, 1}, start1 + TEXT_AB + end, 0}, // a text line between leaves the region open
    };
    for (const Case &c : cases) {
        std::string name = "codes";
        DocBuilder d;
        for (int code : c.codes) {
            name += " " + std::to_string(code);
            d.marker(code, text("AB"));
        }
        d.end_of_text();
        SCOPED_TRACE(name);
        Decoded got = decode_body(d);
        EXPECT_EQ(join(got.calls), join(c.want + Calls{"SoBreak 2 0"}));
        EXPECT_EQ(got.markerState, c.markerState);
    }
}

// Where the marker code lies, how much of the record is examined, and where
// the input stands afterwards.  Each document ends with a line that shows
// the next record is read from its first byte.
TEST(MarkerLines, RecordGeometry)
{
    struct Case {
        const char *name;
        DocBuilder doc;
        Calls want;
    };
    std::vector<Case> cases;

    {
        // Exactly ten trailing bytes: not examined, although the byte after
        // them (the next header's first byte, 1) would open a region.
        DocBuilder d;
        d.line_with_trailing(FLAGS_MARKER, text("AB"), Bytes(10, 0));
        d.skip(0, {});
        d.end_of_text();
        cases.push_back({"ten trailing bytes", d, TEXT_AB + Calls{"SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // Eleven trailing bytes, the code the record's last byte; ten text bytes.
        DocBuilder d;
        d.marker(10, text("0123456789"));
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"code is the last byte", d, {"SoSpecialChar 4 2", "SoChar 67", "SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // 24 bytes after the code are skipped; they would open a region and
        // send characters if read as records.
        DocBuilder d;
        Bytes after = {1, 255, 30};
        after.resize(24, 'Z');
        d.marker(9, text("ABCDE"), FLAGS_MARKER, after);
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"24 bytes after the code", d, {"SoChar 67", "SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // The same with a code that is not a marker code: the whole record,
        // code and the bytes after it included, is one text line.
        DocBuilder d;
        Bytes after(24, 'Z');
        d.marker(25, text("ABCDE"), FLAGS_MARKER, after);
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"text line with 24 more trailing bytes", d,
                         {"SoChar 65", "SoChar 66", "SoChar 67", "SoChar 68", "SoChar 69", "SoChar 67",
                          "SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // A marker line's codes send nothing: repeat, tab, indent, attribute.
        DocBuilder d;
        d.marker(0, text("A") + repeat(3, 'x') + Bytes{9} + indent(4) + attr(ATTR_ID2));
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"codes in a marker line's text", d, {"SoChar 67", "SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // The marker code position lies beyond the end of the data: the record
        // is a text line, and the end of the data ends the text.
        DocBuilder d;
        d.raw({FLAGS_MARKER, 255, 30, 2, 'A', 'B', 0, 0, 0});
        cases.push_back({"code beyond the end of the data", d, TEXT_AB + Calls{"SoBreak 2 0"}});
    }
    {
        // A skip header with bit 16 goes to the text step with TextLen 0 and
        // its whole body as trailing bytes, so its eleventh body byte is a
        // marker code.
        DocBuilder d;
        Bytes body(10, 'x');
        body.push_back(2);
        body.push_back('y');
        d.skip(16, body);
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"skip header with bit 16", d,
                         {"SoBreak 6 0", "SoRegion 2 3", "SoChar 67", "SoBreak 1 0", "SoBreak 2 0"}});
    }
    {
        // A plain skip header passes through the skip step: its body is never
        // examined, even with a marker code at its eleventh byte.
        DocBuilder d;
        Bytes body(10, 'x');
        body.push_back(1);
        d.skip(0, body);
        d.line(FLAGS_PARA_END, text("C"));
        d.end_of_text();
        cases.push_back({"skip step", d, {"SoBreak 1 0", "SoChar 67", "SoBreak 1 0", "SoBreak 2 0"}});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join(decode_body(c.doc).calls), join(c.want));
    }
}

// A marker line is no line end: the paragraph that surrounds it flows on, and
// its characters count with the line that ends the paragraph.
TEST(MarkerLines, ParagraphFlowsAcross)
{
    DocBuilder d;
    d.line(FLAGS_SOFT, text("A"));
    d.marker(1);
    d.line(FLAGS_SOFT, text("B"));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("C"));
    d.end_of_text();
    EXPECT_EQ(join(decode_body(d).calls),
              join({"SoChar 65", "SoBreak 6 0", "SoRegion 1 3", "SoChar 66", "SoBreak 7 0", "SoChar 67",
                    "SoBreak 1 0", "SoBreak 2 0"}));
}

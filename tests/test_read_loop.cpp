// The read loop: the restatement that opens every read call, stopping at a
// paragraph break and resuming at the next record, the end of the text, and
// documents whose data ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

int count(const Calls &calls, const std::string &call)
{
    int n = 0;
    for (const std::string &c : calls)
        n += c == call;
    return n;
}

// A document of many record forms, with the offset after each record at
// which a paragraph ends.
struct Fixture {
    DocBuilder d;
    std::vector<uint32_t> breaks;

    Fixture()
    {
        d.plain(text("ab")).plain(text("cd")).plain({});
        mark();
        d.ruler(ruler_text(5, 65, {10, 20}));
        d.paragraph({text("Hi") + indent(3), text("there") + attr(ATTR_ID2)});
        mark();
        d.line_with_trailing(FLAGS_DROP, text("xx"), text("yy")); // dropped
        d.skip(0, text("zzz"));
        mark();
        d.line_with_trailing(FLAGS_MARKER, text("wide"), Bytes{1, 2}); // soft
        d.line(FLAGS_PARA_END, text("end") + attr(ATTR_OFF));
        mark();
        d.line(FLAGS_FULL_END, text("Full"));
        mark();
        d.skip(FLAGS_RULER, Bytes(300, 's'));
        mark();
        d.line255(2, text("long"));
        d.line(FLAGS_PARA_END, {});
        mark();
        d.line(FLAGS_SOFT, text("a")).continuation(FLAGS_SOFT, {});
        mark();
        d.end_of_text();
    }
    void mark() { breaks.push_back(static_cast<uint32_t>(d.size())); }
};

Calls after_ruler_restatement(const char *attr2)
{
    return {"SoParaMargins 720 9360", "SoParaIndents 720 0 720", "SoParaAlign 1", attr2,
            "SoCharAttr 3 0",         "SoCharAttr 4 0",          "SoCharAttr 11 0", "SoCharAttr 10 0",
            "SoTabsBegin",            "SoTabStop 1 0 0 1440",    "SoTabStop 1 0 0 2880", "SoTabsEnd",
            "SoCharHeight 24"};
}

} // namespace

// A host that stops at every break gets one paragraph per read call; each
// call restates the layout in force and resumes at the record after the
// break, so the calls together are those of one uninterrupted read.
TEST(ReadLoop, OneParagraphPerReadCall)
{
    Fixture f;
    Session s(f.d.bytes());
    std::vector<uint32_t> atBreak;
    s.rec.breakAnswer = [](int) { return 1; };
    s.rec.onParagraphBreak = [&] {
        EXPECT_EQ(s.proc->LineState, 1);
        atBreak.push_back(VwCharTell(s.stream));
    };
    ASSERT_EQ(s.open(), 0);

    std::vector<Calls> perCall;
    for (size_t i = 0; i <= f.breaks.size(); ++i) {
        perCall.push_back(s.read());
        EXPECT_EQ(s.proc->LineState, 1);
        if (i < f.breaks.size()) {
            EXPECT_EQ(VwCharTell(s.stream), f.breaks[i]) << "after paragraph " << i + 1;
        }
    }
    EXPECT_EQ(atBreak, f.breaks);

    Calls joined;
    for (size_t i = 0; i < perCall.size(); ++i) {
        const Calls &c = perCall[i];
        EXPECT_EQ(count(c, "SoBreak 1 0"), i < f.breaks.size() ? 1 : 0) << join(c);
        // The ruler comes in the second paragraph, attribute 2 is on in the
        // third and fourth.
        const Calls head = i <= 1 ? default_restatement()
                                  : after_ruler_restatement(i <= 3 ? "SoCharAttr 2 1" : "SoCharAttr 2 0");
        ASSERT_GE(c.size(), head.size());
        EXPECT_EQ(join(Calls(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(head.size()))), join(head))
            << "read call " << i + 1;
        joined = joined + Calls(c.begin() + static_cast<std::ptrdiff_t>(head.size()), c.end());
    }
    EXPECT_EQ(perCall.back().back(), "SoBreak 2 0");

    Calls whole = decode(f.d.bytes());
    whole.erase(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(default_restatement().size()));
    EXPECT_EQ(join(joined), join(whole));
}

// The whole fixture as one read, call by call.
TEST(ReadLoop, FixtureTrace)
{
    Fixture f;
    const Calls fullWidth = {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0",
                             "SoParaMargins 720 9360", "SoParaIndents 720 0 720"};
    Calls want = default_restatement() + Calls{"SoChar 97", "SoChar 98", "SoChar 99", "SoChar 100", "SoBreak 1 0",
                                               "SoParaMargins 720 9360", "SoParaIndents 720 0 720", "SoTabsBegin",
                                               "SoTabStop 1 0 0 1440", "SoTabStop 1 0 0 2880", "SoTabsEnd",
                                               "SoChar 72", "SoChar 105", "SoParaIndents 1152 0 1152",
                                               "SoChar 116", "SoChar 104", "SoChar 101", "SoChar 114",
                                               "SoChar 101", "SoCharAttr 2 1", "SoBreak 1 0",
                                               // the skip record
                                               "SoBreak 1 0",
                                               "SoChar 119", "SoChar 105", "SoChar 100", "SoChar 101",
                                               "SoChar 101", "SoChar 110", "SoChar 100", "SoCharAttr 2 0",
                                               "SoBreak 1 0", "SoChar 70", "SoChar 117", "SoChar 108",
                                               "SoChar 108"} +
                 fullWidth +
                 Calls{"SoBreak 1 0", // the long skip record
                       "SoChar 108", "SoChar 111", "SoChar 110", "SoChar 103", "SoBreak 1 0",
                       "SoChar 97", "SoBreak 1 0", "SoBreak 2 0"};
    EXPECT_EQ(join(decode(f.d.bytes())), join(want));
}

TEST(ReadLoop, EveryCallAfterTheEndReportsItAgain)
{
    DocBuilder withHeader;
    withHeader.ruler(ruler_text(5, 65, {10, 20})).line(FLAGS_PARA_END, text("x")).end_of_text();
    DocBuilder withoutHeader;
    withoutHeader.ruler(ruler_text(5, 65, {10, 20})).line(FLAGS_PARA_END, text("x"));
    // Records after the end-of-text header: each call after the end reads
    // one header, and reports the end again.
    DocBuilder recordsAfter;
    recordsAfter.ruler(ruler_text(5, 65, {10, 20})).line(FLAGS_PARA_END, text("x")).end_of_text();
    recordsAfter.line(FLAGS_PARA_END, text("after")).line(FLAGS_SOFT, text("the")).ruler(ruler_text(1, 9));
    recordsAfter.marker(1).line(FLAGS_SOFT, text("end"));
    for (const DocBuilder *d : {&withHeader, &withoutHeader, &recordsAfter}) {
        // Where each call leaves the stream, read in place and one byte at
        // a time.
        std::vector<uint32_t> positions[2];
        for (int one = 0; one < 2; ++one) {
            Session s(d->bytes(), one ? 1 : UINT32_MAX);
            ASSERT_EQ(s.open(), 0);
            s.read_all();
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(join(s.read()), join(after_ruler_restatement("SoCharAttr 2 0") + Calls{"SoBreak 2 0"}));
                positions[one].push_back(VwCharTell(s.stream));
            }
            EXPECT_EQ(s.proc->AtEnd, 1);
            EXPECT_EQ(s.proc->LineState, 1);
        }
        EXPECT_EQ(positions[0], positions[1]);
    }
}

// However the data is cut, the text ends: every read call returns, and
// within as many calls as the whole document has paragraphs and a few more,
// one reports the end; every call after it reports the end again.
TEST(ReadLoop, DocumentCutAtEveryLengthEnds)
{
    Fixture f;
    const Bytes &all = f.d.bytes();
    const int bound = static_cast<int>(f.breaks.size()) + 3;
    for (uint32_t chunk : {UINT32_MAX, 3u}) {
        for (size_t n = 6; n <= all.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " bytes, host reads of " + std::to_string(chunk));
            Session s(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)), chunk);
            s.rec.breakAnswer = [](int) { return 1; };
            ASSERT_EQ(s.open(), 0);
            int calls = 0;
            bool ended = false;
            while (!ended && calls < bound) {
                Calls c = s.read();
                ++calls;
                ended = !c.empty() && c.back() == "SoBreak 2 0";
                EXPECT_LE(count(c, "SoBreak 1 0") + count(c, "SoBreak 2 0"), 1) << join(c);
            }
            ASSERT_TRUE(ended) << "no end after " << calls << " read calls";
            Calls again = s.read();
            EXPECT_EQ(again.back(), "SoBreak 2 0");
            EXPECT_EQ(count(again, "SoBreak 1 0"), 0);
            EXPECT_EQ(s.rec.userMismatches, 0);
            EXPECT_EQ(s.rec.unexpectedIds, 0);
        }
    }
}

// The body of a skip record is all that record has: nothing after it is
// taken for its trailing bytes, and the next record is read whole.
TEST(ReadLoop, SkipRecordLeavesNoTrailingBytes)
{
    struct Case {
        const char *what;
        Bytes skipBody, next;
        Calls want;
    };
    const Case cases[] = {
        {"short body", text("ab"), text("Hi"), Calls{"SoChar 72", "SoChar 105"}},
        // The next record's eleventh byte is the marker code 10.
        {"body longer than ten", text("abcdefghijkl"), text("ABCDEFG") + Bytes{10} + text("HI"),
         Calls{"SoChar 65", "SoChar 66", "SoChar 67", "SoChar 68", "SoChar 69", "SoChar 70", "SoChar 71",
               "SoChar 72", "SoChar 73"}},
        {"empty body", {}, text("Hi"), Calls{"SoChar 72", "SoChar 105"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocBuilder d;
        d.skip(0, c.skipBody).line(FLAGS_PARA_END, c.next).end_of_text();
        EXPECT_EQ(join(decode(d.bytes())),
                  join(default_restatement() + Calls{"SoBreak 1 0"} + c.want + Calls{"SoBreak 1 0", "SoBreak 2 0"}));
    }
}

// A text line with no text decodes nothing and goes straight to its line
// end, which skips whatever trailing bytes it has.
TEST(ReadLoop, TextLineWithoutText)
{
    struct Case {
        const char *what;
        DocBuilder d;
        Calls want;
    };
    std::vector<Case> cases;
    cases.push_back({"empty line ending the paragraph", DocBuilder().line(FLAGS_PARA_END, {}), {"SoBreak 1 0"}});
    cases.push_back({"empty line of flag byte 0", DocBuilder().line(FLAGS_SOFT, {}), {"SoBreak 1 0"}});
    cases.push_back({"empty plain line", DocBuilder().plain({}), {"SoBreak 1 0"}});
    cases.push_back({"empty continuation", DocBuilder().line(FLAGS_SOFT, text("a")).continuation(FLAGS_SOFT, {}),
                     {"SoChar 97", "SoBreak 1 0"}});
    cases.push_back({"trailing bytes only",
                     DocBuilder().line_with_trailing(FLAGS_MARKER, {}, Bytes{'x', 'y', 'z'}).line(FLAGS_PARA_END,
                                                                                                 text("A")),
                     {"SoChar 65", "SoBreak 1 0"}});
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.d.end_of_text();
        EXPECT_EQ(join(decode(c.d.bytes())), join(default_restatement() + c.want + Calls{"SoBreak 2 0"}));
    }
}

// Headers of every form, read in one step where the buffer holds them, make
// the calls and leave the positions of headers read one byte at a time: a
// pad line before them puts each offset of their records on the buffer's
// end.  Among them: running text of flag byte 0 and 4, empty or not, and of
// length 255, which has rules of its own; records with a text-length byte
// (a ruler, markers, one of length 0); a continuation of each kind of
// flagged header; skip and plain-looking ones.
TEST(ReadLoop, HeadersAcrossTheBufferEndMatchOneByteAtATime)
{
    const auto records = [](DocBuilder &d) {
        d.line(FLAGS_SOFT, text("soft")).line(FLAGS_SOFT, {}).line(FLAGS_PARA_END, text("end"));
        d.line(FLAGS_PARA_END, {}).line(FLAGS_SOFT, text("a")).continuation(FLAGS_SOFT, text("b"));
        d.line255(FLAGS_SOFT, text("long soft")).line255(FLAGS_PARA_END, text("long end"));
        d.ruler(ruler_text(3, 60, {8, 16}), true).line(FLAGS_FULL_END, text("wide"));
        d.marker(1).marker(10, text("m")).marker(1).line_with_trailing(FLAGS_MARKER, text("w"), Bytes{1, 2});
        d.continuation(FLAGS_MARKER, text("c"), Bytes{3}).raw({FLAGS_MARKER, 255, 0});
        d.skip(0, text("zz")).skip_continuation(1, text("y")).line(2, text("special"));
    };
    DocBuilder once;
    records(once);
    constexpr int PAD_LINE = 200; // a pad line's bytes, its header's three counted
    for (int pad = 0; pad <= static_cast<int>(once.size()); ++pad) {
        DocBuilder d;
        for (int left = pad; left >= 0; left -= PAD_LINE)
            d.line(FLAGS_SOFT, text(std::string(static_cast<size_t>(left < PAD_LINE ? left : PAD_LINE - 3), 'p')));
        while (d.size() < 2 * VW_STREAM_BUFSIZE)
            records(d);
        d.end_of_text();
        std::vector<Calls> calls;
        std::vector<std::vector<uint32_t>> positions;
        for (uint32_t chunk : {1u, UINT32_MAX}) {
            Session s(d.bytes(), chunk);
            std::vector<uint32_t> atBreak;
            s.rec.onParagraphBreak = [&] { atBreak.push_back(VwCharTell(s.stream)); };
            ASSERT_EQ(s.open(), 0);
            calls.push_back(s.read_all());
            positions.push_back(atBreak);
        }
        EXPECT_EQ(join(calls[1]), join(calls[0])) << "pad " << pad;
        EXPECT_EQ(positions[1], positions[0]) << "pad " << pad;
    }
}

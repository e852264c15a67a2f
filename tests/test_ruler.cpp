// Ruler lines: margins, justification and tab stops drawn one column per
// byte, applied or only walked over by the apply byte, and the tab table as
// SoTabStop calls.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

struct Stop {
    int type; // TabRecord Type: 1 left, 3 centred, 4 decimal
    int col;
};

std::string stop_call(Stop s)
{
    return "SoTabStop " + std::to_string(s.type) + " " + (s.type == 4 ? "46" : "0") + " 0 " +
           std::to_string(s.col * 144);
}

// What an applied ruler sends: margins, indents, the tab table, and the
// alignment when the request changes it (align 0: none sent).
Calls applied(int left, int right, const std::vector<Stop> &stops, int align = 0)
{
    Calls c = {"SoParaMargins " + std::to_string(left * 144) + " " + std::to_string(right * 144),
               "SoParaIndents " + std::to_string(left * 144) + " 0 " + std::to_string(left * 144), "SoTabsBegin"};
    for (Stop s : stops)
        c.push_back(stop_call(s));
    c.push_back("SoTabsEnd");
    if (align)
        c.push_back("SoParaAlign " + std::to_string(align));
    return c;
}

int16_t stop_count(const Calls &calls)
{
    int16_t n = 0;
    for (const std::string &c : calls)
        n = static_cast<int16_t>(n + (c.rfind("SoTabStop", 0) == 0));
    return n;
}

Bytes dashes(int n) { return Bytes(static_cast<size_t>(n), '-'); }

// The calls of a document's first read call after its opening restatement.
struct Read {
    Calls calls;
    int16_t tabCount;
    int32_t rulerPos;
    int leftCol, rightCol, justify;
};

Read read_body(const DocBuilder &d)
{
    Session s(d.bytes());
    EXPECT_EQ(s.open(), 0);
    Calls body = after_default_restatement(s.read_all());
    EXPECT_EQ(s.rec.userMismatches, 0);
    EXPECT_EQ(s.rec.unexpectedIds, 0);
    return {body,
            s.proc->TabCount,
            s.proc->RulerPos,
            s.proc->LeftCol,
            s.proc->RightCol,
            s.proc->Justify};
}

} // namespace

// One applied ruler per case, as the first line of the document.
TEST(Ruler, AppliedRulerTexts)
{
    const Bytes pad10 = dashes(10);
    struct Case {
        const char *name;
        Bytes ruler_text;
        Calls want;
        int leftCol, rightCol, justify;
    } cases[] = {
        {"margins and two T stops", ruler_text(5, 65, {10, 20}), applied(5, 65, {{1, 10}, {1, 20}}), 5, 65, 0},
        {"J requests justification", ruler_text(5, 65, {10, 20}, true), applied(5, 65, {{1, 10}, {1, 20}}, 4), 5, 65,
         1},
        {"no L, R or J keeps the margins", text("--T"), applied(0, 80, {{1, 2}}), 0, 80, 0},
        {"single characters of each kind", text("-A-I-T-X-^-a-i-N-"),
         applied(0, 80, {{1, 1}, {1, 3}, {1, 5}, {1, 7}, {1, 9}, {1, 11}, {1, 13}, {4, 15}}), 0, 80, 0},
        {"single N", text("-------N"), applied(0, 80, {{4, 7}}), 0, 80, 0},
        {"repeated T", pad10 + repeat(3, 'T') + text("T"), applied(0, 80, {{1, 10}, {1, 11}, {1, 12}, {1, 13}}), 0,
         80, 0},
        {"repeated X", pad10 + repeat(3, 'X') + text("T"), applied(0, 80, {{1, 10}, {1, 13}}), 0, 80, 0},
        {"repeated A", pad10 + repeat(3, 'A') + text("T"), applied(0, 80, {{1, 12}, {1, 13}}), 0, 80, 0},
        {"repeated I, a, i", pad10 + repeat(3, 'I') + repeat(3, 'a') + repeat(3, 'i'),
         applied(0, 80, {{1, 12}, {1, 15}, {1, 18}}), 0, 80, 0},
        {"repeated N", pad10 + repeat(3, 'N') + text("T"), applied(0, 80, {{4, 12}, {1, 13}}), 0, 80, 0},
        {"five repeated ^", pad10 + repeat(5, '^') + text("T"), applied(0, 80, {{3, 12}, {1, 15}}), 0, 80, 0},
        {"four repeated ^", pad10 + repeat(4, '^') + text("T"), applied(0, 80, {{3, 11}, {1, 14}}), 0, 80, 0},
        {"repeated L, R, J and 244 only take columns",
         repeat(3, 'L') + repeat(3, 'R') + repeat(3, 'J') + repeat(3, 244) + text("T"), applied(0, 80, {{1, 12}}),
         0, 80, 0},
        {"a run of no columns", text("T") + repeat(0, 'A') + repeat(0, 'T') + text("T"),
         applied(0, 80, {{1, 0}, {1, 0}, {1, 1}}), 0, 80, 0},
        {"two stops at one column are each sent", text("---T") + repeat(0, '^') + repeat(1, 'A'),
         applied(0, 80, {{1, 3}, {3, 4}, {1, 4}}), 0, 80, 0},
        {"the last of R and J decides", text("L--J--R"), applied(0, 6, {}), 0, 6, 0},
        {"J after R", text("-L-R--J"), applied(1, 6, {}, 4), 1, 6, 1},
        {"empty ruler text", {}, applied(0, 80, {}), 0, 80, 0},
        // Columns past 255: the margins store 255, stops keep their columns.
        {"margins past column 255", repeat(255, '-') + dashes(10) + text("L") + dashes(20) + text("T") +
                                        dashes(10) + text("J"),
         applied(255, 255, {{1, 286}}, 4), 255, 255, 1},
        // More than 160 stops: the table keeps the first 160.
        {"stops past the 160th", repeat(200, 'T') + text("N"),
         applied(0, 80, [] {
             std::vector<Stop> v;
             for (int c = 0; c < 160; ++c)
                 v.push_back({1, c});
             return v;
         }()),
         0, 80, 0},
        {"the 160th stop is kept", text("N") + repeat(158, 'T') + text("A") + text("X"),
         applied(0, 80, [] {
             std::vector<Stop> v{{4, 0}};
             for (int c = 1; c < 159; ++c)
                 v.push_back({1, c});
             v.push_back({1, 159});
             return v;
         }()),
         0, 80, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocBuilder d;
        size_t rulerPos = d.next_ruler_pos();
        d.ruler(c.ruler_text);
        d.line(FLAGS_PARA_END, text("Z"));
        d.end_of_text();
        Read got = read_body(d);
        EXPECT_EQ(join(got.calls), join(c.want + Calls{"SoChar 90", "SoBreak 1 0", "SoBreak 2 0"}));
        EXPECT_EQ(got.rulerPos, static_cast<int32_t>(rulerPos));
        EXPECT_EQ(got.tabCount, stop_count(c.want));
        EXPECT_EQ(got.leftCol, c.leftCol);
        EXPECT_EQ(got.rightCol, c.rightCol);
        EXPECT_EQ(got.justify, c.justify);
    }
}

// SoParaAlign goes out only when a ruler's request changes Justify; a ruler
// without "R" and "J", or with them only in repeat codes, requests nothing.
TEST(Ruler, AlignmentOnlyOnChange)
{
    DocBuilder d;
    d.ruler(ruler_text(5, 65, {10}, true));
    d.ruler(ruler_text(5, 65, {10}, true));
    d.ruler(text("--") + repeat(3, 'R') + text("T"));
    d.ruler(ruler_text(2, 40, {}));
    d.ruler(ruler_text(2, 40, {}));
    d.ruler(ruler_text(2, 40, {}, true));
    d.end_of_text();
    Read got = read_body(d);
    Calls want = applied(5, 65, {{1, 10}}, 4) + applied(5, 65, {{1, 10}}) + applied(5, 65, {{1, 5}}) +
                 applied(2, 40, {}, 1) + applied(2, 40, {}) + applied(2, 40, {}, 4) + Calls{"SoBreak 2 0"};
    EXPECT_EQ(join(got.calls), join(want));
    EXPECT_EQ(got.justify, 1);
}

// A ruler whose apply byte is not 0 sends nothing and only empties the tab
// table; the empty table reaches the host with the next read call, under the
// margins and alignment of the ruler applied before.
TEST(Ruler, UnappliedRulerEmptiesTheTableSilently)
{
    DocBuilder d;
    size_t rulerPos = d.next_ruler_pos();
    d.ruler(ruler_text(5, 65, {10, 20}, true));
    d.ruler(ruler_text(2, 30, {3, 4}), false);
    d.ruler({}, false); // TextLen 1
    d.line(FLAGS_PARA_END, text("A"));
    d.end_of_text();

    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    s.rec.breakAnswer = [](int) { return 1; };
    Calls first = s.read();
    Calls want = default_restatement() + applied(5, 65, {{1, 10}, {1, 20}}, 4) + Calls{"SoChar 65", "SoBreak 1 0"};
    EXPECT_EQ(join(first), join(want));
    EXPECT_EQ(s.proc->TabCount, 0);
    EXPECT_EQ(s.proc->RulerPos, static_cast<int32_t>(rulerPos));
    EXPECT_EQ(s.proc->LeftCol, 5);
    EXPECT_EQ(s.proc->RightCol, 65);
    EXPECT_EQ(s.proc->Justify, 1);

    Calls second = s.read();
    EXPECT_EQ(join(second), join({"SoParaMargins 720 9360", "SoParaIndents 720 0 720", "SoParaAlign 4",
                                  "SoCharAttr 2 0", "SoCharAttr 3 0", "SoCharAttr 4 0", "SoCharAttr 11 0",
                                  "SoCharAttr 10 0", "SoTabsBegin", "SoTabsEnd", "SoCharHeight 24", "SoBreak 2 0"}));
}

// The apply byte is the eleventh trailing byte whatever the record's length;
// bytes after it are trailing bytes that the line end skips.
TEST(Ruler, TrailingBytesAfterTheApplyByteAreSkipped)
{
    DocBuilder d;
    d.ruler(ruler_text(0, 20, {4}), true, FLAGS_RULER, {4, 255, 1, 'Y'});
    d.ruler(ruler_text(0, 30, {6}), false, FLAGS_RULER, {4, 255, 1, 'Y', 0, 0, 0});
    d.line(FLAGS_PARA_END, text("Z"));
    d.end_of_text();
    Read got = read_body(d);
    EXPECT_EQ(join(got.calls), join(applied(0, 20, {{1, 4}}) + Calls{"SoChar 90", "SoBreak 1 0", "SoBreak 2 0"}));
}

// A document that ends inside a ruler line: the apply byte reads as the end of
// the data, so the ruler is walked but not applied, and the text ends.
TEST(Ruler, CutShortByTheEndOfTheData)
{
    for (bool rulerBefore : {false, true}) {
        SCOPED_TRACE(rulerBefore ? "after an applied ruler" : "first ruler");
        DocBuilder d;
        size_t rulerPos = d.next_ruler_pos();
        if (rulerBefore)
            d.ruler(ruler_text(5, 65, {10}));
        // Flags 8, length 40, TextLen 30, then only part of the ruler text.
        d.raw({FLAGS_RULER, 255, 40, 30, '[', 'L', '-', 'T', '-', 'R'});
        Read got = read_body(d);
        Calls want = rulerBefore ? applied(5, 65, {{1, 10}}) : Calls{};
        EXPECT_EQ(join(got.calls), join(want + Calls{"SoBreak 2 0"}));
        EXPECT_EQ(got.tabCount, 0);
        EXPECT_EQ(got.rulerPos, rulerBefore ? static_cast<int32_t>(rulerPos) : -1);
        EXPECT_EQ(got.leftCol, rulerBefore ? 5 : 0);
        EXPECT_EQ(got.rightCol, rulerBefore ? 65 : 80);
    }
}

// Every read call sends the tab table in force, one SoTabStop per entry with
// the record's fields as the host sees them.
TEST(Ruler, TabTableIsRestatedByEveryReadCall)
{
    DocBuilder d;
    d.ruler(text("L------N") + dashes(12) + repeat(5, '^') + text("--T-J"));
    d.line(FLAGS_PARA_END, text("A"));
    d.line(FLAGS_PARA_END, text("B"));
    d.end_of_text();
    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    s.rec.breakAnswer = [](int) { return 1; };
    s.read();
    Calls second = s.read();
    EXPECT_EQ(join(second),
              join({"SoParaMargins 0 4176", "SoParaIndents 0 0 0", "SoParaAlign 4", "SoCharAttr 2 0",
                    "SoCharAttr 3 0", "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0", "SoTabsBegin",
                    "SoTabStop 4 46 0 1008", "SoTabStop 3 0 0 3168", "SoTabStop 1 0 0 3888", "SoTabsEnd",
                    "SoCharHeight 24", "SoChar 66", "SoBreak 1 0"}));
}

// Rulers read in place, from the buffer, make the calls of rulers read one
// byte at a time: host reads of one byte leave the buffer nothing beyond the
// byte being walked, reads of 700 bytes end the buffer here and there.  A
// pad line before the rulers puts each offset of their records on the
// buffer's end, where the walk starts again from the ruler's text after the
// apply byte is read.  Among the rulers: every acting character, runs of
// each, a run of "T" beyond the table, a text that ends with a repeat code
// (its operands read from the trailing bytes), one left unapplied, and the
// longest.
TEST(Ruler, RulersAcrossTheBufferEndMatchOneByteAtATime)
{
    constexpr uint8_t REPEAT_CODE = 244; // count, character
    const Bytes rulers[] = {
        ruler_text(5, 70, {10, 20, 30, 40, 50, 60}),
        text("-A-I-T-X-^-a-i-N-L--J") + repeat(4, '^') + repeat(3, 'T') + repeat(2, 'N') + repeat(0, 'A'),
        repeat(9, 'X') + repeat(5, 'a') + repeat(7, 'i') + repeat(3, 'I') + text("R") + repeat(1, 'A'),
        text("L--T") + repeat(200, 'T') + text("N"),
        text("--L---T---") + Bytes{REPEAT_CODE},
        text("--L---T---") + Bytes{REPEAT_CODE, 6},
        ruler_text(10, 240, {15, 25, 35, 45, 100, 200, 239}, true),
    };
    for (int pad = 0; pad < 90; ++pad) {
        DocBuilder d;
        d.line(FLAGS_SOFT, text(std::string(static_cast<size_t>(pad), 'p')));
        for (int i = 0; d.size() < 3 * VW_STREAM_BUFSIZE; ++i) {
            d.ruler(rulers[i % 7], i % 9 != 4);
            d.line(FLAGS_PARA_END, text("x"));
        }
        d.end_of_text();
        const Calls want = decode(d.bytes(), 1);
        ASSERT_NE(want, Calls{"refused"});
        for (uint32_t chunk : {UINT32_MAX, 700u})
            EXPECT_EQ(join(decode(d.bytes(), chunk)), join(want)) << "pad " << pad << ", reads of " << chunk;
    }
}

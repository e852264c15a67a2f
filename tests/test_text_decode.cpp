// Text decoding through whole documents: every text byte, the repeat,
// indent and escape codes, the five character attributes, codes that run
// past the text or past the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "random_doc.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

Calls chars(const std::string &s)
{
    Calls c;
    for (unsigned char ch : s)
        c.push_back("SoChar " + std::to_string(ch));
    return c;
}

Calls times(int n, const std::string &call) { return Calls(static_cast<size_t>(n), call); }

// What the text lines of `doc` send: its calls without the opening
// restatement, `preamble` (what comes before the text, such as a ruler's
// calls) and the end of the text.
Calls text_calls(const Bytes &doc, const Calls &preamble = {})
{
    Calls all = decode(doc);
    Calls head = default_restatement() + preamble;
    EXPECT_GE(all.size(), head.size() + 1) << join(all);
    if (all.size() < head.size() + 1)
        return all;
    EXPECT_EQ(join(Calls(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head.size()))), join(head));
    EXPECT_EQ(all.back(), "SoBreak 2 0");
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(head.size()), all.end() - 1);
}

// What one paragraph-ending line of `body` sends, its break included.
Calls line_calls(const Bytes &body)
{
    return text_calls(DocBuilder().line(FLAGS_PARA_END, body).end_of_text().bytes());
}

struct CodeCase {
    const char *what;
    Bytes body;
    Calls want; // before the line's SoBreak 1 0
};

void check_cases(const std::vector<CodeCase> &cases)
{
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(join(line_calls(c.body)), join(c.want + Calls{"SoBreak 1 0"}));
    }
}

} // namespace

TEST(TextDecode, EverySingleByteCode)
{
    Bytes body;
    Calls want;
    for (int b = 0; b < 256; ++b) {
        if (b == 244 || b == 245 || b == 248)
            continue; // codes with operands
        body.push_back(static_cast<uint8_t>(b));
        if (b == 9)
            want.push_back("SoSpecialChar 1 1");
        else if (b == 16 || b == 17 || (b >= 30 && b <= 243) || b == 246 || b == 247 || b >= 249)
            want.push_back("SoChar " + std::to_string(b));
    }
    ASSERT_EQ(body.size(), 253u);
    EXPECT_EQ(join(line_calls(body)), join(want + Calls{"SoBreak 1 0"}));
}

TEST(TextDecode, RepeatAndIndentCodes)
{
    check_cases({
        {"three of a character", repeat(3, 42), times(3, "SoChar 42")},
        {"none", repeat(0, 42) + text("A"), chars("A")},
        {"the code takes three bytes", repeat(2, 'x') + text("y"), chars("xxy")},
        {"a run of tabs", repeat(2, 9), times(2, "SoSpecialChar 1 1")},
        {"a run of a code that sends nothing alone", repeat(2, 0), times(2, "SoChar 0")},
        {"a run of code bytes", repeat(2, 244) + repeat(1, 248) + repeat(1, 29),
         Calls{"SoChar 244", "SoChar 244", "SoChar 248", "SoChar 29"}},
        {"the longest run", repeat(255, 'a'), times(255, "SoChar 97")},
        {"indent 0", indent(0), Calls{"SoParaIndents 0 0 0"}},
        {"indent 4", indent(4) + text("A"), Calls{"SoParaIndents 576 0 576", "SoChar 65"}},
        {"indent 255", indent(255), Calls{"SoParaIndents 36720 0 36720"}},
    });
}

TEST(TextDecode, IndentCountsFromTheLeftMargin)
{
    DocBuilder d;
    d.ruler(ruler_text(10, 65));
    d.line(FLAGS_PARA_END, indent(4)).end_of_text();
    Calls ruler = {"SoParaMargins 1440 9360", "SoParaIndents 1440 0 1440", "SoTabsBegin", "SoTabsEnd"};
    EXPECT_EQ(join(text_calls(d.bytes(), ruler)), join(Calls{"SoParaIndents 2016 0 2016", "SoBreak 1 0"}));
}

TEST(TextDecode, AttributeBytes)
{
    const Calls allOff = {"SoCharAttr 2 0", "SoCharAttr 3 0", "SoCharAttr 4 0", "SoCharAttr 11 0"};
    check_cases({
        {"on once, then off", attr(4) + attr(4) + attr(0), Calls{"SoCharAttr 2 1", "SoCharAttr 2 0"}},
        {"three at once, in order", attr(76), Calls{"SoCharAttr 2 1", "SoCharAttr 3 1", "SoCharAttr 4 1"}},
        {"all four, then all off", attr(206) + attr(0),
         Calls{"SoCharAttr 2 1", "SoCharAttr 3 1", "SoCharAttr 4 1", "SoCharAttr 11 1"} + allOff},
        {"one on leaves the others on", attr(4) + attr(128) + attr(8),
         Calls{"SoCharAttr 2 1", "SoCharAttr 11 1", "SoCharAttr 3 1"}},
        {"off reports in the order 2, 3, 4, 11", attr(128) + attr(64) + attr(8) + attr(4) + attr(0),
         Calls{"SoCharAttr 11 1", "SoCharAttr 4 1", "SoCharAttr 3 1", "SoCharAttr 2 1"} + allOff},
        {"bits 1, 2, 16, 32 alone switch everything off", attr(4) + attr(1) + attr(64) + attr(2) + attr(8) +
                                                              attr(16) + attr(128) + attr(32),
         Calls{"SoCharAttr 2 1", "SoCharAttr 2 0", "SoCharAttr 4 1", "SoCharAttr 4 0", "SoCharAttr 3 1",
               "SoCharAttr 3 0", "SoCharAttr 11 1", "SoCharAttr 11 0"}},
        {"off with nothing on sends nothing", attr(0) + text("A"), chars("A")},
        {"208 to 223 toggle attribute 10", attr(208) + attr(215) + attr(208) + attr(223),
         Calls{"SoCharAttr 10 1", "SoCharAttr 10 0", "SoCharAttr 10 1", "SoCharAttr 10 0"}},
        {"any other attribute byte switches 10 off first", attr(208) + attr(4),
         Calls{"SoCharAttr 10 1", "SoCharAttr 10 0", "SoCharAttr 2 1"}},
        {"off switches 10 off too", attr(208) + attr(0), Calls{"SoCharAttr 10 1", "SoCharAttr 10 0"}},
        {"207 only switches 10 off", attr(4) + attr(208) + attr(207) + attr(207) + attr(0),
         Calls{"SoCharAttr 2 1", "SoCharAttr 10 1", "SoCharAttr 10 0", "SoCharAttr 2 0"}},
        {"224 to 255 only switch 10 off", attr(208) + attr(230) + attr(208) + attr(255) + attr(208) + attr(224) +
                                              attr(242),
         Calls{"SoCharAttr 10 1", "SoCharAttr 10 0", "SoCharAttr 10 1", "SoCharAttr 10 0", "SoCharAttr 10 1",
               "SoCharAttr 10 0"}},
        {"207 and up with 10 off send nothing", attr(207) + attr(224) + attr(255) + text("A"), chars("A")},
    });
}

TEST(TextDecode, EscapesWithOperandsSendNothing)
{
    for (int sub : {241, 244, 245, 248, 249, 252, 253}) {
        SCOPED_TRACE("sub-code " + std::to_string(sub));
        // The operands are not text, and attribute 10 stays on across them.
        EXPECT_EQ(join(line_calls(attr(208) + escape4(sub, 'A', 4) + text("C") + attr(0))),
                  join(Calls{"SoCharAttr 10 1", "SoChar 67", "SoCharAttr 10 0", "SoBreak 1 0"}));
    }
}

// The attributes carry from line to line and from one read call to the
// next, where the restatement reports them as they are.
TEST(TextDecode, AttributesCarryAcrossReadCalls)
{
    DocBuilder d;
    d.line(FLAGS_PARA_END, text("A") + attr(76) + attr(208));
    d.line(FLAGS_PARA_END, attr(4) + text("B"));
    d.line(FLAGS_PARA_END, attr(0));
    d.end_of_text();
    Session s(d.bytes());
    s.rec.breakAnswer = [](int) { return 1; };
    ASSERT_EQ(s.open(), 0);
    s.read();
    Calls second = s.read();
    Calls third = s.read();

    auto restatement = [](const char *a2, const char *a3, const char *a4, const char *a11, const char *a10) {
        Calls r = default_restatement();
        r[3] = a2, r[4] = a3, r[5] = a4, r[6] = a11, r[7] = a10;
        return r;
    };
    EXPECT_EQ(join(second),
              join(restatement("SoCharAttr 2 1", "SoCharAttr 3 1", "SoCharAttr 4 1", "SoCharAttr 11 0",
                               "SoCharAttr 10 1") +
                   Calls{"SoCharAttr 10 0", "SoChar 66", "SoBreak 1 0"}));
    EXPECT_EQ(join(third),
              join(restatement("SoCharAttr 2 1", "SoCharAttr 3 1", "SoCharAttr 4 1", "SoCharAttr 11 0",
                               "SoCharAttr 10 0") +
                   Calls{"SoCharAttr 2 0", "SoCharAttr 3 0", "SoCharAttr 4 0", "SoBreak 1 0"}));
}

// Only single characters count toward the line's characters, and a line of
// flag byte 0 that sent none ends the paragraph.
TEST(TextDecode, WhatCountsAsACharacter)
{
    struct Case {
        Bytes body;
        bool counts;
    };
    const Case cases[] = {
        {text("A"), true},    {{16}, true},        {{17}, true},         {{30}, true},
        {{246}, true},        {{255}, true},       {{9}, false},         {{0, 5, 13, 29}, false},
        {repeat(3, 'x'), false}, {indent(2), false}, {attr(4), false},   {escape4(241), false},
    };
    for (const Case &c : cases) {
        DocBuilder d;
        d.line(FLAGS_SOFT, c.body).line(FLAGS_PARA_END, text("Z")).end_of_text();
        Calls got = text_calls(d.bytes());
        int breaks = 0;
        for (const std::string &call : got)
            breaks += call == "SoBreak 1 0";
        EXPECT_EQ(breaks, c.counts ? 1 : 2) << "first text byte " << int(c.body[0]) << "\n" << join(got);
    }
}

// A code that starts in the text reads its operands from the bytes after
// it; the line end then skips the trailing count from where the code ended.
TEST(TextDecode, CodesRunningPastTheText)
{
    struct Case {
        const char *what;
        Bytes text, trailing;
        int overrun;
        Calls want;
    };
    const Case cases[] = {
        {"repeat in the last byte", text("A") + Bytes{244}, Bytes{3, 'x', 'p', 'p'}, 2,
         Calls{"SoChar 65", "SoChar 120", "SoChar 120", "SoChar 120"}},
        {"repeat in the last two bytes", text("A") + Bytes{244, 2}, Bytes{'y', 'p'}, 1,
         Calls{"SoChar 65", "SoChar 121", "SoChar 121"}},
        {"indent", text("A") + Bytes{245}, Bytes{5, 'p'}, 1, Calls{"SoChar 65", "SoParaIndents 720 0 720"}},
        {"attribute", text("A") + Bytes{248}, Bytes{4, 'p'}, 1, Calls{"SoChar 65", "SoCharAttr 2 1"}},
        {"escape with operands", text("A") + Bytes{248, 241}, Bytes{'p', 'p', 'p'}, 2, Calls{"SoChar 65"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocBuilder d;
        d.line_with_trailing(FLAGS_MARKER, c.text, c.trailing);
        d.raw(Bytes(static_cast<size_t>(c.overrun), 'q')); // skipped by the line end
        d.line(FLAGS_PARA_END, text("Z") + attr(0)).end_of_text();
        Calls want = c.want + chars("Z");
        if (c.want.back() == "SoCharAttr 2 1")
            want.push_back("SoCharAttr 2 0");
        EXPECT_EQ(join(text_calls(d.bytes())), join(want + Calls{"SoBreak 1 0"}));
    }
}

// A code whose operands lie beyond the end of the data sends nothing; the
// document then ends with the data.
TEST(TextDecode, OperandsBeyondTheEndOfTheData)
{
    struct Case {
        const char *what;
        Bytes body;
        size_t kept; // bytes of the body left in the file
        Calls want;
    };
    const Case cases[] = {
        {"repeat without count", text("A") + repeat(3, 'x'), 2, chars("A")},
        {"repeat without character", text("A") + repeat(3, 'x'), 3, chars("A")},
        {"repeat cut, more text declared", text("A") + repeat(3, 'x') + text("BCD"), 3, chars("A")},
        {"indent without count", text("A") + indent(4), 2, chars("A")},
        {"escape without sub-code", attr(208) + text("A") + attr(4), 4, Calls{"SoCharAttr 10 1", "SoChar 65"}},
        {"escape without operands", text("A") + escape4(241, 1, 2), 3, chars("A")},
        {"escape without its second operand", text("A") + escape4(241, 1, 2), 4, chars("A")},
        {"single bytes", text("ABCD"), 2, chars("AB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes doc = DocBuilder().line(FLAGS_PARA_END, c.body).bytes();
        doc.resize(doc.size() - (c.body.size() - c.kept));
        EXPECT_EQ(join(text_calls(doc)), join(c.want + Calls{"SoBreak 1 0"}));
    }
}

// Characters go out in runs up to the next code and the end of the buffer;
// whatever the run boundaries, the calls are those of one byte at a time:
// host reads of one byte leave the buffer nothing beyond the byte being
// decoded, so every character goes through the next-byte operation alone.
// Each code byte, and each neighbour of the character range, stands at every
// offset of a line, and a pad line before puts each offset of the line on
// the buffer's end.
TEST(TextDecode, CharacterRunsMatchOneByteAtATime)
{
    const int others[] = {0, 9, 15, 16, 17, 18, 29, 30, 127, 243, 244, 245, 246, 247, 248, 249, 255};
    for (int code : others) {
        DocBuilder d;
        for (int at = 0; at < 48; ++at) {
            Bytes body = text(std::string(48, 'a'));
            body[static_cast<size_t>(at)] = static_cast<uint8_t>(code);
            d.line(at % 7 == 6 ? FLAGS_PARA_END : FLAGS_SOFT, body);
        }
        d.end_of_text();
        const Calls want = decode(d.bytes(), 1);
        ASSERT_NE(want, Calls{"refused"});
        EXPECT_EQ(join(decode(d.bytes(), UINT32_MAX)), join(want)) << "code " << code;
    }

    // Lines of every length up to past the longest that is copied in whole
    // blocks, plain or with one code at their last byte, each followed by
    // the next line's header bytes, which are no characters.
    for (int code : {int{'a'}, 9, 16, 29, 244, 248}) {
        DocBuilder d;
        for (int len = 1; len <= 112; ++len) {
            Bytes body = text(std::string(static_cast<size_t>(len), 'a'));
            body.back() = static_cast<uint8_t>(code);
            d.line(len % 5 == 4 ? FLAGS_PARA_END : FLAGS_SOFT, body);
        }
        d.end_of_text();
        const Calls want = decode(d.bytes(), 1);
        ASSERT_NE(want, Calls{"refused"});
        EXPECT_EQ(join(decode(d.bytes(), UINT32_MAX)), join(want)) << "code " << code;
    }

    for (int pad = 0; pad < 80; ++pad) {
        DocBuilder d;
        d.line(FLAGS_SOFT, text(std::string(static_cast<size_t>(pad), 'p')));
        while (d.size() < 3 * VW_STREAM_BUFSIZE)
            d.line(FLAGS_SOFT, text("Runs of characters ") + attr(ATTR_ID2) + text("cross") + attr(ATTR_OFF) +
                                   text(" the buffer's end.") + repeat(3, '-') + text("\t") + text("x"));
        d.end_of_text();
        const Calls want = decode(d.bytes(), 1);
        ASSERT_NE(want, Calls{"refused"});
        for (uint32_t chunk : {UINT32_MAX, 700u, 17u})
            EXPECT_EQ(join(decode(d.bytes(), chunk)), join(want)) << "pad " << pad << ", reads of " << chunk;
    }
}

// A code's operand bytes are never codes of their own, whatever they hold:
// an escape, repeat or indent byte, a tab or a byte below 30 as a repeat's
// count or character, an indent's count, an escape's sub-code or its
// operands.  Each such code stands at every offset of a line longer than a
// word of 64 places, so that its operands also fall across a word's end,
// and the calls are those of one byte at a time.
TEST(TextDecode, CodesInOperandPlacesMatchOneByteAtATime)
{
    const Bytes codes[] = {
        repeat(3, 248),           repeat(2, 244),           repeat(2, 245),       repeat(4, 9),
        repeat(248, 'b'),         repeat(244, 'b'),         repeat(9, 'b'),       indent(248),
        indent(244),              indent(245),              indent(9),            attr(248) + Bytes{244, 245},
        attr(244) + Bytes{248, 9}, attr(245) + Bytes{245, 248}, escape4(241, 248, 244), escape4(253, 245, 9),
        attr(9),                  attr(0),                  attr(16),             repeat(2, 248) + attr(208),
    };
    for (const Bytes &code : codes) {
        DocBuilder d;
        for (int at = 0; at <= 66; ++at) {
            Bytes body = text(std::string(72, 'a'));
            std::copy(code.begin(), code.end(), body.begin() + at);
            d.line(at % 5 == 4 ? FLAGS_PARA_END : FLAGS_SOFT, body);
        }
        d.end_of_text();
        const Calls want = decode(d.bytes(), 1);
        ASSERT_NE(want, Calls{"refused"});
        std::string bytes;
        for (uint8_t b : code)
            bytes += " " + std::to_string(b);
        EXPECT_EQ(join(decode(d.bytes(), UINT32_MAX)), join(want)) << "code" << bytes;
    }
}

TEST(TextDecode, GeneratedTextsMatchOneByteAtATime)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const Bytes doc = random_document(seed, 10 + static_cast<int>(seed % 50), seed % 4 == 0);
        Session one(doc, 1), whole(doc);
        if (one.open() != 0) {
            EXPECT_NE(whole.open(), 0);
            continue;
        }
        ASSERT_EQ(whole.open(), 0);
        for (int call = 0; call < 1000; ++call) {
            const Calls want = one.read();
            ASSERT_EQ(join(whole.read()), join(want)) << "seed " << seed << ", read call " << call;
            if (!want.empty() && want.back() == "SoBreak 2 0")
                break;
        }
    }
}

// Without a character routine the characters still take their bytes: every
// other call comes as before.
TEST(TextDecode, CharactersWithoutTheirRoutine)
{
    DocBuilder d;
    d.line(FLAGS_SOFT, text("plain ") + attr(ATTR_ID4) + text("italic") + attr(ATTR_OFF) + text("\tend"))
        .line(FLAGS_PARA_END, repeat(4, '*') + text("last"))
        .end_of_text();
    Calls want;
    for (const std::string &call : decode(d.bytes()))
        if (call.rfind("SoChar ", 0) != 0)
            want.push_back(call);

    Session s(d.bytes());
    VwSetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(SODummy), s.proc);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(join(s.read_all()), join(want));
}

// Lines of running text, one record after another, decoded in place as one
// goes into the next: at every offset of the buffer's end, under a ruler
// with no left margin and one with, lines of codes alone (which count no
// character: after a break, a soft line of them ends the paragraph unless
// the left margin counts it), lines with codes and plain ones, empty and
// full-width lines and lines that end the paragraph between them, and a
// host that stops the read call at every third paragraph break.  The calls,
// read call by read call, are those of one byte at a time.
TEST(TextDecode, RunningTextLinesOneAfterAnotherMatchOneByteAtATime)
{
    const Bytes codesOnly = attr(ATTR_ID2) + attr(ATTR_OFF);
    const Bytes withCodes =
        text("a ") + attr(ATTR_ID3) + text("word") + attr(ATTR_OFF) + text(" and") + repeat(2, '.') + text("\tmore");
    for (int left : {0, 5}) {
        for (int pad = 0; pad < 90; pad += 7) {
            DocBuilder d;
            d.ruler(ruler_text(left, 70));
            d.line(FLAGS_SOFT, text(std::string(static_cast<size_t>(pad + 1), 'p')));
            while (d.size() < 3 * VW_STREAM_BUFSIZE) {
                d.line(FLAGS_SOFT, withCodes).line(FLAGS_SOFT, codesOnly).line(FLAGS_PARA_END, codesOnly);
                d.line(FLAGS_SOFT, codesOnly).line(FLAGS_SOFT, withCodes).line(FLAGS_SOFT, text("plain words"));
                d.line(FLAGS_SOFT, {}).line(FLAGS_SOFT, withCodes).line(FLAGS_FULL_WIDTH, withCodes);
                d.line(FLAGS_SOFT, withCodes).line(FLAGS_PARA_END, withCodes).line(FLAGS_FULL_END, withCodes);
            }
            d.end_of_text();
            Session one(d.bytes(), 1), whole(d.bytes());
            for (Session *s : {&one, &whole})
                s->rec.breakAnswer = [](int p) { return p % 3 == 0 ? 1 : 0; };
            ASSERT_EQ(one.open(), 0);
            ASSERT_EQ(whole.open(), 0);
            for (int call = 0;; ++call) {
                const Calls want = one.read();
                ASSERT_EQ(join(whole.read()), join(want))
                    << "left " << left << ", pad " << pad << ", read call " << call;
                if (want.empty() || want.back() == "SoBreak 2 0" || call > 10000)
                    break;
            }
        }
    }
}

// Special lines: what the flag byte of a line header does to the line end,
// the full width and the read state; dropped records and ruler lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doc_builder.h"
#include "enw/decoder.h"
#include "io/char_stream.h"
#include "test_block.h"

using enwtest::Bytes;
using enwtest::TestBlock;

namespace {

// A stream over `bytes` and a record whose output slots all do nothing.
struct Line {
    TestBlock block;
    CharStream *stream;
    ProcData proc;

    explicit Line(const Bytes &bytes) : block(bytes), stream(VwBlockToChar(block.handle()))
    {
        std::memset(&proc, 0, sizeof proc);
        for (int id = 1; id <= SO_RTN_COUNT; ++id)
            VwSetSoRtn(static_cast<int16_t>(id), nullptr, &proc);
        VwStreamOpen(stream, 0, 0, nullptr, &proc);
    }
    ~Line() { VwCharToBlock(stream); }
};

struct FlagCase {
    int flags;
    int lineStateIn; // 1 after a text or continuation header, 3 after a skip header
    int lineLen;
    // After the call.
    int noBreak, lineState, fullWidth;
    int taken; // body bytes read
};

const FlagCase FLAG_CASES[] = {
    {4, 1, 5, 0, 2, 0, 0},
    {2, 1, 5, 1, 4, 0, 0},
    {6, 1, 5, 0, 4, 0, 0},
    {66, 1, 5, 0, 4, 1, 0},
    {70, 1, 5, 0, 4, 1, 0},
    {68, 1, 5, 0, 4, 1, 0},
    {32, 1, 5, 1, 2, 1, 0},
    {36, 1, 5, 0, 2, 1, 0},
    {34, 1, 5, 1, 4, 1, 0},
    {16, 1, 5, 1, 4, 1, 0},
    {20, 1, 5, 0, 4, 1, 0},
    {64, 1, 5, 1, 4, 1, 0},
    {96, 1, 5, 1, 4, 1, 0},
    {132, 1, 5, 0, 2, 0, 0},
    {240, 1, 5, 1, 4, 1, 0},
    // Flag byte 0: the text step, ending the paragraph only when empty.
    {0, 1, 0, 0, 2, 0, 0},
    {0, 1, 9, 1, 2, 0, 0},
    // None of the bits that choose the text step: the state stays.
    {128, 1, 5, 1, 1, 0, 0},
    {1, 1, 200, 1, 1, 0, 0},  // a continuation of the skip header 1, 255, 200
    {1, 3, 200, 1, 3, 0, 0},
    {9, 3, 20, 1, 3, 0, 0},   // bit 8 with bit 1: not a ruler line
    {129, 3, 5, 1, 3, 0, 0},
    // Skip headers whose bits choose the text step.
    {5, 3, 5, 0, 2, 0, 0},
    {81, 3, 5, 1, 4, 1, 0},   // not the value-80 rule
    {255, 3, 5, 0, 4, 1, 0},
    // Flag byte 80 exactly: the body is dropped.
    {80, 1, 7, 1, 1, 0, 7},
    {80, 1, 0, 1, 1, 0, 0},
    {80, 1, -5, 1, 1, 0, 0},
};

} // namespace

TEST(SpecialLine, FlagByteDecidesLineEndFullWidthAndState)
{
    Bytes body(20, 'b');
    Bytes doc = enwtest::DocBuilder().raw(body).bytes();
    for (const FlagCase &c : FLAG_CASES) {
        SCOPED_TRACE("flag byte " + std::to_string(c.flags) + ", LineState " + std::to_string(c.lineStateIn) +
                     ", LineLen " + std::to_string(c.lineLen));
        Line l(doc);
        l.proc.LineFlags = static_cast<uint8_t>(c.flags);
        l.proc.LineState = static_cast<uint8_t>(c.lineStateIn);
        l.proc.LineLen = static_cast<int16_t>(c.lineLen);
        l.proc.NoBreak = 0;
        uint8_t fullWidth = 1; // left by an earlier line
        int16_t lineChars = 3;

        EXPECT_EQ(process_special_line(l.stream, &lineChars, &fullWidth, &l.proc), 1);
        EXPECT_EQ(l.proc.NoBreak, c.noBreak);
        EXPECT_EQ(l.proc.LineState, c.lineState);
        EXPECT_EQ(fullWidth, c.fullWidth);
        EXPECT_EQ(lineChars, 3);
        EXPECT_EQ(VwCharTell(l.stream), 6u + static_cast<uint32_t>(c.taken));
    }
}

// A ruler line is handed over whole: the input ends at the next line header,
// the ruler's margins are in force, and no other rule of the flag byte plays
// a part.
TEST(SpecialLine, RulerLinesAreReadWhole)
{
    for (uint8_t flags : {uint8_t{8}, uint8_t{88}, uint8_t{200}}) {
        SCOPED_TRACE("flag byte " + std::to_string(flags));
        enwtest::DocBuilder d;
        d.ruler(enwtest::ruler_text(5, 65, {10, 20}), true, flags);
        const size_t next = d.size();
        d.line(4, enwtest::text("A"));
        Line l(d.bytes());

        check_line_type(l.stream, &l.proc);
        ASSERT_EQ(l.proc.LineFlags, flags);
        uint8_t fullWidth = 1;
        int16_t lineChars = 0;
        l.proc.NoBreak = 0;
        process_special_line(l.stream, &lineChars, &fullWidth, &l.proc);

        EXPECT_EQ(l.proc.LineState, LINE_HEADER);
        EXPECT_EQ(l.proc.NoBreak, 1);
        EXPECT_EQ(fullWidth, 0);
        EXPECT_EQ(l.proc.LeftCol, 5);
        EXPECT_EQ(l.proc.RightCol, 65);
        EXPECT_EQ(l.proc.TabCount, 2);
        EXPECT_EQ(VwCharTell(l.stream), next);

        check_line_type(l.stream, &l.proc);
        EXPECT_EQ(l.proc.LineFlags, 4);
        EXPECT_EQ(l.proc.TextLen, 1);
    }
}

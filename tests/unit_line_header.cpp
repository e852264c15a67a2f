// Line header classification: the bytes of each header form, and what
// check_line_type leaves in the record and takes from the input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "enw/decoder.h"
#include "io/char_stream.h"
#include "test_block.h"

using enwtest::Bytes;
using enwtest::TestBlock;

namespace {

// Negative and far from any real byte count, so it cannot be mistaken for an expected position.
constexpr int NOT_CHECKED = -1000;

// A stream over `bytes`, fed `chunk` bytes per host read, and a record in
// the state a line header is read in.
struct HeaderReader {
    // Must stay declared before stream: members are initialised in declaration order, and the
    // stream is opened from this block's handle.
    TestBlock block;
    CharStream *stream;
    ProcData proc;

    HeaderReader(const Bytes &bytes, uint8_t blockState, uint8_t lineFlags, uint32_t chunk)
        : block(bytes, chunk), stream(VwBlockToChar(block.handle()))
    {
        // Has to run before the assignments below, which it would otherwise wipe out.
        std::memset(&proc, 0, sizeof proc);
        proc.LineState = LINE_HEADER;
        proc.BlockState = blockState;
        proc.LineFlags = lineFlags;
        proc.LineLen = 77; // stale values of the record before
        proc.TextLen = 77;
    }
    // Runs before the block member is destroyed, so the stream is closed while its block still
    // exists.
    ~HeaderReader() { VwCharToBlock(stream); }
};

// One header with the state it is read in. Both blockState and lineFlags matter on entry, because
// a continuation header has no flag byte of its own and is read by those of the header before it.
struct HeaderCase {
    const char *what;
    uint8_t blockState; // on entry
    uint8_t lineFlags;  // on entry
    Bytes bytes;
    // What the header leaves.
    int flags, lineLen, textLen, lineState, blockStateAfter, atEnd;
    int taken; // bytes taken from the input; NOT_CHECKED past the end of the data
};

// A length that covers a text-length byte drops by one: 16, 255, 12, 3 leaves LineLen 11 and
// TextLen 3. The high byte of a skip length counts 256s, so 9, 255, 16, 1 gives 16 + 256 = 272,
// while 0, 128 gives 32768, stored as -32768. A plain header takes one byte although the next is
// looked at too, since 255 there would make it flagged. A byte missing at the end of the data
// reads as -1.
const HeaderCase HEADER_CASES[] = {
    // Plain headers, before the first flagged header.
    {"plain", 0, 1, {5, 72}, 5, 5, 5, 2, 0, 0, 1},
    {"empty plain line", 0, 1, {0, 7}, 0, 0, 0, 1, 0, 0, 1},
    {"plain of 255 bytes", 0, 1, {255, 65}, 255, 255, 255, 2, 0, 0, 1},
    {"plain whose text starts with 255 is flagged: a skip header", 0, 1, {3, 255, 65, 66}, 3, 65, 0, 3, 3, 0, 3},

    // Text headers.
    {"text header", 0, 1, {4, 255, 10}, 4, 10, 10, 1, 1, 0, 3},
    {"text header, flag byte 0", 0, 1, {0, 255, 9}, 0, 9, 9, 1, 1, 0, 3},
    {"text header, flag byte 2", 0, 1, {2, 255, 9}, 2, 9, 9, 1, 1, 0, 3},
    {"text header, flag byte 32", 0, 1, {32, 255, 9}, 32, 9, 9, 1, 1, 0, 3},
    {"text header with a text-length byte", 0, 1, {16, 255, 12, 3}, 16, 11, 3, 1, 1, 0, 4},
    {"text-length byte above the record's length", 3, 1, {128, 255, 4, 200}, 128, 3, 200, 1, 1, 0, 4},
    {"length 0 has no text-length byte", 0, 1, {16, 255, 0, 7}, 16, 0, 0, 1, 1, 0, 3},
    {"length 255, bit 2: all text", 1, 4, {2, 255, 255, 65}, 2, 255, 255, 1, 1, 0, 3},
    {"length 255 with a text-length byte", 0, 1, {16, 255, 255, 20}, 16, 254, 20, 1, 1, 0, 4},
    {"length 255, bit 4 still reads a text-length byte", 0, 1, {4, 255, 255, 20}, 4, 254, 20, 1, 1, 0, 4},
    {"length 255, bit 32 still reads a text-length byte", 0, 1, {32, 255, 255, 20}, 32, 254, 20, 1, 1, 0, 4},
    {"length 255, flag byte 0 still reads a text-length byte", 0, 1, {0, 255, 255, 20}, 0, 254, 20, 1, 1, 0, 4},
    {"length 254, bit 4: all text", 0, 1, {4, 255, 254}, 4, 254, 254, 1, 1, 0, 3},
    {"end of the text", 0, 1, {0, 255, 255, 255, 9}, 0, 0, 0, 1, 1, 1, 4},
    {"end of the text, any flag byte without bit 1", 3, 1, {36, 255, 255, 255}, 36, 0, 0, 1, 1, 1, 4},

    // Skip headers.
    {"skip header", 0, 1, {1, 255, 200, 7}, 1, 200, 0, 3, 3, 0, 3},
    {"skip header with a high byte", 1, 4, {9, 255, 16, 1}, 9, 272, 0, 3, 3, 0, 4},
    {"skip length of 32768 is negative", 0, 1, {9, 255, 0, 128}, 9, -32768, 0, 3, 3, 0, 4},
    {"four 255s are a skip header, not the end", 0, 1, {255, 255, 255, 1}, 255, 511, 0, 3, 3, 0, 4},
    {"four 255s: 65535 as signed 16 bits", 1, 4, {255, 255, 255, 255}, 255, -1, 0, 3, 3, 0, 4},

    // Continuation headers, after a flagged header: the flags carry over.
    {"after a text header with a text-length byte", 1, 16, {6, 2}, 16, 5, 2, 1, 1, 0, 2},
    {"after a text header of all text", 1, 4, {6, 65}, 4, 6, 6, 1, 1, 0, 1},
    {"after a text header of flag byte 0", 1, 0, {6, 65}, 0, 6, 6, 1, 1, 0, 1},
    {"length 0 after a text header has no text-length byte", 1, 16, {0, 5}, 16, 0, 0, 1, 1, 0, 1},
    {"length 255 after a text header: not the 255 rule", 1, 16, {255, 9}, 16, 254, 9, 1, 1, 0, 2},
    {"after a skip header with a high byte", 3, 9, {6, 1}, 9, 262, 0, 1, 3, 0, 2},
    {"after a skip header without one", 3, 1, {6, 1}, 1, 6, 0, 1, 3, 0, 1},
    {"5, 72 after a text header is never plain", 1, 4, {5, 72}, 4, 5, 5, 1, 1, 0, 1},
    {"5, 72 after a skip header is never plain", 3, 1, {5, 72}, 1, 5, 0, 1, 3, 0, 1},
    {"a flagged header ends the continuations", 3, 9, {4, 255, 3}, 4, 3, 3, 1, 1, 0, 3},

    // The end of the data.
    {"no header at all, plain reading", 0, 1, {}, 1, 0, 0, 1, 0, 1, NOT_CHECKED},
    {"no header at all, after a text header", 1, 16, {}, 16, 0, 0, 1, 1, 1, NOT_CHECKED},
    {"no header at all, after a skip header", 3, 9, {}, 9, 0, 0, 1, 3, 1, NOT_CHECKED},
    {"one byte left: a plain header", 0, 1, {5}, 5, 5, 5, 2, 0, 0, 1},
    {"one byte left: a continuation", 1, 4, {5}, 4, 5, 5, 1, 1, 0, 1},
    {"length byte missing", 0, 1, {4, 255}, 4, -1, -1, 1, 1, 0, NOT_CHECKED},
    {"text-length byte missing", 0, 1, {16, 255, 12}, 16, 11, -1, 1, 1, 0, NOT_CHECKED},
    {"after length 255, nothing left", 0, 1, {16, 255, 255}, 16, 254, -1, 1, 1, 0, NOT_CHECKED},
    {"skip length missing", 0, 1, {1, 255}, 1, -1, 0, 3, 3, 0, NOT_CHECKED},
};

// Runs one case on a fresh reader, since the header changes the record and moves the input. The
// trace names the case and the read size, which tells a classification error from one that appears
// only across refills.
void check_header(const HeaderCase &c, uint32_t chunk)
{
    SCOPED_TRACE(std::string(c.what) + ", host reads of " + std::to_string(chunk) + " bytes");
    HeaderReader r(c.bytes, c.blockState, c.lineFlags, chunk);
    EXPECT_EQ(check_line_type(r.stream, &r.proc), 0);
    EXPECT_EQ(r.proc.LineFlags, c.flags);
    EXPECT_EQ(r.proc.LineLen, c.lineLen);
    EXPECT_EQ(r.proc.TextLen, c.textLen);
    EXPECT_EQ(r.proc.LineState, c.lineState);
    EXPECT_EQ(r.proc.BlockState, c.blockStateAfter);
    EXPECT_EQ(r.proc.AtEnd, c.atEnd);
    // Where the header ran past the end of the data, only the fields are checked; the position and
    // the next byte are left open.
    if (c.taken == NOT_CHECKED)
        return;
    EXPECT_EQ(VwCharTell(r.stream), static_cast<uint32_t>(c.taken));
    // The next read yields the first byte not taken: a put-back byte comes
    // back exactly once.
    int want = static_cast<size_t>(c.taken) < c.bytes.size() ? c.bytes[static_cast<size_t>(c.taken)] : -1;
    // Reading on catches what the position alone might miss. After the plain header 5, 72 the next
    // byte must be 72, and where the header used up all bytes it must be -1.
    EXPECT_EQ(char_next(r.stream), want);
}

} // namespace

// Each case runs twice, once with unlimited host reads and once byte by byte, and both must give
// the same fields and position.
TEST(LineHeader, EachFormLeavesItsFieldsAndTakesItsBytes)
{
    for (const HeaderCase &c : HEADER_CASES) {
        check_header(c, UINT32_MAX);
        check_header(c, 1); // every byte from a refill of its own
    }
}

// A document of every header form, walked header by header: each body is
// skipped by its LineLen, so a wrong length or a wrong BlockState throws the
// rest of the walk off.
TEST(LineHeader, WalkThroughEveryForm)
{
    using namespace enwtest;
    // The order of records matters: each continuation follows the flagged header whose flags and
    // BlockState it inherits, and the plain lines come first because a flagged header ends plain
    // reading.
    DocBuilder d;
    d.plain(text("ab")).plain({});
    d.line(4, text("xyz")).continuation(4, text("hello"));
    d.line_with_trailing(16, text("ab"), text("cd")).continuation(16, text("e"), text("f")).continuation(16, {});
    d.line255(2, text("q")).line255(16, text("hi"));
    d.skip(8, Bytes(300, 'k')).skip_continuation(9, text("abc"));
    d.line(0, text("z"));
    d.end_of_text();

    // The fields of one header, copied out because the next call overwrites them in the record.
    struct Fields {
        int flags, lineLen, textLen, lineState, blockState;
        bool operator==(const Fields &o) const
        {
            return flags == o.flags && lineLen == o.lineLen && textLen == o.textLen && lineState == o.lineState &&
                   blockState == o.blockState;
        }
    };
    // One entry per record, without the end of the text. A plain line's flags equal its length, so
    // "ab" gives 2. "ab" with trailing "cd" has LineLen 4 and TextLen 2, and the 300 skipped bytes
    // show flags 9, not the 8 passed to the builder, as the skip bit is set.
    const std::vector<Fields> want = {
        {2, 2, 2, 2, 0},       {0, 0, 0, 1, 0},     {4, 3, 3, 1, 1},   {4, 5, 5, 1, 1},
        {16, 4, 2, 1, 1},      {16, 2, 1, 1, 1},    {16, 0, 0, 1, 1},  {2, 255, 255, 1, 1},
        {16, 254, 2, 1, 1},    {9, 300, 0, 3, 3},   {9, 3, 0, 1, 3},   {0, 1, 1, 1, 1},
    };

    // Starts as for a new document, in plain reading; the record is then kept for the whole walk,
    // so BlockState and LineFlags carry from header to header.
    HeaderReader r(d.bytes(), BLOCK_NONE, 1, UINT32_MAX);
    // The first line header lies at offset 6, so the walk has to start there.
    VwCharSeek(r.stream, 6, VW_SEEK_SET);
    std::vector<Fields> got;
    // The bound keeps a misread document from looping forever. It is well above the 12 headers
    // expected.
    for (int i = 0; i < 100; ++i) {
        // The previous header left LineState at 1, 2 or 3, so it is set back before the next one
        // is read.
        r.proc.LineState = LINE_HEADER;
        check_line_type(r.stream, &r.proc);
        // Tested before recording, so the end-of-text header adds no entry to got.
        if (r.proc.AtEnd)
            break;
        got.push_back({r.proc.LineFlags, r.proc.LineLen, r.proc.TextLen, r.proc.LineState, r.proc.BlockState});
        // LineLen covers the trailing bytes as well as the text, so this lands on the next header.
        // Skipping by TextLen would stop short in lines with trailing bytes.
        char_skip(r.stream, r.proc.LineLen);
    }
    // Tells a walk that reached the end from one that ran into the bound of 100. The position
    // check after it shows that the end record was taken whole.
    EXPECT_EQ(r.proc.AtEnd, 1);
    EXPECT_EQ(VwCharTell(r.stream), d.size());
    // Must stop the test on failure, because the loop below indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(got[i] == want[i]) << "header " << i << ": flags " << got[i].flags << " LineLen "
                                       << got[i].lineLen << " TextLen " << got[i].textLen << " LineState "
                                       << got[i].lineState << " BlockState " << got[i].blockState;
}

// The next-byte, put-back and skip operations that the decoder writes out
// inline, over a stream on an in-memory handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/char_stream.h"
#include "test_block.h"

using namespace enwtest;

namespace {

// Byte i holds i % 251, and 251 does not divide the 2048-byte buffer length, so bytes one buffer
// apart differ: data[0] is 0, data[2048] is 40 and data[4096] is 80. A byte taken from the wrong
// refill therefore shows up as a wrong value.
std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i % 251);
    return out;
}

// The members are built in the order they are declared: block needs data, and s needs block's
// handle, so that order must stay. The destructor's body runs before the members go, so block
// still exists while VwCharToBlock takes s.
struct StreamOver {
    std::vector<uint8_t> data;
    TestBlock block;
    CharStream *s;

    explicit StreamOver(size_t size, uint32_t chunk = UINT32_MAX)
        : data(counting(size)), block(data, chunk), s(VwBlockToChar(block.handle()))
    {
    }
    ~StreamOver() { VwCharToBlock(s); }
    int hostCalls() const { return block.reads + block.tells + block.seeks; }
    // Stops before reading the byte at pos, so the next char_next gives data[pos]. It only moves
    // forward: a pos already passed leaves the stream as it is.
    void readTo(uint32_t pos)
    {
        while (VwCharTell(s) < pos)
            char_next(s);
    }
};

TEST(PutBack, AfterTheFirstByteOfARefillGivesItAgainWithoutAHostCall)
{
    StreamOver t(5000);
    for (uint32_t refillAt : {0u, 2048u, 4096u}) {
        // Leaves the buffer used up but not yet refilled, so it is the char_next below that has to
        // go to the host.
        t.readTo(refillAt);
        int calls = t.hostCalls();
        ASSERT_EQ(char_next(t.s), t.data[refillAt]);
        ASSERT_GT(t.hostCalls(), calls) << "no refill at " << refillAt;
        // Counted again after the refill, so that the final check covers just the put-back and the
        // two reads after it.
        calls = t.hostCalls();

        char_put_back(t.s);
        EXPECT_EQ(VwCharTell(t.s), refillAt);
        EXPECT_EQ(char_next(t.s), t.data[refillAt]);
        EXPECT_EQ(char_next(t.s), t.data[refillAt + 1]);
        EXPECT_EQ(t.hostCalls(), calls) << "at " << refillAt;
    }
}

TEST(PutBack, InsideTheBufferAndAtItsLastByte)
{
    StreamOver t(5000);
    t.readTo(700);
    EXPECT_EQ(char_next(t.s), t.data[700]);
    char_put_back(t.s);
    EXPECT_EQ(char_next(t.s), t.data[700]);

    t.readTo(2047);
    int calls = t.hostCalls();
    EXPECT_EQ(char_next(t.s), t.data[2047]); // Avail is now 0
    char_put_back(t.s);
    // The put-back returns the byte to the buffer's count, so reading 2047 again needs no refill;
    // the read of 2048 after it does.
    EXPECT_EQ(t.s->Avail, 1);
    EXPECT_EQ(char_next(t.s), t.data[2047]);
    EXPECT_EQ(t.hostCalls(), calls);
    EXPECT_EQ(char_next(t.s), t.data[2048]);
}

// Reading at the end still moves the position, from 100 to 101. Putting that back must not bring
// data[99] out again: the next read reports the end once more.
TEST(PutBack, AfterTheEndGivesBackOnlyTheCount)
{
    StreamOver t(100);
    t.readTo(100);
    EXPECT_EQ(char_next(t.s), END_OF_DATA);
    EXPECT_EQ(VwCharTell(t.s), 101u);
    char_put_back(t.s);
    EXPECT_EQ(VwCharTell(t.s), 100u);
    EXPECT_EQ(char_next(t.s), END_OF_DATA);
    EXPECT_EQ(VwCharTell(t.s), 101u);
}

// A count of zero or less discards nothing. wantPos may lie past the 5000 bytes, and then the next
// read must give END_OF_DATA.
struct SkipCase {
    uint32_t from;
    int32_t n;
    uint32_t chunk;
    uint32_t wantPos; // where the next byte comes from
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SkipCase.
void PrintTo(const SkipCase &c, std::ostream *os)
{
    *os << "from " << c.from << " skip " << c.n;
}

class Skip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skip, DiscardsNBytes)
{
    const SkipCase &c = GetParam();
    StreamOver t(5000, c.chunk);
    t.readTo(c.from);
    char_skip(t.s, c.n);
    EXPECT_EQ(VwCharTell(t.s), c.wantPos);
    int want = c.wantPos < 5000 ? t.data[c.wantPos] : END_OF_DATA;
    EXPECT_EQ(char_next(t.s), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, Skip,
                         ::testing::Values(SkipCase{10, 0, UINT32_MAX, 10}, SkipCase{10, -3, UINT32_MAX, 10},
                                           SkipCase{10, 100, UINT32_MAX, 110},
                                           SkipCase{10, 2038, UINT32_MAX, 2048}, // to the buffer's end
                                           SkipCase{10, 2039, UINT32_MAX, 2049}, // one into the next
                                           SkipCase{0, 4999, UINT32_MAX, 4999},  // from a new stream
                                           SkipCase{5, 300, 7, 305},             // across many refills
                                           SkipCase{4990, 10, UINT32_MAX, 5000},
                                           SkipCase{4990, 20, UINT32_MAX, 5010}), // past the end
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ from one another, so -3 becomes "minus_3" and a limited
                             // chunk is added, as in "from_5_skip_300_by_7".
                             const SkipCase &c = info.param;
                             std::string n = c.n < 0 ? "minus_" + std::to_string(-c.n) : std::to_string(c.n);
                             return "from_" + std::to_string(c.from) + "_skip_" + n +
                                    (c.chunk != UINT32_MAX ? "_by_" + std::to_string(c.chunk) : "");
                         });

} // namespace

// A skip that runs past the end of the data stands where as many reads of
// one byte would, Avail held where they hold it too, and asks the handle
// for nothing more once it has said the data ends.
TEST(Skip, PastTheEndStandsWhereReadsOfOneByteDoAndAsksOnce)
{
    struct Case {
        uint32_t from;
        int32_t n;
        uint32_t chunk;
    };
    for (const Case &c : {Case{4990, 20, UINT32_MAX}, Case{5000, 3, UINT32_MAX}, Case{3000, 40000, UINT32_MAX},
                          Case{4000, 70000, 7}, Case{5000, 1, 300}}) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " skip " + std::to_string(c.n));
        StreamOver skipped(5000, c.chunk), read(5000, c.chunk);
        skipped.readTo(c.from);
        read.readTo(c.from);
        // Taken after readTo, so that only the skip's own reads are counted.
        const int before = skipped.block.reads;
        char_skip(skipped.s, c.n);
        for (int32_t i = 0; i < c.n; ++i)
            char_next(read.s);
        EXPECT_EQ(VwCharTell(skipped.s), VwCharTell(read.s));
        EXPECT_EQ(skipped.s->Avail, read.s->Avail);
        const uint32_t perRead = std::min<uint32_t>(c.chunk, VW_STREAM_BUFSIZE);
        // Rounded up: 1000 bytes left in reads of 7 make (1000 + 6) / 7 = 143, and from 5000 it is
        // 0. The one read allowed on top is the one that reports the end. Bytes already buffered
        // can make the real number smaller, hence the upper bound.
        const int readsToTheEnd = static_cast<int>((5000 - c.from + perRead - 1) / perRead);
        EXPECT_LE(skipped.block.reads - before, readsToTheEnd + 1);
        EXPECT_EQ(char_next(skipped.s), END_OF_DATA);
        char_put_back(skipped.s);
        // The same read and put-back as on the skipped stream, so that the two positions can still
        // be compared.
        char_next(read.s);
        char_put_back(read.s);
        EXPECT_EQ(VwCharTell(skipped.s), VwCharTell(read.s));
    }
}

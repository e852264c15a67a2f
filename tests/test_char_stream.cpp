// The buffered character stream as a host sees it: refills, tell, seeks
// inside and outside the buffer, reads past the end of the data, and streams
// over further files.  Bytes are read by the next-byte rule: take one from
// Avail; while it stays 0 or more the byte is *Next++, else the refill's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "test_block.h"

using namespace enwtest;
using Lines = std::vector<std::string>;

namespace {

// Avail drops before it is tested: at 1 it falls to 0 and the last buffered byte is taken, at 0 it
// falls to -1 and vxfilbuf runs. That call returns the byte itself, so its result must not be
// followed by another fetch.
int32_t next_byte(CharStream *s)
{
    if (--s->Avail >= 0)
        return *s->Next++;
    return vxfilbuf(s);
}

// The log of a refill whose handle already stands where the buffer is to begin: tell confirms the
// place, so no seek comes between.
const Lines REFILL = {"tell", "read 2048"};

// The 5000 bytes make two full buffers of 2048 and a last one of 904, so tests can stand in a
// first, a middle and a short buffer.
class Stream : public ::testing::Test {
protected:
    std::vector<uint8_t> data = counting_bytes(5000);
    // Built from data, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    TestBlock p{data};
    CharStream *s = nullptr;

    void SetUp() override
    {
        // Logging starts before the stream is made, so that a host call made while creating it
        // would show too.
        p.logCalls = true;
        s = VwBlockToChar(p.handle());
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override
    {
        // Empties the log of whatever the test left there, so that the check below sees the
        // release alone.
        p.take();
        EXPECT_EQ(VwCharToBlock(s), p.handle());
        EXPECT_TRUE(p.calls.empty()) << "releasing the stream called the host";
    }

    // Reads bytes up to `pos`, checking each; the host calls are dropped.
    void readTo(uint32_t pos)
    {
        // Does nothing when the stream already stands at or beyond pos. A failed ASSERT here
        // leaves this helper only, and the calling test runs on; pos must not exceed data.size(),
        // since data[at] is unchecked.
        while (VwCharTell(s) < pos) {
            uint32_t at = VwCharTell(s);
            ASSERT_EQ(next_byte(s), data[at]) << "at " << at;
        }
        p.take();
    }
    // The byte the stream should yield at `pos`.
    int32_t at(uint32_t pos) const { return pos < data.size() ? data[pos] : -1; }
};

TEST_F(Stream, NewStreamStandsAtZeroWithoutCallingTheHost)
{
    EXPECT_EQ(VwCharTell(s), 0u);
    EXPECT_EQ(s->Block, p.handle());
    EXPECT_TRUE(p.calls.empty());
}

TEST_F(Stream, FirstReadRefillsFromZeroWhereverTheHandleStood)
{
    // Set directly, not through VwBlockSeek, so nothing is logged. Tell then reports 300 where the
    // buffer should start at 0, which makes the refill seek first.
    p.pos = 300;
    EXPECT_EQ(next_byte(s), data[0]);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 0", "read 2048"}));
    EXPECT_EQ(VwCharTell(s), 1u);
}

TEST_F(Stream, FirstReadWithTheHandleAtZeroDoesNotSeek)
{
    EXPECT_EQ(next_byte(s), data[0]);
    EXPECT_EQ(p.take(), REFILL);
}

// --- Refills ------------------------------------------------------------------

struct RefillCase {
    // Also the suffix of the generated test's name, so it must be unique and made of letters,
    // digits and underscores.
    const char *what;
    size_t size;
    uint32_t chunk; // most bytes the host hands over per read
    // The BufLen expected after each refill that brings data; the empty refill at the end is
    // checked apart.
    std::vector<uint32_t> buffers;
};

void PrintTo(const RefillCase &c, std::ostream *os)
{
    *os << c.what;
}

class Refill : public ::testing::TestWithParam<RefillCase> {};

TEST_P(Refill, ReadsTheFileInBuffersOfOneTellAndOneReadEach)
{
    const RefillCase &c = GetParam();
    std::vector<uint8_t> data = counting_bytes(c.size);
    TestBlock p(data, c.chunk);
    p.logCalls = true;
    CharStream *s = VwBlockToChar(p.handle());
    ASSERT_NE(s, nullptr);

    std::vector<uint32_t> buffers;
    uint32_t expectPos = 0;
    for (size_t i = 0; i < c.size; ++i) {
        ASSERT_EQ(next_byte(s), data[i]) << "byte " << i;
        // A log that is not empty marks a byte that came through a refill; bytes served from the
        // buffer leave it empty.
        if (!p.calls.empty()) {
            ASSERT_EQ(p.take(), REFILL) << "refill at " << i;
            EXPECT_EQ(s->BufPos, expectPos);
            // Each buffer must start where the one before ended: with 2048, 2048 and 904 bytes,
            // BufPos goes 0, 2048, 4096.
            expectPos += s->BufLen;
            buffers.push_back(s->BufLen);
        }
    }
    EXPECT_EQ(buffers, c.buffers);
    EXPECT_EQ(VwCharTell(s), c.size);

    // The end shows only when a refill brings nothing, so even a file of exactly two buffers costs
    // one more tell and read.
    EXPECT_EQ(next_byte(s), -1);
    EXPECT_EQ(p.take(), REFILL);
    EXPECT_EQ(s->BufLen, 0u);
    // The read that gave -1 counts in the position too, hence one more than the size.
    EXPECT_EQ(VwCharTell(s), c.size + 1);
    VwCharToBlock(s);
}

// A short read is not topped up: a host giving 1000 at a time yields five buffers of 1000, not
// full ones pieced together.
INSTANTIATE_TEST_SUITE_P(Cases, Refill,
                         ::testing::Values(RefillCase{"five_thousand", 5000, UINT32_MAX, {2048, 2048, 904}},
                                           RefillCase{"host_gives_1000", 5000, 1000, {1000, 1000, 1000, 1000, 1000}},
                                           RefillCase{"host_gives_1", 3, 1, {1, 1, 1}},
                                           RefillCase{"two_whole_buffers", 4096, UINT32_MAX, {2048, 2048}},
                                           RefillCase{"one_byte", 1, UINT32_MAX, {1}},
                                           RefillCase{"empty", 0, UINT32_MAX, {}}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(Stream, RefillPutsAMovedHandleBackInStep)
{
    // Uses up the first buffer without starting the next, so the read after the host's move has to
    // refill.
    readTo(2048);
    ASSERT_EQ(VwBlockSeek(p.handle(), 10, VW_SEEK_SET), 0); // the host moved it
    p.take();
    EXPECT_EQ(next_byte(s), data[2048]);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 2048", "read 2048"}));
}

TEST_F(Stream, RefillSeeksToTheBufferWhenTellFails)
{
    // The handle does stand at 0 here, but with tell failing the refill can't know it and seeks
    // anyway.
    p.tellResult = 1;
    EXPECT_EQ(next_byte(s), data[0]);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 0", "read 2048"}));
    readTo(2048);
    EXPECT_EQ(next_byte(s), data[2048]);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 2048", "read 2048"}));
}

TEST_F(Stream, RefillIgnoresAWrongTellByPuttingTheHandleRight)
{
    p.tellReport = 77;
    EXPECT_EQ(next_byte(s), data[0]);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 0", "read 2048"}));
}

TEST_F(Stream, FailedReadIsTheEndOfTheData)
{
    readTo(100);
    p.readResult = 1;
    p.readReport = 500; // a count with a failure is not believed
    // The host fails from here on, yet bytes 100 to 2047 still come, because they were buffered
    // before.
    readTo(2048);
    EXPECT_EQ(next_byte(s), -1);
    EXPECT_EQ(p.take(), REFILL);
    EXPECT_EQ(s->BufLen, 0u);
    EXPECT_EQ(VwCharTell(s), 2049u);

    // Once the host reads again, so does the stream, from where it stands.
    p.readResult = 0;
    p.readReport.reset();
    // The failed read moved the position to 2049, so the stream must step back to 2048 to try that
    // byte again.
    ASSERT_EQ(VwCharSeek(s, 2048, VW_SEEK_SET), 0);
    EXPECT_EQ(next_byte(s), data[2048]);
}

TEST_F(Stream, ReadReportingMoreThanItWasAskedIsClampedToTheBuffer)
{
    p.readReport = 4000;
    EXPECT_EQ(next_byte(s), data[0]);
    p.readReport.reset();
    EXPECT_EQ(s->BufLen, 2048u);
    // One byte of the 2048 is already taken. Had the claimed 4000 been kept, Next would run beyond
    // the buffer and the next BufPos would be wrong.
    EXPECT_EQ(s->Avail, 2047);
    readTo(2048);
    EXPECT_EQ(next_byte(s), data[2048]);
    EXPECT_EQ(p.take(), REFILL);
    EXPECT_EQ(s->BufPos, 2048u);
}

// --- Seeks ------------------------------------------------------------------

// From a stream whose buffer holds [2048, 4096), standing at 2049.
struct SeekCase {
    uint32_t offset;
    bool inBuffer;
};

void PrintTo(const SeekCase &c, std::ostream *os)
{
    *os << "to " << c.offset;
}

// Stream is a plain fixture, so the parameter interface is added beside it to allow TEST_P with
// the same set-up and helpers.
class SeekFromStart : public Stream, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekFromStart, StaysInTheBufferOrEmptiesItAndSeeksTheHandle)
{
    const SeekCase &c = GetParam();
    // One byte beyond the first buffer forces the second refill, which gives the buffer the cases
    // are measured against.
    readTo(2049);
    ASSERT_EQ(s->BufPos, 2048u);
    ASSERT_EQ(s->BufLen, 2048u);

    ASSERT_EQ(VwCharSeek(s, c.offset, VW_SEEK_SET), 0);
    EXPECT_EQ(VwCharTell(s), c.offset);
    if (c.inBuffer) {
        EXPECT_TRUE(p.take().empty());
        EXPECT_EQ(s->BufPos, 2048u);
        // Avail is what remains up to the buffer's end: a seek to 3000 leaves 4096 - 3000 = 1096.
        EXPECT_EQ(s->Avail, static_cast<int16_t>(4096 - c.offset));
        EXPECT_EQ(next_byte(s), at(c.offset));
        EXPECT_TRUE(p.take().empty());
    } else {
        // The log shows offsets as signed numbers, so 0xFFFFFFFF appears as "seek 0 -1".
        EXPECT_EQ(p.take(), Lines{"seek 0 " + std::to_string(static_cast<int32_t>(c.offset))});
        EXPECT_EQ(s->BufLen, 0u);
        EXPECT_EQ(s->Avail, 0);
        EXPECT_EQ(s->BufPos, c.offset);
        EXPECT_EQ(next_byte(s), at(c.offset));
        EXPECT_EQ(p.take(), REFILL); // the handle stands where the refill reads
    }
    // Unsigned arithmetic on both sides: for 0xFFFFFFFF the position after the read wraps to 0.
    EXPECT_EQ(VwCharTell(s), c.offset + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekFromStart,
                         ::testing::Values(SeekCase{2048, true},   // BufPos
                                           SeekCase{2049, true},   // where it stands
                                           SeekCase{3000, true},
                                           SeekCase{4095, true},   // BufPos + BufLen - 1
                                           SeekCase{4096, false},  // BufPos + BufLen
                                           SeekCase{2047, false},  // just before the buffer
                                           SeekCase{0, false},
                                           SeekCase{4999, false},  // the last byte
                                           SeekCase{5000, false},  // the end
                                           SeekCase{90000, false}, // past the end
                                           SeekCase{0xFFFFFFFFu, false}),
                         [](const auto &info) { return "to_" + std::to_string(info.param.offset); });

TEST_F(Stream, SeekFromTheCurrentPositionCountsFromTheStreamNotTheHandle)
{
    readTo(10); // the handle stands at 2048
    // 10 + 5 gives 15; counted from the handle it would be 2053, outside the buffer.
    ASSERT_EQ(VwCharSeek(s, 5, VW_SEEK_CUR), 0);
    EXPECT_TRUE(p.take().empty());
    EXPECT_EQ(VwCharTell(s), 15u);
    EXPECT_EQ(next_byte(s), data[15]);

    // Backwards, modulo 2 to the 32.
    ASSERT_EQ(VwCharSeek(s, static_cast<uint32_t>(-6), VW_SEEK_CUR), 0);
    // The read above left the stream at 16, and 16 - 6 = 10.
    EXPECT_EQ(VwCharTell(s), 10u);
    EXPECT_EQ(next_byte(s), data[10]);
    EXPECT_TRUE(p.take().empty());

    // Out of the buffer: the handle is sought to the stream's position plus
    // the offset.
    ASSERT_EQ(VwCharSeek(s, 3000, VW_SEEK_CUR), 0);
    EXPECT_EQ(p.take(), Lines{"seek 0 3011"});
    EXPECT_EQ(next_byte(s), data[3011]);
}

TEST_F(Stream, UnknownWhenceCountsFromTheStart)
{
    readTo(50);
    // After the first round the stream stands at 101, so counting from the current position would
    // give 201 instead of 100.
    for (int16_t whence : {3, 7, -1, INT16_MIN}) {
        ASSERT_EQ(VwCharSeek(s, 100, whence), 0) << whence;
        EXPECT_TRUE(p.take().empty()) << whence;
        EXPECT_EQ(next_byte(s), data[100]) << whence;
    }
    ASSERT_EQ(VwCharSeek(s, 4000, 5), 0);
    EXPECT_EQ(p.take(), Lines{"seek 0 4000"});
}

TEST_F(Stream, SeekToTheEndThenReadGivesMinusOne)
{
    readTo(10);
    ASSERT_EQ(VwCharSeek(s, 0, VW_SEEK_END), 0);
    // The host finds the end and tell reports it as 5000; that lies outside the buffer, so an
    // ordinary seek from the start follows.
    EXPECT_EQ(p.take(), (Lines{"seek 2 0", "tell", "seek 0 5000"}));
    EXPECT_EQ(VwCharTell(s), 5000u);
    EXPECT_EQ(next_byte(s), -1);
    EXPECT_EQ(p.take(), REFILL);
    EXPECT_EQ(VwCharTell(s), 5001u);
}

TEST_F(Stream, SeekFromTheEndIntoTheBufferLeavesTheHandleToTheNextRefill)
{
    readTo(4097); // the buffer holds [4096, 5000)
    ASSERT_EQ(VwCharSeek(s, static_cast<uint32_t>(-100), VW_SEEK_END), 0);
    // 5000 - 100 = 4900 is inside the buffer, so the third call, the seek from the start, is left
    // out.
    EXPECT_EQ(p.take(), (Lines{"seek 2 -100", "tell"}));
    EXPECT_EQ(VwCharTell(s), 4900u);
    readTo(5000);
    // The seek left the handle at 4900; the refill puts it back at 5000.
    EXPECT_EQ(next_byte(s), -1);
    EXPECT_EQ(p.take(), (Lines{"tell", "seek 0 5000", "read 2048"}));
}

TEST_F(Stream, FailedSeekOrTellFromTheEndLeavesTheStreamUnchanged)
{
    readTo(700);
    // A byte copy of the whole structure, so that a change to any field, not just the position, is
    // caught.
    CharStream before;
    std::memcpy(&before, s, sizeof before);

    p.seekResult = 1;
    EXPECT_EQ(VwCharSeek(s, 0, VW_SEEK_END), -1);
    EXPECT_EQ(p.take(), Lines{"seek 2 0"});
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);

    p.seekResult = 0;
    p.tellResult = 1;
    EXPECT_EQ(VwCharSeek(s, 0, VW_SEEK_END), -1);
    EXPECT_EQ(p.take(), (Lines{"seek 2 0", "tell"}));
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);

    // And the stream reads on from where it stood.
    p.tellResult = 0;
    EXPECT_EQ(next_byte(s), data[700]);
}

TEST_F(Stream, FailedSeekOutOfTheBufferEmptiesItAtTheRequestedOffset)
{
    readTo(10);
    p.seekResult = 1;
    // Unlike a failed seek from the end, this one reports -1 and still moves the stream to the new
    // offset.
    EXPECT_EQ(VwCharSeek(s, 3000, VW_SEEK_SET), -1);
    EXPECT_EQ(p.take(), Lines{"seek 0 3000"});
    EXPECT_EQ(s->BufLen, 0u);
    EXPECT_EQ(s->Avail, 0);
    EXPECT_EQ(s->BufPos, 3000u);
    EXPECT_EQ(VwCharTell(s), 3000u);

    // A seek inside the buffer makes no call, so it cannot fail.
    p.seekResult = 0;
    // The refill at 3000 takes the remaining 2000 bytes, so the buffer covers 3500 for the seek
    // below.
    readTo(3001);
    p.seekResult = 1;
    EXPECT_EQ(VwCharSeek(s, 3500, VW_SEEK_SET), 0);
    EXPECT_TRUE(p.take().empty());
    EXPECT_EQ(next_byte(s), data[3500]);
}

// --- Reads past the end -----------------------------------------------------

TEST_F(Stream, ReadsLongPastTheEndAllGiveMinusOneAndNeverWrap)
{
    readTo(5000);
    uint32_t lastPos = VwCharTell(s);
    int rising = 0;
    // Far more reads than a 16-bit Avail can count down. If it wrapped to a positive value,
    // next_byte would take bytes through Next instead of refilling.
    for (int i = 0; i < 100000; ++i) {
        int16_t before = s->Avail;
        ASSERT_EQ(next_byte(s), -1) << "read " << i << " past the end";
        ASSERT_LT(s->Avail, 0) << "read " << i;
        uint32_t pos = VwCharTell(s);
        // Avail one lower means the position is one higher; when Avail is held back from its
        // limit, the position must stand still rather than jump.
        if (s->Avail == before - 1) {
            ASSERT_EQ(pos, lastPos + 1) << "read " << i;
            ++rising;
        } else {
            ASSERT_EQ(pos, lastPos) << "read " << i;
        }
        lastPos = pos;
        p.calls.clear();
    }
    // The position rose by one per read for as long as Avail had room.
    EXPECT_GE(rising, 32000);
    EXPECT_GT(VwCharTell(s), 5000u);

    // The stream is still good for a seek back into the data.
    ASSERT_EQ(VwCharSeek(s, 4321, VW_SEEK_SET), 0);
    EXPECT_EQ(next_byte(s), data[4321]);
}

// --- Streams over further files ---------------------------------------------

TEST_F(Stream, CharBlockOpenMakesAStreamOverTheNewHandle)
{
    std::vector<uint8_t> other = counting_bytes(3000);
    // Reversed so that the child's bytes differ from the parent's, and a read from the wrong
    // handle shows.
    std::reverse(other.begin(), other.end());
    TestBlock child(other);
    child.logCalls = true;
    child.pos = 1234;
    p.accept_opens();
    p.opened = child.handle();
    // One result per attempt: the full path is refused, then the name after the last slash is
    // accepted.
    p.openResults = {1, 0};

    CharStream *t = VwCharBlockOpen(s, "dir/other.enw", 7);
    ASSERT_NE(t, VW_STREAM_FAILED);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(p.take(), (Lines{"open 1 dir/other.enw", "open 9 other.enw"}));
    EXPECT_EQ(t->Block, child.handle());
    EXPECT_EQ(VwCharTell(t), 0u);
    EXPECT_TRUE(child.calls.empty());

    EXPECT_EQ(next_byte(t), other[0]);
    EXPECT_EQ(child.take(), (Lines{"tell", "seek 0 0", "read 2048"}));

    // The host's close result is not passed on: VwCharBlockClose still returns 0.
    child.closeResult = 3;
    EXPECT_EQ(VwCharBlockClose(t), 0);
    EXPECT_EQ(child.take(), Lines{"close"});
    EXPECT_TRUE(p.calls.empty()) << "the parent was touched";
}

TEST_F(Stream, CharBlockOpenFailsWithMinusOne)
{
    p.accept_opens();
    p.openResults = {1, 1};
    EXPECT_EQ(VwCharBlockOpen(s, "a/b", 0), VW_STREAM_FAILED);
    EXPECT_EQ(p.take(), (Lines{"open 1 a/b", "open 9 b"}));

    // An empty name fails before the host is asked at all.
    EXPECT_EQ(VwCharBlockOpen(s, "", 0), VW_STREAM_FAILED);
    EXPECT_TRUE(p.take().empty());
}

} // namespace

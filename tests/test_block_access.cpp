// The thin operations over a host's block handle: which routine each calls,
// with which arguments in which order, and what it makes of the answer.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "test_block.h"

using namespace enwtest;
using Lines = std::vector<std::string>;

namespace {

// --- VwBlockRead ------------------------------------------------------------

struct ReadCase {
    // Also becomes the test's name, so it must stay unique after the rewriting at the end of the
    // list.
    const char *what;
    uint16_t count;
    int32_t hostResult;
    std::optional<uint32_t> hostReports; // nullopt: the host stores no count
    int32_t wantResult;
    uint16_t wantGot;
};

// GoogleTest calls this to show the parameter; without it a failure would print the struct's raw
// bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.what;
}

class BlockRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BlockRead, PassesTheCountAndStoresTheLow16BitsOfTheReport)
{
    const ReadCase &c = GetParam();
    // More bytes than the largest 16-bit count, so the block can fill a request of 65535.
    TestBlock p(counting_bytes(70000));
    p.logCalls = true;
    p.readResult = c.hostResult;
    p.readReport = c.hostReports;
    p.readStoresCount = c.hostReports.has_value();

    std::vector<uint8_t> buffer(65535, 0xEE);
    // A marker value: the cases with no report want 0, so they pass only if VwBlockRead stores a
    // zero itself.
    uint16_t got = 0xBEEF;
    EXPECT_EQ(VwBlockRead(p.handle(), buffer.data(), c.count, &got), c.wantResult);
    EXPECT_EQ(got, c.wantGot);
    EXPECT_EQ(p.take(), Lines{"read " + std::to_string(c.count)});
}

// The count is cut to 16 bits: 0x12345 gives 0x2345, and 65536 gives 0. A nonzero host answer
// gives -1, yet the count is still stored, as the case with 7 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRead,
    ::testing::Values(
        ReadCase{"plain", 100, 0, 100u, 0, 100},
        ReadCase{"short", 2048, 0, 12u, 0, 12},
        ReadCase{"whole 16-bit count", 65535, 0, 65535u, 0, 65535},
        ReadCase{"report above 16 bits", 100, 0, 0x12345u, 0, 0x2345},
        ReadCase{"report of exactly 65536", 100, 0, 65536u, 0, 0},
        ReadCase{"no report", 100, 0, std::nullopt, 0, 0},
        ReadCase{"failure with a count", 100, 1, 7u, -1, 7},
        ReadCase{"failure with no count", 100, 1, std::nullopt, -1, 0},
        ReadCase{"any nonzero answer fails", 100, -5, 0u, -1, 0}),
    [](const auto &info) {
        // GoogleTest parameter names may hold only letters, digits and underscores, so "whole
        // 16-bit count" becomes whole_16_bit_count. The cast below is needed because isalnum() is
        // undefined for negative char values.
        std::string n = info.param.what;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(BlockRead, HandsTheHostsBytesOver)
{
    TestBlock p(counting_bytes(300));
    p.logCalls = true;
    // Position 250 of 300 leaves 50 bytes for a request of 100, and the expected values start at
    // 250 and go on with 0, 1, 2.
    p.pos = 250;
    std::vector<uint8_t> buffer(100, 0xEE);
    uint16_t got = 0;
    ASSERT_EQ(VwBlockRead(p.handle(), buffer.data(), 100, &got), 0);
    ASSERT_EQ(got, 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(buffer[i], (250 + i) % 251) << i;
    // The first byte after those handed over still holds the fill value, which shows that the copy
    // stopped at 50.
    EXPECT_EQ(buffer[50], 0xEE);
}

// --- VwBlockSeek, VwBlockTell, VwBlockClose --------------------------------

struct SeekCase {
    int32_t position;
    uint16_t kind;
    int32_t hostResult;
    const char *wantCall;
    int32_t wantResult;
};

void PrintTo(const SeekCase &c, std::ostream *os)
{
    *os << c.wantCall << " -> " << c.wantResult;
}

class BlockSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(BlockSeek, CallsSeekWithTheKindBeforeThePosition)
{
    const SeekCase &c = GetParam();
    TestBlock p(counting_bytes(1000));
    p.logCalls = true;
    // A 0 here leaves the block to carry out the seek itself, so a target counted from the end
    // must not fall before the start: -20 lands on 980.
    p.seekResult = c.hostResult;
    EXPECT_EQ(VwBlockSeek(p.handle(), c.position, c.kind), c.wantResult);
    EXPECT_EQ(p.take(), Lines{c.wantCall});
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockSeek,
                         ::testing::Values(SeekCase{100, 2, 0, "seek 2 100", 0},
                                           SeekCase{100, 0, 0, "seek 0 100", 0},
                                           SeekCase{-20, 2, 0, "seek 2 -20", 0},
                                           SeekCase{7, 1, 0, "seek 1 7", 0},           // passed on as given
                                           SeekCase{7, 0xFFFF, 0, "seek 65535 7", 0},  // widened, not sign-extended
                                           SeekCase{100, 0, 1, "seek 0 100", -1},
                                           SeekCase{100, 2, -3, "seek 2 100", -1}));

TEST(BlockSeek, MovesTheHandle)
{
    TestBlock p(counting_bytes(1000));
    p.logCalls = true;
    ASSERT_EQ(VwBlockSeek(p.handle(), -100, VW_SEEK_END), 0);
    EXPECT_EQ(VwBlockTell(p.handle()), 900);
}

TEST(BlockTell, ReportsThePositionOrMinusOne)
{
    TestBlock p(counting_bytes(20000));
    p.logCalls = true;
    p.pos = 12345;
    EXPECT_EQ(VwBlockTell(p.handle()), 12345);
    EXPECT_EQ(p.take(), Lines{"tell"});

    // Position 0 is a valid answer and must stay distinct from the -1 of a failed tell.
    p.pos = 0;
    EXPECT_EQ(VwBlockTell(p.handle()), 0);

    p.tellResult = 1;
    EXPECT_EQ(VwBlockTell(p.handle()), -1);
    p.tellResult = -9;
    EXPECT_EQ(VwBlockTell(p.handle()), -1);
    // The take() above emptied the log, so these are the three tells since.
    EXPECT_EQ(p.take(), (Lines{"tell", "tell", "tell"}));
}

TEST(BlockClose, ClosesOnceAndReturnsZeroWhateverCloseSays)
{
    for (int32_t answer : {0, 1, -1, 42}) {
        // A fresh block for each answer keeps one close per log, so a second close would show as
        // an extra line.
        TestBlock p;
        p.logCalls = true;
        p.closeResult = answer;
        EXPECT_EQ(VwBlockClose(p.handle()), 0) << answer;
        EXPECT_EQ(p.take(), Lines{"close"}) << answer;
    }
}

// --- VwBlockOpen ------------------------------------------------------------

struct OpenCase {
    // Used as the test's name without rewriting, so it may hold only letters, digits and
    // underscores.
    const char *what;
    std::string name;
    // Entries may be left over: where no second attempt is expected, the 0 after the 1 would let
    // one succeed and break the case.
    std::vector<int32_t> answers; // the host's answer to each attempt
    Lines wantCalls;
    bool wantOpened;
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.what;
}

class BlockOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(BlockOpen, FirstByNameThenByBaseName)
{
    const OpenCase &c = GetParam();
    TestBlock parent, child;
    parent.logCalls = child.logCalls = true;
    parent.accept_opens();
    // Set so that a successful open gives a known handle to compare with, not a new child block.
    parent.opened = child.handle();
    parent.openResults.assign(c.answers.begin(), c.answers.end());

    BlockHandle *h = VwBlockOpen(parent.handle(), c.name.c_str(), 0x1234);
    EXPECT_EQ(h, c.wantOpened ? child.handle() : VW_BLOCK_FAILED);
    EXPECT_EQ(parent.take(), c.wantCalls);
    // Opening must not read, seek or close the new handle.
    EXPECT_TRUE(child.calls.empty());
}

// These sit on either side of the limit: 255 characters and a closing zero fill the 256 bytes of
// BaseName, while 256 leave no room for the zero.
const std::string base255(255, 'x');
const std::string base256(256, 'y');

// The last of '/', '\' and ':' decides where the base name starts, so a/b\c:d gives d and dir/
// gives an empty one. An empty name makes no call at all. A base name of 256 characters stops
// after the first attempt, but the length of the directory does not count: 300 characters of it
// still reach the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockOpen,
    ::testing::Values(
        OpenCase{"first_attempt_opens", "dir/sub/report", {0}, {"open 1 dir/sub/report"}, true},
        OpenCase{"path", "dir/sub/report", {1, 0}, {"open 1 dir/sub/report", "open 9 report"}, true},
        OpenCase{"no_separator", "report", {1, 0}, {"open 1 report", "open 9 report"}, true},
        OpenCase{"nearest_separator_decides", "a:b/c", {1, 0}, {"open 1 a:b/c", "open 9 c"}, true},
        OpenCase{"nearest_is_a_colon", "a/b\\c:d", {1, 0}, {"open 1 a/b\\c:d", "open 9 d"}, true},
        OpenCase{"backslash", "dir\\report", {1, 0}, {"open 1 dir\\report", "open 9 report"}, true},
        OpenCase{"drive", "c:report", {1, 0}, {"open 1 c:report", "open 9 report"}, true},
        OpenCase{"trailing_separator", "dir/", {1, 0}, {"open 1 dir/", "open 9 "}, true},
        OpenCase{"leading_separator_only", "/report", {1, 0}, {"open 1 /report", "open 9 report"}, true},
        OpenCase{"lone_separator", "/", {1, 0}, {"open 1 /", "open 9 "}, true},
        OpenCase{"both_fail", "dir/report", {1, 1}, {"open 1 dir/report", "open 9 report"}, false},
        OpenCase{"any_nonzero_fails", "dir/report", {-1, 7}, {"open 1 dir/report", "open 9 report"}, false},
        OpenCase{"empty_name", "", {0, 0}, {}, false},
        OpenCase{"base_name_of_255", "dir/" + base255, {1, 0}, {"open 1 dir/" + base255, "open 9 " + base255}, true},
        OpenCase{"base_name_of_256", "dir/" + base256, {1, 0}, {"open 1 dir/" + base256}, false},
        OpenCase{"whole_name_of_256", base256, {1, 0}, {"open 1 " + base256}, false},
        OpenCase{"long_first_attempt_opens", "dir/" + base256, {0}, {"open 1 dir/" + base256}, true},
        OpenCase{"long_path_short_base", std::string(300, 'd') + "/report", {1, 0},
                 {"open 1 " + std::string(300, 'd') + "/report", "open 9 report"}, true}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(BlockOpen, OpensThroughTheParentsRoutineAndPassesTheNameUnchanged)
{
    // The open routine sits in the parent's table; the second attempt's
    // request names the parent (the probe notes a wrong one in the line).
    TestBlock parent, child;
    parent.logCalls = child.logCalls = true;
    parent.accept_opens();
    parent.opened = child.handle();
    parent.openResults = {1, 0};
    const char *name = "../up/a b.enw";
    EXPECT_EQ(VwBlockOpen(parent.handle(), name, 0), child.handle());
    EXPECT_EQ(parent.take(), (Lines{"open 1 ../up/a b.enw", "open 9 a b.enw"}));
    EXPECT_STREQ(name, "../up/a b.enw");
}

} // namespace

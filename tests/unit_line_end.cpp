// Line end and paragraph break: skipping the trailing bytes, soft line ends,
// SoBreak and the host's answer, and the margins around a full-width line.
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

// The output calls a line end can make, recorded as text.
struct BreakHost {
    // Kept in call order and compared as a whole vector, so a missing, extra or reordered call
    // fails a case just as a wrong argument does.
    std::vector<std::string> calls;
    int32_t answer = 0; // to SoBreak
    int badUser = 0;

    // Recovers the recorder from the first user value, which install() set to its own address. A
    // second value other than 42 is only counted, because these callbacks run inside the decoder;
    // the test asserts on badUser afterwards.
    static BreakHost *of(intptr_t u1, intptr_t u2)
    {
        auto *h = reinterpret_cast<BreakHost *>(u1);
        if (u2 != 42)
            h->badUser++;
        return h;
    }
    static int32_t margins(int32_t l, int32_t r, intptr_t u1, intptr_t u2)
    {
        of(u1, u2)->calls.push_back("SoParaMargins " + std::to_string(l) + " " + std::to_string(r));
        return 0;
    }
    static int32_t indents(int32_t a, int32_t b, int32_t c, intptr_t u1, intptr_t u2)
    {
        of(u1, u2)->calls.push_back("SoParaIndents " + std::to_string(a) + " " + std::to_string(b) + " " +
                                    std::to_string(c));
        return 0;
    }
    static int32_t brk(int32_t type, int32_t zero, intptr_t u1, intptr_t u2)
    {
        BreakHost *h = of(u1, u2);
        h->calls.push_back("SoBreak " + std::to_string(type) + " " + std::to_string(zero));
        return h->answer;
    }
    // Stands in for every slot a line end is not expected to use. The extra "other" entry makes
    // the comparison of calls fail, so a stray output call cannot pass unnoticed.
    static int32_t other(intptr_t u1, intptr_t)
    {
        reinterpret_cast<BreakHost *>(u1)->calls.push_back("other");
        return 0;
    }

    // The record keeps the raw address of this object, so the host must stay in place for as long
    // as the record is used.
    void install(ProcData *proc)
    {
        VwSetUser(reinterpret_cast<intptr_t>(this), 42, proc);
        // Slot ids run from 1 to SO_RTN_COUNT inclusive. This loop has to come before the three
        // specific slots below, or it would overwrite them with the catch-all.
        for (int id = 1; id <= SO_RTN_COUNT; ++id)
            VwSetSoRtn(static_cast<int16_t>(id), reinterpret_cast<SoRtn>(other), proc);
        VwSetSoRtn(SO_PARAMARGINS, reinterpret_cast<SoRtn>(margins), proc);
        VwSetSoRtn(SO_PARAINDENTS, reinterpret_cast<SoRtn>(indents), proc);
        VwSetSoRtn(SO_BREAK, reinterpret_cast<SoRtn>(brk), proc);
    }
};

struct EnderCase {
    const char *what;
    // The state before the call: fullWidth and lineChars are passed by address and may change,
    // answer is what the host returns from SoBreak, and the rest goes into the record.
    int noBreak, lineFlags, fullWidth, lineChars, leftCol, rightCol, answer;
    // After the call.
    int result, noBreakAfter, lineCharsAfter, fullWidthAfter;
    std::vector<std::string> calls;
};

// Margins in the expected calls are columns times 144: left 5 gives 720, right 65 gives 9360, and
// the full line of 80 gives 11520. A right margin above 80 switches the full line to 160 columns,
// hence 23040 in the case with 81. The full-width margins go out before SoBreak and the ruler's
// own margins after it, even when the host stops.
const std::vector<EnderCase> ENDER_CASES = {
    {"soft: no call", 1, 4, 0, 3, 0, 80, 0, 1, 1, 3, 0, {}},
    {"soft with a left margin counts one more", 1, 4, 0, 3, 5, 80, 0, 1, 1, 4, 0, {}},
    {"soft with a left margin of 1", 1, 4, 0, 3, 1, 80, 0, 1, 1, 4, 0, {}},
    {"soft keeps the full width for the next line", 1, 32, 1, 3, 5, 80, 0, 1, 1, 3, 1, {}},
    {"break, host goes on", 0, 4, 0, 5, 0, 80, 0, 1, 0, 0, 0, {"SoBreak 1 0"}},
    {"break, host stops", 0, 4, 0, 5, 0, 80, 1, 0, 0, 0, 0, {"SoBreak 1 0"}},
    {"break, any answer but 1 goes on", 0, 4, 0, 5, 0, 80, 2, 1, 0, 0, 0, {"SoBreak 1 0"}},
    {"break with a left margin", 0, 4, 0, 5, 5, 65, 0, 1, 0, 0, 0, {"SoBreak 1 0"}},
    {"full width, 80 columns", 0, 36, 1, 2, 5, 65, 0, 1, 0, 0, 0,
     {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 720 9360",
      "SoParaIndents 720 0 720"}},
    {"full width, right margin 80", 0, 36, 1, 2, 0, 80, 0, 1, 0, 0, 0,
     {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 0 11520",
      "SoParaIndents 0 0 0"}},
    {"full width, right margin 81: 160 columns", 0, 36, 1, 2, 5, 81, 0, 1, 0, 0, 0,
     {"SoParaMargins 0 23040", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 720 11664",
      "SoParaIndents 720 0 720"}},
    {"full width, host stops: margins still restated", 0, 36, 1, 2, 5, 65, 1, 0, 0, 0, 0,
     {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 720 9360",
      "SoParaIndents 720 0 720"}},
    {"flag byte 0, nothing sent: the paragraph ends", 1, 0, 0, 0, 0, 80, 0, 1, 0, 0, 0, {"SoBreak 1 0"}},
    {"flag byte 0 with a left margin: soft", 1, 0, 0, 0, 5, 80, 0, 1, 1, 1, 0, {}},
    {"flag byte 0, characters sent: soft", 1, 0, 0, 2, 0, 80, 0, 1, 1, 2, 0, {}},
    {"flag byte 0, full width: the margin adds nothing", 1, 0, 1, 0, 5, 65, 0, 1, 0, 0, 0,
     {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoBreak 1 0", "SoParaMargins 720 9360",
      "SoParaIndents 720 0 720"}},
    {"other flags never clear NoBreak", 1, 16, 0, 0, 0, 80, 0, 1, 1, 0, 0, {}},
};

// Starts from all zeros so that no case depends on leftover fields. The output slots are zero too,
// so a test that expects output has to call install() first.
ProcData fresh_proc()
{
    ProcData proc;
    std::memset(&proc, 0, sizeof proc);
    return proc;
}

} // namespace

// Each case gets its own record and host, since the call changes NoBreak and the calls pile up in
// the host.
TEST(LineEnd, SetLineEnder)
{
    for (const EnderCase &c : ENDER_CASES) {
        SCOPED_TRACE(c.what);
        ProcData proc = fresh_proc();
        BreakHost host;
        host.install(&proc);
        host.answer = c.answer;
        proc.NoBreak = static_cast<uint8_t>(c.noBreak);
        proc.LineFlags = static_cast<uint8_t>(c.lineFlags);
        proc.LeftCol = static_cast<uint8_t>(c.leftCol);
        proc.RightCol = static_cast<uint8_t>(c.rightCol);
        // Local copies in the exact widths the function takes by address. They are read back
        // below, because a break resets both while a soft line end can keep or raise them.
        uint8_t fullWidth = static_cast<uint8_t>(c.fullWidth);
        int16_t lineChars = static_cast<int16_t>(c.lineChars);

        EXPECT_EQ(set_line_ender(&fullWidth, &lineChars, &proc), c.result);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(proc.NoBreak, c.noBreakAfter);
        EXPECT_EQ(lineChars, c.lineCharsAfter);
        EXPECT_EQ(fullWidth, c.fullWidthAfter);
        EXPECT_EQ(host.badUser, 0);
    }
}

// Checks that what is skipped is LineLen minus TextLen, and that nothing is skipped when this is
// zero or negative.
TEST(LineEnd, EndOfLineSkipsTheTrailingBytes)
{
    struct Case {
        int lineLen, textLen, skipped;
    };
    // The difference is taken as a signed 16-bit value. 10 and 4 skip 6 bytes, and 5 and -1 also
    // skip 6, but 32767 and -1 make 32768, which wraps to -32768 and skips nothing.
    const Case cases[] = {
        {10, 4, 6}, {4, 4, 0}, {3, 4, 0}, {0, 0, 0}, {5, -1, 6},
        {-32768, 0, 0},     // a skip length that did not fit
        {32767, -1, 0},     // the difference, as 16 bits, is negative
        {3000, 0, 3000},    // across the 2048-byte buffer
    };
    // Long enough for the largest case, which ends by reading index 3001.
    Bytes bytes(4000);
    // The period of 251 does not divide 2048, so bytes one buffer apart differ (index 0 holds 0,
    // index 2048 holds 40). A position wrong by a whole buffer therefore shows up in the byte
    // read.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    // Runs every case with unlimited host reads and again with reads of 7 bytes, so that skips
    // also cross many short refills.
    for (uint32_t chunk : {UINT32_MAX, 7u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE("LineLen " + std::to_string(c.lineLen) + ", TextLen " + std::to_string(c.textLen) +
                         ", host reads of " + std::to_string(chunk));
            TestBlock block(bytes, chunk);
            CharStream *s = VwBlockToChar(block.handle());
            ProcData proc = fresh_proc();
            BreakHost host;
            host.install(&proc);
            char_next(s); // the input is inside the buffer, as after a header
            proc.LineLen = static_cast<int16_t>(c.lineLen);
            proc.TextLen = static_cast<int16_t>(c.textLen);

            EXPECT_EQ(end_of_line(s, &proc), 0);
            // The 1 is the byte consumed before the call. For 10 and 4 the position must be 7, and
            // the byte read next must be the one at index 7.
            EXPECT_EQ(VwCharTell(s), 1u + static_cast<uint32_t>(c.skipped));
            EXPECT_EQ(char_next(s), bytes[1u + static_cast<size_t>(c.skipped)]);
            // Skipping is separate from ending the line: even with every slot recorded, no output
            // call may be made here.
            EXPECT_TRUE(host.calls.empty());
            VwCharToBlock(s);
        }
    }
}

// Trailing bytes past the end of the data read as the end-of-data value and
// are discarded all the same.
TEST(LineEnd, EndOfLinePastTheEndOfTheData)
{
    TestBlock block(Bytes{1, 2, 3});
    CharStream *s = VwBlockToChar(block.handle());
    ProcData proc = fresh_proc();
    proc.LineLen = 10;
    proc.TextLen = 0;
    EXPECT_EQ(end_of_line(s, &proc), 0);
    EXPECT_EQ(char_next(s), -1);
    VwCharToBlock(s);
}

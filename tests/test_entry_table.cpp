// The entry table that VwGetRtns fills: every slot holds the exported entry
// point of its place, slots 15 and 16 are null, and slot 18 is written only
// when the host's table has 19 entries or more.
#include <gtest/gtest.h>

#include <cstring>

#include "enwfilter.h"
#include "test_block.h"

namespace {

// Bytes that no entry point address can be, so that an unwritten slot shows.
void fill_with_sentinel(VwRtns *t) { std::memset(t, 0xA5, sizeof *t); }

bool slot_untouched(const void *slot)
{
    const auto *b = static_cast<const unsigned char *>(slot);
    for (size_t i = 0; i < sizeof(void *); ++i)
        if (b[i] != 0xA5)
            return false;
    return true;
}

void expect_slots_0_to_17(const VwRtns &t)
{
    EXPECT_EQ(t.StreamOpen, &VwStreamOpen);
    EXPECT_EQ(t.StreamSection, &VwStreamSection);
    EXPECT_EQ(t.StreamRead, &VwStreamRead);
    EXPECT_EQ(t.StreamTell, &VwStreamTell);
    EXPECT_EQ(t.StreamSeek, &VwStreamSeek);
    EXPECT_EQ(t.GetInfo, &VwGetInfo);
    EXPECT_EQ(t.GetData, &VwGetData);
    EXPECT_EQ(t.SetData, &VwSetData);
    EXPECT_EQ(t.LocalUp, &VwLocalUp);
    EXPECT_EQ(t.LocalDown, &VwLocalDown);
    EXPECT_EQ(t.AllocProc, &VwAllocProc);
    EXPECT_EQ(t.FreeProc, &VwFreeProc);
    EXPECT_EQ(t.SetUser, &VwSetUser);
    EXPECT_EQ(t.SetSoRtn, &VwSetSoRtn);
    EXPECT_EQ(t.StreamClose, &VwStreamClose);
    EXPECT_EQ(t.Reserved15, nullptr);
    EXPECT_EQ(t.Reserved16, nullptr);
    EXPECT_EQ(t.StreamReadRecord, &VwStreamReadRecord);
}

} // namespace

TEST(EntryTable, SlotEighteenOnlyForNineteenEntriesOrMore)
{
    struct Case {
        uint16_t count;
        bool slot18Written;
    };
    for (Case c : {Case{0, false}, Case{18, false}, Case{19, true}, Case{0xFFFF, true}}) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        VwRtns t;
        fill_with_sentinel(&t);
        VwGetRtns(&t, c.count);
        expect_slots_0_to_17(t);
        if (c.slot18Written)
            EXPECT_EQ(t.DoSpecial, &VwDoSpecial);
        else
            EXPECT_TRUE(slot_untouched(&t.DoSpecial));
    }
}

TEST(EntryTable, FillingAgainGivesTheSameTable)
{
    VwRtns first, second;
    fill_with_sentinel(&first);
    fill_with_sentinel(&second);
    VwGetRtns(&first, VW_RTNS_COUNT);
    VwGetRtns(&second, VW_RTNS_COUNT);
    VwGetRtns(&second, VW_RTNS_COUNT);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

// A host that knows only the table reads a document through it.
TEST(EntryTable, TableAloneReadsADocument)
{
    VwRtns t;
    VwGetRtns(&t, VW_RTNS_COUNT);

    // Header (first record at 6, check byte 0), the text line "Hi" that ends
    // the paragraph, the end of the text.
    std::vector<uint8_t> doc = {'E', 'W', 'P', 6, 0, 0, 4, 255, 2, 'H', 'i', 0, 255, 255, 255};
    enwtest::TestBlock block(doc);

    static std::string seen;
    seen.clear();
    auto chr = [](int32_t ch, intptr_t, intptr_t) -> int32_t {
        seen += static_cast<char>(ch);
        return 0;
    };
    auto brk = [](int32_t type, int32_t, intptr_t, intptr_t) -> int32_t {
        seen += "<" + std::to_string(type) + ">";
        return 0;
    };

    ProcData *proc = t.AllocProc();
    ASSERT_NE(proc, nullptr);
    CharStream *stream = nullptr;
    t.LocalUp(block.handle(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    t.SetUser(1, 2, proc);
    t.SetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(+chr), proc);
    t.SetSoRtn(SO_BREAK, reinterpret_cast<SoRtn>(+brk), proc);
    ASSERT_EQ(t.StreamOpen(stream, 0, 0, nullptr, proc), 0);
    EXPECT_EQ(t.StreamSection(stream, proc), 0);
    EXPECT_EQ(t.StreamTell(stream, proc), 0);
    SaveData start;
    t.GetData(&start, proc);
    EXPECT_EQ(t.StreamRead(stream, proc), 0);
    t.SetData(&start, proc);
    EXPECT_EQ(t.StreamSeek(stream, proc), 0);
    EXPECT_EQ(t.StreamRead(stream, proc), 0);
    EXPECT_EQ(seen, "Hi<1><2>Hi<1><2>");

    t.StreamClose(stream, proc);
    BlockHandle *back = nullptr;
    t.LocalDown(stream, &back, proc);
    EXPECT_EQ(back, block.handle());
    t.FreeProc(proc);
}

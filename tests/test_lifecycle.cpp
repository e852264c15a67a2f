// Setting a document up and down, the routine slots, the user values, the
// save area copies and the information ids, as a host drives them.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "test_block.h"
#include "recording_host.h"

using namespace enwtest;

namespace {


// Takes a ProcData record through its life against a TestBlock and checks the fields and raw bytes
// that the Vw entry points leave behind. Record does the set-up and release for tests that need a
// fresh record; others call VwAllocProc, VwLocalUp, VwLocalDown and VwFreeProc themselves, in that
// order. VwLocalUp fills the routine table, so routines are set after it and before any reading.
// Reading then goes through VwStreamOpen, VwStreamSection and VwStreamRead, and collect_char finds
// its Collected through the first user value. Buffers are filled with a pattern beforehand, so a
// stray write shows as well as a missing one.
const SoRtn DUMMY = reinterpret_cast<SoRtn>(SODummy);

// Only its address matters here: the tests look for it in the slots, and no document is read while
// it is set.
int32_t some_routine(int32_t, intptr_t, intptr_t)
{
    return 0;
}
const SoRtn ROUTINE = reinterpret_cast<SoRtn>(some_routine);

// A record freshly set up for a document, every byte of it first set to a
// pattern so that nothing is zero by luck.
struct Record {
    TestBlock block{{}};
    ProcData *proc = VwAllocProc();
    CharStream *stream = nullptr;

    Record()
    {
        // The pattern has to go in before VwLocalUp; afterwards it would wipe out the routine
        // table just filled. Bytes that VwLocalUp does not set keep 0xA5.
        std::memset(proc, 0xA5, sizeof *proc);
        VwLocalUp(block.handle(), &stream, proc);
    }
    // The destructor body runs before the members are destroyed, so the block's handle still
    // exists while VwLocalDown hands it back.
    ~Record()
    {
        BlockHandle *back = nullptr;
        VwLocalDown(stream, &back, proc);
        VwFreeProc(proc);
    }
    // Copies the whole record, padding included, so comparing two snapshots catches a write to any
    // byte and not just to the named fields.
    std::vector<uint8_t> bytes() const
    {
        const auto *b = reinterpret_cast<const uint8_t *>(proc);
        return {b, b + sizeof *proc};
    }
};

// --- Set up and take down ---------------------------------------------------

TEST(Lifecycle, LocalUpMakesAStreamAtZeroAndFillsEverySlotWithSODummy)
{
    TestBlock block({1, 2, 3});
    // The handle stands away from the start, so the 0 expected from VwCharTell cannot have been
    // taken from the handle's own position.
    block.pos = 2;
    ProcData *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    std::memset(proc, 0x5A, sizeof *proc);
    VwSetSoRtn(SO_CHAR, ROUTINE, proc); // before VwLocalUp: lost

    CharStream *stream = nullptr;
    VwLocalUp(block.handle(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Block, block.handle());
    EXPECT_EQ(VwCharTell(stream), 0u);
    for (int slot = 0; slot < SO_RTN_COUNT; ++slot)
        EXPECT_EQ(proc->SoRtnTable[slot], DUMMY) << "slot of id " << slot + 1;
    EXPECT_EQ(block.reads + block.tells + block.seeks + block.closes, 0);

    BlockHandle *back = nullptr;
    VwLocalDown(stream, &back, proc);
    // VwLocalDown gives the handle back through its second argument and leaves it open; closing it
    // stays the host's job.
    EXPECT_EQ(back, block.handle());
    EXPECT_EQ(block.closes, 0) << "the host's handle was closed";
    EXPECT_EQ(block.reads + block.tells + block.seeks, 0);
    VwFreeProc(proc);
}

// There is nothing to assert: the test passes if the call returns.
TEST(Lifecycle, FreeProcOfNullDoesNothing)
{
    VwFreeProc(nullptr);
}

TEST(Lifecycle, SetUserStoresPointerSizedValuesUnchanged)
{
    Record r;
    // The extremes show a value cut short. With 64-bit pointers, INTPTR_MIN cut to 32 bits and
    // widened again would come back as 0, and INTPTR_MAX as -1.
    VwSetUser(INTPTR_MIN, INTPTR_MAX, r.proc);
    EXPECT_EQ(r.proc->User1, INTPTR_MIN);
    EXPECT_EQ(r.proc->User2, INTPTR_MAX);
    VwSetUser(reinterpret_cast<intptr_t>(&r), -1, r.proc);
    EXPECT_EQ(r.proc->User1, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.proc->User2, -1);
}

TEST(Lifecycle, EntryPointsThatDoNothingLeaveTheRecordAlone)
{
    Record r;
    std::vector<uint8_t> before = r.bytes();
    // The stream is allocated apart from the record, so the record's snapshot does not cover what
    // it holds and it needs a copy of its own.
    CharStream streamBefore;
    std::memcpy(&streamBefore, r.stream, sizeof streamBefore);
    uint8_t section[64];
    std::memset(section, 0x3C, sizeof section);

    // The arguments are arbitrary. What counts is that neither the record, the stream, the section
    // buffer nor the handle's call counters change.
    VwStreamClose(r.stream, r.proc);
    VwStreamReadRecord(r.stream, 12345, r.proc);
    VwDoSpecial(1, 2, 3, 4, 5, r.proc);
    VwGetSectionData(section, r.proc);
    VwSetSectionData(section, r.proc);

    EXPECT_EQ(r.bytes(), before);
    EXPECT_EQ(std::memcmp(&streamBefore, r.stream, sizeof streamBefore), 0);
    for (uint8_t b : section)
        EXPECT_EQ(b, 0x3C);
    EXPECT_EQ(r.block.reads + r.block.tells + r.block.seeks + r.block.closes, 0);
}

TEST(Lifecycle, SUAllocGivesZeroedMemory)
{
    for (uint32_t size : {1u, 7u, 64u, 660u, 5000u, 1u << 20}) {
        // Dirty a block of the same size first, so that a reused one shows.
        void *dirty = std::malloc(size);
        std::memset(dirty, 0xFF, size);
        std::free(dirty);

        auto *p = static_cast<uint8_t *>(SUAlloc(size, 0x7777));
        ASSERT_NE(p, nullptr) << size;
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i << " of " << size;
        // The memory is released with free, so SUAlloc has to take it from the C heap.
        std::free(p);
    }
    std::free(SUAlloc(0, 0)); // releasable whatever it gives
}

TEST(Lifecycle, OverlayRecordNamesTheFormat)
{
    const VwOverlayRecord &r = VwEnwOverlayId[0];
    EXPECT_EQ(r.FormatId, 1046);
    EXPECT_EQ(r.FormatTag, 120);
    EXPECT_STREQ(r.FormatName, "Enable Word Processor 3.x");
    // Starting at the length of the name makes the loop cover the terminator as well as the
    // padding up to the end of the array.
    for (size_t i = std::strlen(VW_FORMAT_NAME); i < sizeof r.FormatName; ++i)
        EXPECT_EQ(r.FormatName[i], 0) << "name byte " << i;
}

// --- Routine slots ----------------------------------------------------------

struct SlotCase {
    int16_t id;
    int wantSlot; // -1: the id is ignored
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SlotCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SlotCase &c, std::ostream *os)
{
    *os << "id " << c.id;
}

class SetSoRtn : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SetSoRtn, SetsTheSlotOfIds1To65AndIgnoresTheRest)
{
    const SlotCase &c = GetParam();
    Record r;
    // The expected record is the fresh one with a single slot patched. Id 13 has wantSlot 12,
    // which with 8-byte pointers lies 96 bytes into SoRtnTable. For an ignored id nothing is
    // patched, so the whole record must stay as it was.
    std::vector<uint8_t> want = r.bytes();
    if (c.wantSlot >= 0)
        std::memcpy(want.data() + offsetof(ProcData, SoRtnTable) + sizeof(SoRtn) * c.wantSlot, &ROUTINE,
                    sizeof ROUTINE);

    VwSetSoRtn(c.id, ROUTINE, r.proc);
    EXPECT_EQ(r.bytes(), want);
}

// The values sit on both sides of each limit: 0 and 1, 65 and 66. Id 257 would land in slot 0 if
// the id were cut to its low byte.
INSTANTIATE_TEST_SUITE_P(Cases, SetSoRtn,
                         ::testing::Values(SlotCase{1, 0}, SlotCase{13, 12}, SlotCase{26, 25}, SlotCase{64, 63},
                                           SlotCase{65, 64}, SlotCase{0, -1}, SlotCase{66, -1},
                                           SlotCase{-1, -1}, SlotCase{INT16_MIN, -1},
                                           SlotCase{INT16_MAX, -1}, SlotCase{256 + 1, -1}),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // minus sign is spelled out. Widening to int first lets -32768 be
                             // negated without overflow.
                             int id = info.param.id;
                             return "id_" + (id < 0 ? "minus_" + std::to_string(-id) : std::to_string(id));
                         });

TEST(SetSoRtnNull, PutsSODummyBack)
{
    Record r;
    std::vector<uint8_t> fresh = r.bytes();
    VwSetSoRtn(SO_BREAK, ROUTINE, r.proc);
    ASSERT_EQ(r.proc->SoRtnTable[SO_BREAK - 1], ROUTINE);
    VwSetSoRtn(SO_BREAK, nullptr, r.proc);
    EXPECT_EQ(r.proc->SoRtnTable[SO_BREAK - 1], DUMMY);
    // Equality with the fresh snapshot shows that setting and clearing a slot leaves no other
    // trace in the record.
    EXPECT_EQ(r.bytes(), fresh);
}

TEST(SODummy, ReturnsZero)
{
    EXPECT_EQ(SODummy(), 0);
}

struct Collected {
    std::string chars;
    int badUser2 = 0;
};
// With 64-bit pointers the low half is just 0x1234 and the top bit is set, so a value passed
// through 32 bits no longer compares equal.
constexpr intptr_t WIDE_USER2 = INTPTR_MIN + 0x1234;

// Wrong user values are counted instead of asserted on the spot, and the test checks the count
// once the read is over.
int32_t collect_char(int32_t ch, intptr_t user1, intptr_t user2)
{
    auto *c = reinterpret_cast<Collected *>(user1);
    c->chars += static_cast<char>(ch);
    if (user2 != WIDE_USER2)
        c->badUser2++;
    return 0;
}

Bytes two_paragraphs()
{
    DocBuilder d;
    d.paragraph({text("Hi"), text("there")});
    d.paragraph({text("Again")});
    d.end_of_text();
    return d.bytes();
}

// With SoBreak left unset its answer is never 1, so one read call runs to
// the end of the text; the routines that are set still see everything.
TEST(OutputRoutines, WithOnlySoCharSetOneReadRunsToTheEnd)
{
    TestBlock block(two_paragraphs());
    ProcData *proc = VwAllocProc();
    CharStream *stream = nullptr;
    VwLocalUp(block.handle(), &stream, proc);
    Collected got;
    VwSetUser(reinterpret_cast<intptr_t>(&got), WIDE_USER2, proc);
    VwSetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(collect_char), proc);

    ASSERT_EQ(VwStreamOpen(stream, 0, 0, nullptr, proc), 0);
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    EXPECT_EQ(VwStreamRead(stream, proc), 0);
    EXPECT_NE(proc->AtEnd, 0);
    // The pieces run together because breaks go to SoBreak, which is unset here; SoChar receives
    // the characters alone.
    EXPECT_EQ(got.chars, "HithereAgain");
    EXPECT_EQ(got.badUser2, 0);

    BlockHandle *back = nullptr;
    VwLocalDown(stream, &back, proc);
    EXPECT_EQ(back, block.handle());
    VwFreeProc(proc);
}

// Every slot still holds SODummy, so this shows that reaching AtEnd needs no answer from a host
// routine.
TEST(OutputRoutines, WithNoRoutineSetADocumentIsStillRead)
{
    TestBlock block(two_paragraphs());
    ProcData *proc = VwAllocProc();
    CharStream *stream = nullptr;
    VwLocalUp(block.handle(), &stream, proc);
    VwSetUser(0, 0, proc);
    ASSERT_EQ(VwStreamOpen(stream, 0, 0, nullptr, proc), 0);
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    EXPECT_EQ(VwStreamRead(stream, proc), 0);
    EXPECT_NE(proc->AtEnd, 0);
    BlockHandle *back = nullptr;
    VwLocalDown(stream, &back, proc);
    VwFreeProc(proc);
}

// --- Save area ----------------------------------------------------------------

TEST(SaveArea, CopiesExactly660BytesBothWays)
{
    Record r;
    // These fields, the routine slots and the user values lie beyond the save area. They get
    // recognisable values so that the checks after VwSetData can tell they survived.
    r.proc->NoBreak = 1;
    r.proc->LineLen = 300;
    r.proc->TextLen = 200;
    r.proc->TabCount = 160;
    VwSetUser(11, 22, r.proc);
    VwSetSoRtn(SO_BREAK, ROUTINE, r.proc);
    std::vector<uint8_t> before = r.bytes();

    // The 40 spare bytes keep an overlong copy inside valid memory, where it shows up as a failed
    // comparison.
    std::vector<uint8_t> in(VW_SAVEDATA_SIZE + 40);
    // Since 13 is odd, the pattern takes all 256 values before it repeats (7, 20, 33 and so on),
    // so a copy shifted by a few bytes does not match.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 13 + 7);
    VwSetData(in.data(), r.proc);

    std::vector<uint8_t> after = r.bytes();
    // The save area is the first VW_SAVEDATA_SIZE bytes of the record, hence the comparison from
    // the very start of the snapshot.
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + VW_SAVEDATA_SIZE, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + VW_SAVEDATA_SIZE, before.end(), after.begin() + VW_SAVEDATA_SIZE))
        << "VwSetData wrote past the save area";
    EXPECT_EQ(r.proc->NoBreak, 1);
    EXPECT_EQ(r.proc->LineLen, 300);
    EXPECT_EQ(r.proc->TextLen, 200);
    EXPECT_EQ(r.proc->TabCount, 160);
    EXPECT_EQ(r.proc->SoRtnTable[SO_BREAK - 1], ROUTINE);
    EXPECT_EQ(r.proc->User1, 11);
    EXPECT_EQ(r.proc->User2, 22);

    std::vector<uint8_t> out(VW_SAVEDATA_SIZE + 40, 0xEE);
    VwGetData(out.data(), r.proc);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + VW_SAVEDATA_SIZE, out.begin()));
    for (size_t i = VW_SAVEDATA_SIZE; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "VwGetData wrote byte " << i;
    EXPECT_EQ(r.bytes(), after) << "VwGetData changed the record";
}

TEST(SaveArea, OneTakenAtOpenRestoresTheDefaultsAndLeavesTheRestAlone)
{
    DocBuilder d;
    d.ruler(ruler_text(5, 65, {10, 20}));
    d.paragraph({text("Hi")});
    d.end_of_text();
    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    SaveData atOpen;
    // Taken after the open and before any reading, so it holds the defaults that the later checks
    // expect.
    VwGetData(&atOpen, s.proc);

    s.read_all();
    // These assertions make sure reading really moved the state away from the defaults, for
    // example RightCol from 80 to 65. Otherwise the restore below would prove nothing.
    ASSERT_NE(s.proc->AtEnd, 0);
    ASSERT_GE(s.proc->RulerPos, 0);
    ASSERT_EQ(s.proc->RightCol, 65);
    ASSERT_EQ(s.proc->TabCount, 2);
    uint8_t noBreak = s.proc->NoBreak;
    SoRtn slots[SO_RTN_COUNT];
    std::memcpy(slots, s.proc->SoRtnTable, sizeof slots);
    intptr_t user1 = s.proc->User1, user2 = s.proc->User2;

    VwSetData(&atOpen, s.proc);
    EXPECT_EQ(s.proc->SeekPos, 0u);
    EXPECT_EQ(s.proc->RulerPos, -1);
    EXPECT_EQ(s.proc->AtEnd, 0);
    EXPECT_EQ(s.proc->AttrBits, 0);
    EXPECT_EQ(s.proc->LineState, 1);
    EXPECT_EQ(s.proc->BlockState, 0);
    EXPECT_EQ(s.proc->MarkerState, 0);
    EXPECT_EQ(s.proc->Justify, 0);
    EXPECT_EQ(s.proc->LineFlags, 1);
    EXPECT_EQ(s.proc->LeftCol, 0);
    EXPECT_EQ(s.proc->RightCol, 80);
    EXPECT_EQ(s.proc->CharHeight, 24);

    // TabCount is not part of the save area: the ruler's two tabs remain although RightCol has
    // gone back to 80.
    EXPECT_EQ(s.proc->TabCount, 2);
    EXPECT_EQ(s.proc->NoBreak, noBreak);
    EXPECT_EQ(std::memcmp(slots, s.proc->SoRtnTable, sizeof slots), 0);
    EXPECT_EQ(s.proc->User1, user1);
    EXPECT_EQ(s.proc->User2, user2);
}

// --- Information ids ----------------------------------------------------------

struct InfoCase {
    uint16_t id;
    int32_t result;
    std::vector<uint8_t> bytes; // exactly what lands in the buffer
};

void PrintTo(const InfoCase &c, std::ostream *os)
{
    *os << "id " << c.id;
}

class GetInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(GetInfo, WritesExactlyTheBytesOfTheId)
{
    const InfoCase &c = GetParam();
    // An odd address: a host's buffer need not be aligned for the values.
    uint8_t raw[33];
    uint8_t *buffer = raw + 1;
    std::memset(raw, 0xCC, sizeof raw);
    // The third argument is not a usable address, so VwGetInfo must not follow it.
    EXPECT_EQ(VwGetInfo(buffer, c.id, reinterpret_cast<void *>(0x10)), c.result);
    EXPECT_EQ(raw[0], 0xCC);
    for (size_t i = 0; i < 32; ++i) {
        // Past the listed bytes the fill must survive. Id 1 writes 0x94 and 0x02, leaving 30 bytes
        // of 0xCC; an unknown id returns 0 and leaves all 32.
        int want = i < c.bytes.size() ? c.bytes[i] : 0xCC;
        EXPECT_EQ(buffer[i], want) << "id " << c.id << " byte " << i;
    }
}

// Numbers are two bytes, low byte first: 0x94, 0x02 is 2 * 256 + 148 = 660.
INSTANTIATE_TEST_SUITE_P(Cases, GetInfo,
                         ::testing::Values(InfoCase{1, 1, {0x94, 0x02}},  // 660
                                           InfoCase{2, 1, {0xA0, 0x02}},  // 672
                                           InfoCase{3, 1, {0x00, 0x00}},
                                           InfoCase{4, 1, {0x90, 0x01}},  // 400
                                           InfoCase{5, 1, {0xB8, 0x01}},  // 440
                                           InfoCase{6, 1, {0x01, 0x00}},
                                           InfoCase{7, 1, {0x16, 0x04}},  // 1046
                                           InfoCase{10, 1, {0x00, 0x00}},
                                           InfoCase{11, 1, {0x00, 0x00}},
                                           InfoCase{12, 1, {'E', 'N', 'W', '3'}},
                                           InfoCase{0, 0, {}},
                                           InfoCase{13, 0, {}},
                                           InfoCase{14, 0, {}},
                                           InfoCase{256 + 1, 0, {}}, // only the low byte is 1
                                           InfoCase{0xFFFF, 0, {}}),
                         [](const auto &info) { return "id_" + std::to_string(info.param.id); });

TEST(GetInfoMarker, IsTheNamedValueAsOneWord)
{
    uint32_t word = 0;
    ASSERT_EQ(VwGetInfo(&word, VWINFO_MARKER, nullptr), 1);
    EXPECT_EQ(word, VWINFO_MARKER_VALUE);
}

// The bytes are unsigned, so isdigit never gets a negative value, for which its behaviour would be
// undefined.
bool digits(const uint8_t *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isdigit(p[i]))
            return false;
    return true;
}

TEST(GetInfoBuildDate, IsMonDdYyyyAndAZero)
{
    uint8_t b[32];
    std::memset(b, 0xCC, sizeof b);
    ASSERT_EQ(VwGetInfo(b, VWINFO_BUILDDATE, nullptr), 1);
    // The explicit length keeps the string within the buffer even if the closing zero, checked
    // further down, is absent.
    std::string date(reinterpret_cast<const char *>(b), 11);
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool month = false;
    for (const char *m : months)
        month = month || date.compare(0, 3, m) == 0;
    EXPECT_TRUE(month) << date;
    EXPECT_EQ(b[3], ' ') << date;
    EXPECT_TRUE((b[4] == ' ' || std::isdigit(b[4])) && std::isdigit(b[5])) << date;
    // A day below ten has a space in place of its first digit: ' ' and '7' give 7, '1' and '5'
    // give 15.
    int day = (b[4] == ' ' ? 0 : b[4] - '0') * 10 + (b[5] - '0');
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
    EXPECT_EQ(b[6], ' ') << date;
    EXPECT_TRUE(digits(b + 7, 4)) << date;
    EXPECT_EQ(b[11], 0);
    for (size_t i = 12; i < sizeof b; ++i)
        EXPECT_EQ(b[i], 0xCC) << "byte " << i;
}

TEST(GetInfoBuildTime, IsHhMmSsAndAZero)
{
    uint8_t b[32];
    std::memset(b, 0xCC, sizeof b);
    ASSERT_EQ(VwGetInfo(b, VWINFO_BUILDTIME, nullptr), 1);
    std::string time(reinterpret_cast<const char *>(b), 8);
    // This has to be an assertion that stops the test, because std::stoi below throws when it
    // finds no digits.
    ASSERT_TRUE(digits(b, 2) && b[2] == ':' && digits(b + 3, 2) && b[5] == ':' && digits(b + 6, 2)) << time;
    EXPECT_LE(std::stoi(time.substr(0, 2)), 23) << time;
    EXPECT_LE(std::stoi(time.substr(3, 2)), 59) << time;
    // Second 60 is allowed because the C library's time range leaves room for a leap second.
    EXPECT_LE(std::stoi(time.substr(6, 2)), 60) << time;
    EXPECT_EQ(b[8], 0);
    for (size_t i = 9; i < sizeof b; ++i)
        EXPECT_EQ(b[i], 0xCC) << "byte " << i;
}

} // namespace

// Opening a document: the check byte, the offset of the first line record,
// the host's FileInfo, the starting values of the record, and the section.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

// Fills everything before the routine slots with a pattern, as a record
// that held another document would be.
void scribble(ProcData *proc)
{
    std::memset(proc, 0xA5, offsetof(ProcData, SoRtnTable));
}

void expect_starting_values(const ProcData *p)
{
    EXPECT_EQ(p->SeekPos, 0u);
    EXPECT_EQ(p->RulerPos, -1);
    EXPECT_EQ(p->AtEnd, 0);
    EXPECT_EQ(p->AttrBits, 0);
    EXPECT_EQ(p->LineState, 1);
    EXPECT_EQ(p->BlockState, 0);
    EXPECT_EQ(p->MarkerState, 0);
    EXPECT_EQ(p->Justify, 0);
    EXPECT_EQ(p->LineFlags, 1);
    EXPECT_EQ(p->LeftCol, 0);
    EXPECT_EQ(p->RightCol, 80);
    EXPECT_EQ(p->CharHeight, 24);
    EXPECT_EQ(p->NoBreak, 1);
    EXPECT_EQ(p->TabCount, 0);
}

// What scribble left in the fields that opening does not touch.
void expect_untouched(const ProcData *p)
{
    const int16_t pattern = static_cast<int16_t>(0xA5A5);
    EXPECT_EQ(p->Tabs[0].Column, pattern);
    EXPECT_EQ(p->Tabs[VW_TAB_MAX - 1].Kind, pattern);
    EXPECT_EQ(p->LineLen, pattern);
    EXPECT_EQ(p->TextLen, pattern);
}

void expect_file_info(const FileInfo &info)
{
    EXPECT_EQ(info.FormatTag, 120);
    EXPECT_EQ(info.FormatCount, 1);
    EXPECT_EQ(std::memcmp(info.FormatName, "Enable Word Processor 3.x", 26), 0); // with its zero byte
}

Bytes header(int b0, int b1, int b2, int low, int high, int check)
{
    return Bytes{static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), static_cast<uint8_t>(b2),
                 static_cast<uint8_t>(low), static_cast<uint8_t>(high), static_cast<uint8_t>(check)};
}

// Opens `bytes` on a scribbled record with a scribbled FileInfo.
struct Opened {
    Session s;
    FileInfo info;
    int32_t rc;
    explicit Opened(const Bytes &bytes, bool withInfo = true) : s(bytes)
    {
        scribble(s.proc);
        std::memset(&info, 0xCC, sizeof info);
        rc = VwStreamOpen(s.stream, 12345, -6789, withInfo ? &info : nullptr, s.proc);
    }
};

} // namespace

TEST(Open, CheckByteBelow64Accepted)
{
    struct Case {
        int check;
        int32_t rc;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{63, 0}, Case{64, -7}, Case{65, -7}, Case{128, -7}, Case{255, -7}}) {
        SCOPED_TRACE("check byte " + std::to_string(c.check));
        // Bytes 0 to 2 hold anything; two bytes of padding, then the end of the text.
        Bytes doc = header(0xFF, 0x00, 0x80, 8, 0, c.check) + Bytes{0, 0, 0, 255, 255, 255};
        Opened o(doc);
        EXPECT_EQ(o.rc, c.rc);
        expect_file_info(o.info);
        expect_starting_values(o.s.proc);
        expect_untouched(o.s.proc);
        // Accepted: at the first line record.  Refused: right after byte 5.
        EXPECT_EQ(VwCharTell(o.s.stream), c.rc == 0 ? 8u : 6u);
        EXPECT_TRUE(o.s.rec.calls.empty()) << join(o.s.rec.calls);
    }
}

TEST(Open, OffsetOfTheFirstRecord)
{
    // Bytes 3 and 4 are 0x10 0x02: the first record is at 528.  What lies
    // between the header and it is never read.
    DocBuilder d(528);
    d.line(FLAGS_PARA_END, text("Hi")).end_of_text();
    Bytes doc = d.bytes();
    ASSERT_EQ(doc[3], 0x10);
    ASSERT_EQ(doc[4], 0x02);
    for (size_t i = 6; i < 528; ++i)
        doc[i] = 'Z';

    {
        Opened o(doc);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(VwCharTell(o.s.stream), 528u);
    }
    Calls want = Calls{"SoSection 0"} + default_restatement() +
                 Calls{"SoChar 72", "SoChar 105", "SoBreak 1 0", "SoBreak 2 0"};
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    s.read_all();
    EXPECT_EQ(join(s.rec.calls), join(want));
}

TEST(Open, NullFileInfo)
{
    DocBuilder d(20);
    d.line(FLAGS_PARA_END, text("x")).end_of_text();
    Opened o(d.bytes(), false);
    EXPECT_EQ(o.rc, 0);
    expect_starting_values(o.s.proc);
    EXPECT_EQ(VwCharTell(o.s.stream), 20u);

    Bytes refused = d.bytes();
    refused[5] = 64;
    Opened r(refused, false);
    EXPECT_EQ(r.rc, -7);
    expect_starting_values(r.s.proc);
}

TEST(Open, OffsetBeyondTheEndMeetsTheEndOfTheData)
{
    Bytes doc = header('E', 'W', 'P', 0x88, 0x13, 0) + text("ignored");
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(join(s.read()), join(default_restatement() + Calls{"SoBreak 2 0"}));
}

// A file that ends within its header is refused, after the host's FileInfo
// and the record's starting values have been filled.
TEST(Open, FileShorterThanTheHeaderRefused)
{
    const Bytes full = header(1, 2, 3, 6, 0, 0);
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        Opened o(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_EQ(o.rc, -7);
        expect_file_info(o.info);
        expect_starting_values(o.s.proc);
        expect_untouched(o.s.proc);
    }
    // Six bytes are a whole header: an empty document.
    Session s(full);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(join(s.read()), join(default_restatement() + Calls{"SoBreak 2 0"}));
}

TEST(Open, SectionIsOneCallWhateverTheState)
{
    DocBuilder d;
    d.line(FLAGS_PARA_END, text("x")).end_of_text();
    Session s(d.bytes());

    scribble(s.proc); // before any open
    EXPECT_EQ(VwStreamSection(s.stream, s.proc), 0);
    ASSERT_EQ(s.open(), 0); // open, then section
    s.read_all();
    size_t from = s.rec.calls.size();
    EXPECT_EQ(VwStreamSection(s.stream, s.proc), 0); // after the end of the text

    EXPECT_EQ(s.rec.calls.front(), "SoSection 0");
    EXPECT_EQ(s.rec.calls[1], "SoSection 0");
    EXPECT_EQ(Calls(s.rec.calls.begin() + static_cast<std::ptrdiff_t>(from), s.rec.calls.end()),
              Calls{"SoSection 0"});
    EXPECT_EQ(s.rec.userMismatches, 0);
}

// Opening again from the start of the file gives the record its starting
// values back, AtEnd included, and the document reads again.
TEST(Open, ReopenReadsTheDocumentAgain)
{
    DocBuilder d;
    d.ruler(ruler_text(5, 65, {10})).line(FLAGS_PARA_END, text("A") + attr(ATTR_ID2)).end_of_text();
    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    Calls first = s.read_all();
    ASSERT_EQ(s.proc->AtEnd, 1);

    VwCharSeek(s.stream, 0, VW_SEEK_SET);
    ASSERT_EQ(VwStreamOpen(s.stream, 0, 0, nullptr, s.proc), 0);
    expect_starting_values(s.proc);
    EXPECT_EQ(join(s.read_all()), join(first));
}

// Faults from the host's handle: failing, short, over- and under-reporting
// reads, failing tells, seeks and opens.  On documents with every record
// form, read with positions saved at breaks and returned to, the filter must
// not crash, hang or leak, must stay within the cost bound, and must give the
// results a failure calls for: a failed read is the end of the data, failed
// seeks and tells are not reported, an operation that reports failure gives
// -1.
#include <gtest/gtest.h>

#include <string>

#include "cost_bound.h"
#include "doc_builder.h"
#include "test_block.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

// Every record form, rulers, markers and attributes, then enough paragraphs
// and skip bodies to take several buffers, and the end of the text.
Bytes every_form_document()
{
    DocBuilder d;
    d.plain(text("plain")).plain({}).plain(text("after an empty line") + repeat(3, '*'));
    d.ruler(ruler_text(5, 65, {10, 20, 30}));
    d.line(FLAGS_SOFT, text("soft ") + attr(ATTR_ID2) + text("bold") + attr(ATTR_OFF));
    d.line(FLAGS_PARA_END, text("end") + attr(ATTR_ID3 | ATTR_ID4) + indent(3) + text("x") + attr(ATTR_OFF));
    d.line(FLAGS_FULL_END, text("full width") + attr(ATTR_ID10) + text("t") + attr(ATTR_ID10));
    d.line(66, text("bits 2 and 64"));
    d.line_with_trailing(16, text("sixteen"), {1, 2, 3});
    d.line_with_trailing(FLAGS_DROP, text("dropped"), {});
    d.line255(6, text("long, bit two"));
    d.line255(FLAGS_MARKER, text("long, text-length byte"));
    d.line_with_trailing(FLAGS_MARKER, text("carried"), {9});
    d.continuation(FLAGS_MARKER, text("continued"), {7});
    d.skip(0, text("skipped"));
    d.skip_continuation(1, text("skip continued"));
    d.skip(8, Bytes(2100, 'k'));
    d.marker(1).line(FLAGS_PARA_END, text("in a region")).marker(1);
    d.marker(3).marker(16).marker(10);
    d.ruler(text("L--N") + repeat(5, '^') + text("--J--T"));
    for (int i = 0; i < 90; ++i) {
        if (i % 20 == 10)
            d.ruler(ruler_text(i % 7, 70, {12, 24}, i % 2 == 0), i != 30);
        d.paragraph({text("paragraph " + std::to_string(i)), text("second line") + repeat(4, '.')});
    }
    d.end_of_text();
    return d.bytes();
}

// Only text lines without trailing bytes: the stream is read straight
// through, with no seek.
Bytes sequential_document()
{
    DocBuilder d;
    for (int i = 0; i < 90; ++i)
        d.paragraph({text("line " + std::to_string(i) + " of text"), text("and its end") + attr(ATTR_ID2)});
    d.end_of_text();
    return d.bytes();
}

struct Outcome {
    int32_t openRc = 0;
    Calls calls;
    size_t beforeFault = SIZE_MAX; // calls made before the first fault
    int readCalls = 0;
    int passes = 1;
    bool everyPassEnded = true;
};

constexpr size_t MAX_SAVES = 40;

// The whole lifecycle on `block`: a straight read that stops at every third
// break and takes a position inside every break; then, with `restores`, a
// return to the first, a middle and the last position, each read to the end.
Outcome read_document(TestBlock &block, bool restores)
{
    const uint64_t n = block.data.size() + (block.faults.overReport != 0 ? VW_STREAM_BUFSIZE : 0);
    Outcome out;
    ProcData *proc = VwAllocProc();
    CharStream *stream = nullptr;
    VwLocalUp(block.handle(), &stream, proc);
    Recorder rec;
    rec.install(proc);
    block.onFirstFault = [&] { out.beforeFault = rec.calls.size(); };

    std::vector<SaveData> saves;
    rec.breakAnswer = [](int p) { return p % 3 == 0 ? 1 : 0; };
    rec.onParagraphBreak = [&] {
        if (saves.size() >= MAX_SAVES)
            return;
        SaveData save;
        VwStreamTell(stream, proc);
        VwGetData(&save, proc);
        saves.push_back(save);
    };

    auto read_to_end = [&] {
        const uint64_t cap = enwtest::max_read_calls_per_pass(n);
        for (uint64_t i = 0; i < cap; ++i) {
            out.readCalls++;
            size_t from = rec.calls.size();
            VwStreamRead(stream, proc);
            if (rec.calls.size() > from && rec.calls.back() == "SoBreak 2 0")
                return;
        }
        out.everyPassEnded = false;
    };

    out.openRc = VwStreamOpen(stream, 0, 0, nullptr, proc);
    if (out.openRc == VW_OK) {
        VwStreamSection(stream, proc);
        read_to_end();
        if (restores && !saves.empty()) {
            for (size_t which : {size_t(0), saves.size() / 2, saves.size() - 1}) {
                out.passes++;
                VwSetData(&saves[which], proc);
                EXPECT_EQ(VwStreamSeek(stream, proc), 0);
                read_to_end();
            }
        }
    }
    EXPECT_EQ(rec.userMismatches, 0);
    EXPECT_EQ(rec.unexpectedIds, 0);
    out.calls = rec.calls;

    // Within the linear bound, counting a read that failed once and was then
    // retried as one more byte read.
    const uint64_t restoresMade = static_cast<uint64_t>(out.passes - 1);
    const uint64_t retried = block.faults.failReadsAfter ? 0 : static_cast<uint64_t>(block.failedReads);
    EXPECT_LE(static_cast<uint64_t>(block.reads),
              enwtest::max_host_reads(n, static_cast<uint64_t>(out.passes), restoresMade, 0) + retried);
    EXPECT_LE(out.calls.size(),
              enwtest::max_output_calls(n, static_cast<uint64_t>(out.passes), static_cast<uint64_t>(out.readCalls)));

    BlockHandle *back = nullptr;
    VwStreamClose(stream, proc);
    VwLocalDown(stream, &back, proc);
    EXPECT_EQ(back, block.handle());
    EXPECT_EQ(block.closes, 0);
    VwFreeProc(proc);
    return out;
}

Outcome clean_read(const Bytes &doc, bool restores)
{
    TestBlock clean(doc, BlockFaults{});
    return read_document(clean, restores);
}

enum class Expect { SAME, SAME_UNTIL_FAULT };

struct FaultCase {
    BlockFaults faults;
    Expect expect;
};

void check_case(const Bytes &doc, const Outcome &clean, const FaultCase &c)
{
    SCOPED_TRACE(c.faults.name);
    TestBlock block(doc, c.faults);
    Outcome got = read_document(block, true);
    EXPECT_TRUE(got.everyPassEnded) << "a pass did not reach the end of the text";
    if (c.expect == Expect::SAME) {
        EXPECT_EQ(got.openRc, clean.openRc);
        EXPECT_EQ(join(got.calls), join(clean.calls));
        return;
    }
    size_t prefix = std::min(got.beforeFault, got.calls.size());
    ASSERT_LE(prefix, clean.calls.size());
    EXPECT_EQ(join(Calls(got.calls.begin(), got.calls.begin() + static_cast<std::ptrdiff_t>(prefix))),
              join(Calls(clean.calls.begin(), clean.calls.begin() + static_cast<std::ptrdiff_t>(prefix))));
    if (got.openRc == VW_OK && !got.calls.empty()) {
        EXPECT_EQ(got.calls.back(), "SoBreak 2 0");
    }
}

template <typename Set>
BlockFaults named(std::string name, Set set)
{
    BlockFaults f;
    f.name = std::move(name);
    set(f);
    return f;
}

} // namespace

// Hosts that hand over less, fail to tell, or claim more than they were
// asked for (the filter takes at most its 2048-byte buffer) read exactly as
// an honest host does; every other fault gives the honest calls up to the
// fault, and the document still ends.
TEST(Faults, EveryFaultOnEveryRecordForm)
{
    const Bytes doc = every_form_document();
    ASSERT_GT(doc.size(), 3u * VW_STREAM_BUFSIZE);
    const Outcome clean = clean_read(doc, true);
    ASSERT_EQ(clean.openRc, VW_OK);
    ASSERT_TRUE(clean.everyPassEnded);
    ASSERT_EQ(clean.passes, 4);

    std::vector<FaultCase> cases;
    for (uint32_t chunk : {1u, 7u, 700u, 2047u})
        cases.push_back({named("reads of at most " + std::to_string(chunk), [&](BlockFaults &f) { f.chunk = chunk; }), Expect::SAME});
    for (int from : {1, 3})
        cases.push_back({named("tell fails from call " + std::to_string(from), [&](BlockFaults &f) { f.failTellFrom = from; }),
                         Expect::SAME});
    for (uint32_t more : {1u, 1000u, 100000u, 0xFFFFF000u})
        cases.push_back({named("reads claim " + std::to_string(more) + " more", [&](BlockFaults &f) { f.overReport = more; }),
                         Expect::SAME});
    for (int from : {1, 2, 4, 9})
        cases.push_back({named("seek fails from call " + std::to_string(from), [&](BlockFaults &f) { f.failSeekFrom = from; }),
                         Expect::SAME_UNTIL_FAULT});
    TestBlock counter(doc, BlockFaults{});
    read_document(counter, true);
    for (int k = 1; k <= counter.reads + 1; ++k) {
        const std::string at = std::to_string(k);
        cases.push_back({named("read " + at + " fails", [&](BlockFaults &f) { f.failReadAt = k; }), Expect::SAME_UNTIL_FAULT});
        cases.push_back({named("reads fail from " + at, [&](BlockFaults &f) { f.failReadAt = k, f.failReadsAfter = true; }),
                         Expect::SAME_UNTIL_FAULT});
        cases.push_back({named("no count from read " + at, [&](BlockFaults &f) { f.noCountFrom = k; }), Expect::SAME_UNTIL_FAULT});
        cases.push_back({named("reads of 300, read " + at + " fails", [&](BlockFaults &f) { f.chunk = 300, f.failReadAt = k; }),
                         Expect::SAME_UNTIL_FAULT});
    }
    for (const FaultCase &c : cases)
        check_case(doc, clean, c);
}

// A document that fits one buffer never needs the handle's seek: a failing
// seek changes nothing, positions included.
TEST(Faults, FailingSeekIsNotReportedAndChangesNothingWithinTheBuffer)
{
    DocBuilder d;
    d.ruler(ruler_text(3, 60, {9, 18}));
    d.paragraph({text("one"), text("two")});
    d.marker(2).line(FLAGS_PARA_END, text("framed")).marker(2);
    d.ruler(text("L--T") + repeat(4, 'N') + text("R"));
    d.paragraph({text("three")});
    d.paragraph({text("four")});
    d.end_of_text();
    ASSERT_LT(d.size(), size_t(VW_STREAM_BUFSIZE));
    const Outcome clean = clean_read(d.bytes(), true);
    check_case(d.bytes(), clean, {named("seek always fails", [](BlockFaults &f) { f.failSeekFrom = 1; }), Expect::SAME});
    check_case(d.bytes(), clean, {named("seek and tell always fail", [](BlockFaults &f) { f.failSeekFrom = f.failTellFrom = 1; }), Expect::SAME});
}

// A read that fails, or that reports no count, is the end of the data: the
// document reads exactly as the bytes the earlier reads handed over.  The
// first read fails within the six-byte header, which is then refused.
TEST(Faults, FailedReadIsTheEndOfTheData)
{
    const Bytes doc = sequential_document();
    constexpr uint32_t chunk = 700;
    const size_t readsNeeded = doc.size() / chunk + 1;
    for (size_t k = 1; k <= readsNeeded + 1; ++k) {
        const size_t delivered = std::min(doc.size(), (k - 1) * chunk);
        const Calls want = decode(Bytes(doc.begin(), doc.begin() + static_cast<std::ptrdiff_t>(delivered)));
        const BlockFaults failing = named("fails", [&](BlockFaults &f) { f.chunk = chunk, f.failReadAt = int(k), f.failReadsAfter = true; });
        const BlockFaults noCount = named("no count", [&](BlockFaults &f) { f.chunk = chunk, f.noCountFrom = int(k); });
        for (const BlockFaults &f : {failing, noCount}) {
            SCOPED_TRACE("read " + std::to_string(k) + (f.failReadAt ? " fails" : " reports no count"));
            TestBlock block(doc, f);
            Calls got;
            ProcData *proc = VwAllocProc();
            CharStream *stream = nullptr;
            VwLocalUp(block.handle(), &stream, proc);
            Recorder rec;
            rec.install(proc);
            int32_t rc = VwStreamOpen(stream, 0, 0, nullptr, proc);
            if (rc == VW_OK) {
                VwStreamSection(stream, proc);
                const size_t from = rec.calls.size();
                for (int i = 0; i < 3 && (rec.calls.empty() || rec.calls.back() != "SoBreak 2 0"); ++i)
                    VwStreamRead(stream, proc);
                got.assign(rec.calls.begin() + static_cast<std::ptrdiff_t>(from), rec.calls.end());
            } else {
                EXPECT_EQ(rc, VW_ERR_REFUSED);
                got = {"refused"};
            }
            EXPECT_EQ(join(got), join(want));
            BlockHandle *back = nullptr;
            VwLocalDown(stream, &back, proc);
            VwFreeProc(proc);
        }
    }
}

// Opens through a handle whose open routine fails: two attempts, then -1 in
// place of the handle or stream; a successful open's stream closes its own
// handle and nothing leaks.
TEST(Faults, FailingOpen)
{
    TestBlock parent(Bytes{1, 2, 3}, named("open fails", [](BlockFaults &f) { f.failOpen = true; }));
    parent.accept_opens();
    EXPECT_EQ(VwBlockOpen(parent.handle(), "dir/name", 0), VW_BLOCK_FAILED);
    EXPECT_EQ(parent.opens, 2);
    CharStream *s = VwBlockToChar(parent.handle());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(VwCharBlockOpen(s, "other", 0), VW_STREAM_FAILED);
    EXPECT_EQ(parent.opens, 4);

    parent.faults.failOpen = false;
    CharStream *child = VwCharBlockOpen(s, "other", 0);
    ASSERT_NE(child, VW_STREAM_FAILED);
    ASSERT_EQ(parent.children.size(), 1u);
    EXPECT_EQ(vxfilbuf(child), 1);
    EXPECT_EQ(VwCharBlockClose(child), 0);
    EXPECT_EQ(parent.children[0]->closes, 1);
    EXPECT_EQ(parent.closes, 0);
    EXPECT_EQ(VwCharToBlock(s), parent.handle());
}

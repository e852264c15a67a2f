// Every document ends, within a cost linear in its size.  For a document of
// n bytes, with R returns to saved positions each read on to the end and C
// read calls in all (cost_bound.h derives both):
//   host read calls <= 6 + (R + 1)(n + 32774 + 267 n) + 258 R + 5 (calls after the end)
//   output calls    <= 1 + (R + 1) 250 n + 172 C
// The 267 is what a record may read twice: the put-back byte of its header,
// the marker-code probe, or a ruler's look-ahead to its apply byte (up to
// 266 bytes, read again after the seek back: seeks back cost refills).  The
// 250 is 85 calls per text byte (a repeat code sends up to 255 calls for 3
// bytes) and 165 per ruler line; 172 is the layout every read call restates
// and its end-of-text break.  These tests read generated documents, whole
// and damaged, and the worst cases, with hosts that hand over every byte
// asked for and one byte a call.
#include <gtest/gtest.h>

#include <random>

#include "cost_bound.h"
#include "doc_builder.h"
#include "random_doc.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

struct Cost {
    uint64_t reads = 0, outputs = 0, readCalls = 0, restores = 0;
    bool ended = false;
};

// Reads to the end, stopping at every `stopEvery`-th break, then returns to
// up to three positions taken at breaks and reads on from each to the end.
Cost read_counting(const Bytes &doc, uint32_t chunk, int stopEvery)
{
    Session s(doc, chunk);
    std::vector<SaveData> saves;
    s.rec.breakAnswer = [stopEvery](int p) { return stopEvery != 0 && p % stopEvery == 0 ? 1 : 0; };
    s.rec.onParagraphBreak = [&] {
        if (saves.size() < 32) {
            SaveData save;
            VwStreamTell(s.stream, s.proc);
            VwGetData(&save, s.proc);
            saves.push_back(save);
        }
    };
    Cost c;
    const uint64_t maxCalls = enwtest::max_read_calls_per_pass(doc.size());
    auto to_end = [&] {
        for (uint64_t i = 0; i < maxCalls; ++i) {
            ++c.readCalls;
            Calls got = s.read();
            if (!got.empty() && got.back() == "SoBreak 2 0")
                return true;
        }
        return false;
    };
    if (s.open() != 0)
        return Cost{static_cast<uint64_t>(s.block.reads), s.rec.calls.size(), 0, 0, true};
    c.ended = to_end();
    for (size_t i = 0; c.ended && i < saves.size() && c.restores < 3; i += saves.size() / 3 + 1) {
        ++c.restores;
        s.seek(saves[i]);
        c.ended = to_end();
    }
    c.reads = static_cast<uint64_t>(s.block.reads);
    c.outputs = s.rec.calls.size();
    return c;
}

void expect_within_bound(const Bytes &doc, const std::string &what)
{
    for (uint32_t chunk : {UINT32_MAX, 1u}) {
        for (int stopEvery : {0, 1, 3}) {
            SCOPED_TRACE(what + ", reads of " + std::to_string(chunk) + ", stop every " + std::to_string(stopEvery));
            Cost c = read_counting(doc, chunk, stopEvery);
            const uint64_t n = doc.size(), passes = 1 + c.restores;
            ASSERT_TRUE(c.ended) << "the text did not end";
            EXPECT_LE(c.reads, enwtest::max_host_reads(n, passes, c.restores, 0));
            EXPECT_LE(c.outputs, enwtest::max_output_calls(n, passes, c.readCalls));
        }
    }
}

} // namespace

TEST(Termination, GeneratedDocumentsEndWithinTheBound)
{
    for (uint32_t seed = 1; seed <= 60; ++seed)
        expect_within_bound(random_document(seed, 5 + static_cast<int>(seed % 40)), "seed " + std::to_string(seed));
}

TEST(Termination, DamagedDocumentsEndWithinTheBound)
{
    for (uint32_t seed = 1; seed <= 60; ++seed)
        expect_within_bound(random_document(seed, 5 + static_cast<int>(seed % 30), true),
                            "damaged, seed " + std::to_string(seed));
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        Bytes noise(static_cast<size_t>(std::uniform_int_distribution<int>(0, 3000)(rng)));
        for (uint8_t &b : noise)
            b = static_cast<uint8_t>(rng());
        if (noise.size() > 5)
            noise[5] = static_cast<uint8_t>(noise[5] & 63);
        expect_within_bound(noise, "noise " + std::to_string(i));
    }
}

// The cases that cost the most per byte: a repeat code's 255 calls for three
// bytes, rulers whose look-ahead runs 266 bytes each, a ruler of 160 stops,
// and a skip record that runs 32767 bytes past the end of the data.
TEST(Termination, WorstCasesStayWithinTheBound)
{
    DocBuilder repeats;
    Bytes body;
    for (int i = 0; i < 84; ++i)
        body = body + repeat(255, 'x');
    repeats.line(FLAGS_PARA_END, body).line(FLAGS_PARA_END, body).end_of_text();
    expect_within_bound(repeats.bytes(), "repeat codes");

    DocBuilder lookAhead;
    for (int i = 0; i < 30; ++i)
        lookAhead.raw({FLAGS_RULER, 255, 2, 255, '['}); // a ruler of TextLen 255 in five bytes
    lookAhead.end_of_text();
    expect_within_bound(lookAhead.bytes(), "rulers that look far ahead");

    DocBuilder stops;
    for (int i = 0; i < 10; ++i)
        stops.ruler(text("L") + repeat(200, 'T') + text("R")).line(FLAGS_PARA_END, text("p"));
    stops.end_of_text();
    expect_within_bound(stops.bytes(), "rulers of 160 stops");

    DocBuilder pastEnd;
    pastEnd.line(FLAGS_PARA_END, text("x")).raw({9, 255, 0xFF, 0x7F, 'a'});
    expect_within_bound(pastEnd.bytes(), "a skip record longer than the data");

    // Each of these costs more per byte than any other record: the bound
    // must not be loose by orders of magnitude either.
    Cost c = read_counting(repeats.bytes(), UINT32_MAX, 0);
    EXPECT_GT(c.outputs, 84u * repeats.size());
}

// The proven linear bound on what reading a document costs the host: host
// read calls and output calls for a document of n bytes.  Shared by the
// termination test and the document fuzz target, which both abort a read
// that goes past it.
//
// Host read calls.  The read routine is called only by the refill, once per
// refill, and the refill runs only when a next-byte operation finds the
// buffer spent (a skip that does not fit the buffer is a run of next-byte
// operations; seeks read nothing).  So host reads <= next-byte operations,
// whatever the host answers.  Count those for one pass, from a record
// boundary to the end of the text:
//  - Every line header takes at least its first byte, and no step of a record
//    seeks back before the byte after that: the ruler step returns to the
//    byte after its last header byte plus one, the marker probe to the byte
//    after the header.  So record starts strictly increase; a header whose
//    first byte lies at or past n ends the text.  Records R <= n.
//  - Within a record the reads are its span (start of this record to start
//    of the next) plus what it reads twice: one put-back byte of the header,
//    one marker-code probe, or a ruler's look-ahead to its apply byte, at most
//    TextLen + 11 <= 266 bytes, re-read after the seek back.  RE_READ = 267.
//  - The spans add up to the final position minus the start.  Only the last
//    record can cross n, by at most the longest record: a skip body of 32767
//    (the largest positive LineLen), its header and its probe; OVERSHOOT.
//    The header that finds the end takes one more read.
//  One pass: n + OVERSHOOT + 1 + RE_READ * n reads.  Opening reads 6 bytes;
//  a restore re-reads at most the ruler's two header bytes and a 254-byte
//  walk whose last repeat code runs 2 bytes over (RESTORE_READS); a read call
//  after the end has been reported reads one header, at most 5 bytes.
//  A seek back re-reads bytes it had read, and so costs refills: that is
//  what RE_READ pays for, at one host read per byte even with a host that
//  hands over one byte per call.
//
// Output calls.  Text codes send at most 85 calls per text byte: a repeat
// code sends up to 255 calls for its 3 bytes; an attribute escape at most 5
// calls for 2; other bytes 1 or none; a code whose operands lie past the end
// of the data sends nothing.  The text bytes of the records of one pass are
// disjoint and lie in the data.  A ruler line sends at most margins, indents,
// 160 stops between the tabs calls, and alignment: 165.  A text line's end
// sends at most 5 (margins, indents, the break, margins, indents), a marker
// line 2.  So one pass sends <= 85 n + 165 R <= 250 n calls.  Each read call
// first restates the layout: 3 + 5 attributes + 162 tab calls + height = 171,
// and may end with SoBreak(2, 0): 172 per read call.  The section call is 1.
#ifndef ENW_TESTS_COST_BOUND_H
#define ENW_TESTS_COST_BOUND_H

#include <cstdint>

namespace enwtest {

constexpr uint64_t RE_READ = 267;        // reads beyond its span, per record
constexpr uint64_t OVERSHOOT = 32767 + 5 + 1; // the last record's reach past the data
constexpr uint64_t OPEN_READS = 6;
constexpr uint64_t RESTORE_READS = 2 + 254 + 2;
constexpr uint64_t AFTER_END_READS = 5;  // per read call after the end was reported
constexpr uint64_t CALLS_PER_BYTE = 250;
constexpr uint64_t CALLS_PER_READ_CALL = 172;

// `passes`: 1 for a straight read, plus one for each restore that reads on
// to the end.  `afterEnd`: read calls made after the end was reported.
constexpr uint64_t max_host_reads(uint64_t n, uint64_t passes, uint64_t restores, uint64_t afterEnd)
{
    return OPEN_READS + passes * (n + OVERSHOOT + 1 + RE_READ * n) + restores * RESTORE_READS +
           afterEnd * AFTER_END_READS;
}

// `readCalls`: every VwStreamRead call made.
constexpr uint64_t max_output_calls(uint64_t n, uint64_t passes, uint64_t readCalls)
{
    return 1 + passes * CALLS_PER_BYTE * n + CALLS_PER_READ_CALL * readCalls;
}

// Read calls a pass needs at most: one per paragraph break, one per record
// at most, and the one that reports the end.
constexpr uint64_t max_read_calls_per_pass(uint64_t n) { return n + 1; }

} // namespace enwtest

#endif

/*
 * Generates documents for tests from a single seeded generator: random_document() chooses one
 * record form after another and fills DocBuilder with bytes from random_text() and
 * random_ruler_text(). It remembers the flags of the last flagged record, because a continuation
 * is built to suit them. Adding, removing or reordering a draw changes what follows for that seed.
 * The sequence also depends on the standard library's distribution and on the order in which the
 * compiler evaluates arguments.
 */
#include "random_doc.h"

namespace enwtest {

// Both ends are included, so the upper bound for an array index is its length less one: 9 for the
// ten ATTRS.
static int pick(std::mt19937 &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

Bytes random_text(std::mt19937 &rng, size_t maxBytes)
{
    static const int ATTRS[] = {ATTR_OFF, ATTR_ID2, ATTR_ID3, ATTR_ID4, ATTR_ID11, ATTR_ID10, 12, 200, 207, 230};
    Bytes t;
    const size_t want = static_cast<size_t>(pick(rng, 0, static_cast<int>(maxBytes)));
    // Stops once fewer than four bytes are free, so a `want` of 0 to 3 gives an empty text.
    while (t.size() + 4 <= want) {
        switch (pick(rng, 0, 9)) {
        case 0: t = t + repeat(pick(rng, 0, 255), pick(rng, 0, 1) ? 9 : pick(rng, 32, 126)); break;
        case 1: t = t + indent(pick(rng, 0, 40)); break;
        case 2: t = t + attr(ATTRS[pick(rng, 0, 9)]); break;
        case 3: t = t + escape4(pick(rng, 0, 1) ? 241 : 252, pick(rng, 0, 255), pick(rng, 0, 255)); break;
        case 4: t.push_back(9); break;
        case 5: t.push_back(static_cast<uint8_t>(pick(rng, 0, 255))); break;
        default: t.push_back(static_cast<uint8_t>(pick(rng, 32, 126))); break;
        }
    }
    return t;
}

Bytes random_ruler_text(std::mt19937 &rng, size_t maxBytes)
{
    // Seventeen characters, indexed 0 to 16 so that the closing zero is left out; a hyphen comes
    // up five times in seventeen.
    static const char CHARS[] = "-----AITXaiN^LRJ.";
    static const char RUNS[] = "AIXaiNT^-LRJ";
    Bytes r;
    const size_t want = static_cast<size_t>(pick(rng, 0, static_cast<int>(maxBytes)));
    while (r.size() + 3 <= want) {
        if (pick(rng, 0, 5) == 0)
            r = r + repeat(pick(rng, 0, 60), RUNS[pick(rng, 0, 11)]);
        else
            r.push_back(static_cast<uint8_t>(CHARS[pick(rng, 0, 16)]));
    }
    return r;
}

Bytes random_document(uint32_t seed, int records, bool damage)
{
    std::mt19937 rng(seed);
    DocBuilder d(static_cast<uint16_t>(pick(rng, 0, 3) == 0 ? pick(rng, 6, 40) : 6));
    if (pick(rng, 0, 1))
        for (int i = pick(rng, 0, 4); i > 0; --i)
            d.plain(pick(rng, 0, 3) == 0 ? Bytes{} : text("plain ") + random_text(rng, 60));
    // The last flagged header decides how a one-byte header reads: a
    // continuation carries its flags.
    enum { NONE, TEXT, SKIP } last = NONE;
    uint8_t lastFlags = 0;
    // Called after each record that sets new flags, but not after a continuation; a skip record
    // gets bit 1 added, so flags 8 are kept as 9.
    auto flagged = [&](uint8_t flags, bool skip) {
        last = skip ? SKIP : TEXT;
        lastFlags = skip ? static_cast<uint8_t>(flags | 1) : flags;
    };
    for (int i = 0; i < records; ++i) {
        // Fourteen outcomes: 0 to 4 have a form each, 5 and 6 ask for a continuation, and 7 to 13,
        // half of the draws, give an ordinary line.
        switch (pick(rng, 0, 13)) {
        case 0: d.ruler(random_ruler_text(rng, 200), pick(rng, 0, 4) != 0); flagged(FLAGS_RULER, false); break;
        case 1: d.marker(pick(rng, 0, 30), random_text(rng, 20)); flagged(FLAGS_MARKER, false); break;
        case 2: {
            uint8_t flags = pick(rng, 0, 1) ? 8 : static_cast<uint8_t>(pick(rng, 0, 1) ? 0 : 4);
            d.skip(flags, Bytes(static_cast<size_t>(pick(rng, 0, (flags & 8) ? 400 : 255)), 'k'));
            flagged(flags, true);
            break;
        }
        case 3: {
            uint8_t flags = pick(rng, 0, 1) ? 6 : 16;
            d.line255(flags, text("long") + random_text(rng, 200));
            flagged(flags, false);
            break;
        }
        case 4: {
            static const uint8_t FLAGS[] = {16, 64, 128, FLAGS_DROP, 16 | 128, 64 | 8 | 128};
            uint8_t flags = FLAGS[pick(rng, 0, 5)];
            d.line_with_trailing(flags, random_text(rng, 80),
                               Bytes(static_cast<size_t>(pick(rng, 0, 14)), static_cast<uint8_t>(pick(rng, 0, 30))));
            flagged(flags, false);
            break;
        }
        case 5:
        case 6:
            if (last == TEXT) {
                // Flags of 0, or with bit 2, 4 or 32 set, take no trailing bytes: 66 has bit 2 and
                // gets none, while 16 gets {3, 4} unless the text is empty.
                bool whole = lastFlags == 0 || (lastFlags & (2 | 4 | 32)) != 0;
                Bytes t = random_text(rng, 60);
                d.continuation(lastFlags, t, whole || t.empty() ? Bytes{} : Bytes{3, 4});
            } else if (last == SKIP) {
                size_t n = static_cast<size_t>(pick(rng, 0, (lastFlags & 8) ? 600 : 255));
                d.skip_continuation(lastFlags, Bytes(n, 'c'));
            } else {
                // There is no flagged record to continue yet, so an ordinary line is written in
                // its place.
                d.line(FLAGS_SOFT, random_text(rng, 60));
                flagged(FLAGS_SOFT, false);
            }
            break;
        default: {
            static const uint8_t FLAGS[] = {FLAGS_SOFT, FLAGS_PARA_END, FLAGS_PARA_END, FLAGS_FULL_WIDTH,
                                            FLAGS_FULL_END, 2, 66, 6};
            uint8_t flags = FLAGS[pick(rng, 0, 7)];
            d.line(flags, random_text(rng, 120));
            flagged(flags, false);
            break;
        }
        }
    }
    d.end_of_text();
    Bytes out = d.bytes();
    if (damage) {
        if (pick(rng, 0, 1))
            out.resize(static_cast<size_t>(pick(rng, 0, static_cast<int>(out.size()))));
        // The empty test guards the index draw, whose upper bound would be -1 after a cut to
        // nothing.
        for (int i = pick(rng, 0, 8); i > 0 && !out.empty(); --i)
            out[static_cast<size_t>(pick(rng, 0, static_cast<int>(out.size()) - 1))] = static_cast<uint8_t>(pick(rng, 0, 255));
    }
    return out;
}

} // namespace enwtest

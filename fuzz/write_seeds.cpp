// Writes the seed corpora of the fuzz targets: documents with every record
// form (built with the project's document builder) for the document target,
// and short operation scripts for the input-layer target.
//
//   write_seeds DOC_DIR INPUT_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "doc_builder.h"

using namespace enwtest;

namespace {

// A document with one of each record form, the layout features and the end.
Bytes every_form()
{
    // Records land in the document in the order of these calls, and several depend on what stands
    // before them, so a new form belongs next to the one it builds on.
    DocBuilder d;
    d.plain(text("Plain line"));
    d.plain({});
    d.plain(text("after an empty line") + repeat(3, '*') + indent(4));
    d.ruler(ruler_text(5, 65, {10, 20, 30}));
    d.line(FLAGS_SOFT, text("Soft line ") + attr(ATTR_ID2) + text("bold") + attr(ATTR_OFF));
    d.line(FLAGS_PARA_END, text("ends the paragraph") + attr(ATTR_ID3 | ATTR_ID4) + text("x"));
    d.line(FLAGS_FULL_WIDTH, text("full width"));
    d.line(FLAGS_FULL_END, text("full width end") + attr(ATTR_ID10) + text("t") + attr(ATTR_ID10));
    d.line(2, text("bit two"));
    d.line(66, text("bits two and sixty-four"));
    d.line_with_trailing(16, text("wide sixteen"), {1, 2, 3});
    d.line_with_trailing(64, text("wide"), {});
    d.line_with_trailing(FLAGS_DROP, text("dropped"), {1});
    d.line_with_trailing(128, text("flag 128"), {});
    d.line(FLAGS_PARA_END, text("tab\there") + escape4(241, 1, 2) + attr(ATTR_ID11) + text("y") + attr(ATTR_OFF));
    d.line255(FLAGS_PARA_END | 2, text("long form with bit two"));
    d.line255(FLAGS_MARKER, text("long form with a text-length byte"));
    d.line_with_trailing(FLAGS_MARKER, text("carried"), {9});
    // As the texts here say, the flags of the line before carry into these continuations until the
    // next plain line resets them. Moving a line between them would change what they exercise.
    d.continuation(FLAGS_MARKER, text("continued"), {7});
    d.continuation(FLAGS_MARKER, {});
    d.line(FLAGS_PARA_END, text("resets carried flags"));
    d.continuation(FLAGS_PARA_END, text("continuation without T"));
    d.skip(0, text("skipped body"));
    d.skip_continuation(1, text("skip continued"));
    // A body of 300 bytes is longer than a single byte can count.
    d.skip(8, Bytes(300, 'k'));
    d.skip_continuation(9, Bytes(20, 'c'));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("in region one"));
    // The second marker 1 comes after the line, so that line stands between a pair. The pair of
    // marker 2 below has nothing between its halves.
    d.marker(1);
    d.marker(2, text("two"));
    d.marker(2);
    d.marker(3);
    d.marker(16);
    d.marker(10);
    d.marker(0);
    d.marker(24);
    d.marker(25, text("not a marker"));
    d.ruler(ruler_text(0, 70, {8, 16}, true));
    d.line(FLAGS_PARA_END, text("justified"));
    d.ruler(ruler_text(2, 40), false);
    d.line(FLAGS_PARA_END, text("under an unapplied ruler"));
    d.end_of_text();
    // Text after the end record shows up a reader that runs past the end, since a well-formed line
    // is waiting there.
    d.line(FLAGS_PARA_END, text("after the end"));
    return d.bytes();
}

// Rulers with every character, repeat codes of each kind, and the limits.
Bytes rulers()
{
    DocBuilder d;
    d.ruler(text("--L--AIXaiTN^") + repeat(5, '^') + repeat(4, 'N') + repeat(3, 'T') + repeat(3, 'X') +
            repeat(3, 'A') + text("R") + text("--T--L--N") + repeat(2, 'L') + repeat(2, 'R'));
    d.paragraph({text("one"), text("two")});
    d.ruler(text("L") + repeat(200, 'T') + text("J"));
    d.paragraph({text("many stops")});
    // The runs add up to 270 dashes, which puts L and J past column 255 while each count still
    // fits in one byte.
    d.ruler(repeat(250, '-') + repeat(20, '-') + text("L-J"));
    d.paragraph({text("margins past column 255")});
    d.ruler(text("L-------R") + repeat(5, 'T'), false);
    d.paragraph({text("unapplied")});
    // 244 is the repeat code. As the last byte, it has nothing after it to repeat.
    d.ruler(text("L") + Bytes{244});
    d.paragraph({text("repeat code at the end of the ruler text")});
    d.ruler({});
    d.paragraph({text("empty ruler")});
    d.end_of_text();
    return d.bytes();
}

// Text codes: repeats, indents, escapes with and without operands.
Bytes text_codes()
{
    DocBuilder d(16);
    d.ruler(ruler_text(3, 60, {12}));
    d.line(FLAGS_PARA_END, repeat(255, 'r') + repeat(4, 9) + repeat(0, 'z') + indent(7) + indent(0));
    Bytes esc;
    // The operands 65 and 66 are the letters A and B, so a decoder that took an escape for shorter
    // than it is would leave readable text behind.
    for (int sub : {241, 244, 245, 248, 249, 252, 253})
        esc = esc + escape4(sub, 65, 66);
    for (int a : {0, 4, 8, 64, 128, 12, 200, 206, 207, 208, 223, 224, 255})
        esc = esc + attr(a) + text("a");
    d.line(FLAGS_PARA_END, esc);
    d.line(FLAGS_PARA_END, Bytes{1, 2, 3, 16, 17, 29, 30, 31, 127, 200, 246, 247, 250, 255});
    d.line(FLAGS_PARA_END, text("cut") + Bytes{244, 3});
    d.end_of_text();
    return d.bytes();
}

// Several buffers of paragraphs, so that reads refill and seeks leave the buffer.
Bytes long_document()
{
    DocBuilder d;
    // Everything varies with i, so the result is the same on each run. For i = 14 the ruler gets
    // 4, 64, stops 20 and 34, and true; i = 77 gets both a ruler and a marker, in that order.
    for (int i = 0; i < 120; ++i) {
        if (i % 7 == 0)
            d.ruler(ruler_text(i % 10, 60 + i % 10, {20, 30 + i % 5}, i % 2 == 0));
        if (i % 11 == 0)
            d.marker(1 + i % 3);
        d.paragraph({text("Paragraph number " + std::to_string(i)), text("and its second line") + repeat(5, '.')});
    }
    d.end_of_text();
    return d.bytes();
}

// Overwrites the first three bytes, which the header check does not examine, in a copy of the
// document. There is no length check, so the caller must pass at least three bytes. In the
// read-size target, 0x55 stops at the first, third, fifth and seventh of every eight paragraph
// breaks, and 0x33 gives reads of 52 bytes with no restore.
Bytes with_steering(Bytes doc, uint8_t stop, uint8_t save, uint8_t steer)
{
    doc[0] = stop;
    doc[1] = save;
    doc[2] = steer;
    return doc;
}

} // namespace

// Returns 2 for a wrong argument count and 1 at the first file that cannot be written, leaving the
// files already written in place.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_seeds DOC_DIR INPUT_DIR\n");
        return 2;
    }
    const std::string docDir = argv[1], inputDir = argv[2];

    // The index in this list becomes part of the file name, so new documents go at the end to keep
    // the existing names.
    std::vector<Bytes> docs = {every_form(), rulers(), text_codes(), long_document()};
    {
        // Short and damaged documents.
        Bytes cut = long_document();
        // Half the size falls wherever it falls, without regard to where a record ends.
        cut.resize(cut.size() / 2);
        docs.push_back(cut);
        Bytes noEnd = every_form();
        // The subtraction is unsigned, so every_form must stay longer than 30 bytes.
        noEnd.resize(noEnd.size() - 30);
        docs.push_back(noEnd);
        docs.push_back(DocBuilder(6, 64).plain(text("refused")).bytes());
        docs.push_back(Bytes{'E', 'W', 'P', 6, 0});
        docs.push_back(DocBuilder(600).line(FLAGS_PARA_END, text("far start")).end_of_text().bytes());
        docs.push_back(DocBuilder(0).end_of_text().bytes());
        DocBuilder only;
        only.plain(text("no flagged header, no end"));
        docs.push_back(only.bytes());
    }

    int written = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        const Bytes &doc = docs[i];
        std::vector<Bytes> variants = {doc};
        // The five-byte document is written only as it stands, as doc-7-0.enw.
        if (doc.size() >= 6) {
            variants.push_back(with_steering(doc, 0xFF, 0xFF, 0x07)); // stop and save everywhere, 3 returns
            variants.push_back(with_steering(doc, 0x55, 0x33, 0xA6)); // some of each
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            std::string path = docDir + "/doc-" + std::to_string(i) + "-" + std::to_string(v) + ".enw";
            if (!write_file(path, variants[v])) {
                std::fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }

    // Scripts of the input-layer target: size, host, parameter, operations.
    const std::vector<Bytes> scripts = {
        {0x88, 0x13, 0, 0, 0, 0, 1, 0, 3, 2, 200, 3, 0x0A, 0xFF, 0x07, 3, 0, 0, 0},
        {0x00, 0x10, 0, 0, 4, 0xFF, 0x07, 0, 0, 3, 4, 0x00, 0x08, 0, 1, 0, 6, 0xFF, 0xFF, 0, 3},
        {0x10, 0x00, 0, 0, 6, 0x00, 0x00, 0, 3, 5, 0xF0, 0xFF, 0, 3, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0, 3},
        {0x00, 0x30, 1, 7, 10, 40, 0, 0, 0, 1, 0, 3, 4, 0x00, 0x08, 0, 3},
        {0x00, 0x30, 2, 3, 10, 40, 0, 0, 0, 3, 0, 0},
        {0x00, 0x30, 4, 2, 10, 40, 0, 3, 0, 0},
        {0x00, 0x30, 24, 0, 4, 0x00, 0x20, 0, 6, 0xF0, 0xFF, 0, 3},
        {0x00, 0x30, 32, 0, 0, 3, 0, 1, 0},
        {0x20, 0, 0, 0, 7, 8, 'd', 'i', 'r', '/', 's', 'u', 'b', '/', 23, 5, 'a', ':', 'b', '\\', 'c', 87, 4, 'd',
         'i', 'r', '/', 55, 0},
    };
    // In the first script, 0x88 0x13 is a size of 5000 and the host is honest. Its reads and skips
    // reach 2 + 200 + 255 * 16 = 4282, still inside the file; the closing 7 then opens a name of
    // three zero bytes, which counts as empty and must cause no open call. In the last script, 23
    // is 16 + 7: the open by name fails, and the second attempt must pass "c", the last component
    // of a:b\c.
    for (size_t i = 0; i < scripts.size(); ++i) {
        std::string path = inputDir + "/script-" + std::to_string(i);
        if (!write_file(path, scripts[i])) {
            std::fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("write_seeds: %d files\n", written);
    return 0;
}

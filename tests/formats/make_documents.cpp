// Writes the documents the format tests convert with enwconv and read back:
//   attributes.enw  every attribute on its own words, and all together
//   tabs.enw        left, centred and decimal stops; a justified ruler
//   full_width.enw  full-width lines between ruled paragraphs
//   regions.enw     regions of every kind, nested, and marks
//   columns.enw     lines exactly as wide as their ruler, and a full-width one
//   open_region.enw a long document whose region opens at paragraph 4 and
//                   never closes
//   deep.enw        regions nested 300 deep
//   many_stops.enw  a ruler 200 columns wide with a tab stop in each column,
//                   most of them past the paper's edge
//   cp437.enw       every CP437 code from 128 a text line can hold
//   escapes.enw     the characters the formats escape, after runs of
//                   letters of every length up to two words of eight bytes
//   long.enw        a long random document
// Usage: enw_make_format_documents DIRECTORY
#include <cstdio>
#include <string>

#include "doc_builder.h"
#include "random_doc.h"

using namespace enwtest;

namespace {

Bytes on(int attributeByte) { return attr(attributeByte); }
Bytes off() { return attr(ATTR_OFF); }

Bytes attributes()
{
    DocBuilder d;
    d.ruler(ruler_text(0, 70));
    d.line(FLAGS_PARA_END, text("plain ") + on(ATTR_ID2) + text("bold") + off() + text(" ") + on(ATTR_ID3) +
                               text("under") + off() + text(" ") + on(ATTR_ID4) + text("italic") + off() +
                               text(" ") + on(ATTR_ID11) + text("struck") + off() + text(" end"));
    d.line(FLAGS_PARA_END, text("then ") + on(ATTR_ID10) + text("shaded") + on(ATTR_ID10) + text(" not"));
    d.line(FLAGS_PARA_END, on(ATTR_ID2 | ATTR_ID3 | ATTR_ID4 | ATTR_ID11) + on(ATTR_ID10) + text("all five") +
                               on(ATTR_ID10) + off() + text(" none"));
    d.paragraph({text("a paragraph of ") + on(ATTR_ID2) + text("two "), text("lines") + off() + text(" in bold")});
    d.end_of_text();
    return d.bytes();
}

Bytes tabs()
{
    DocBuilder d;
    std::string cols(60, '-');
    cols[4] = 'L';
    cols[15] = 'T';
    cols[30] = 'N';
    d.ruler(text(cols) + repeat(5, '^') + text(std::string(9, '-') + "R"));
    d.line(FLAGS_PARA_END, text("Item\tLeft\t12.5\tMiddle"));
    d.line(FLAGS_PARA_END, text("Longer item\tx\t1234.75\tc"));
    d.line(FLAGS_PARA_END, text("\tno stop after the last\t\t\tfar"));
    d.ruler(ruler_text(10, 60, {}, true));
    d.paragraph({text("A justified paragraph runs over two lines so that the "),
                 text("reader can spread the words of the first one.")});
    d.line(FLAGS_PARA_END, indent(6) + text("An indented line."));
    d.end_of_text();
    return d.bytes();
}

Bytes full_width()
{
    DocBuilder d;
    d.ruler(ruler_text(10, 50));
    d.line(FLAGS_PARA_END, text("Inside the ruler."));
    d.line(FLAGS_FULL_END, text("FULL WIDTH HEADING ACROSS THE WHOLE LINE OF THE PAGE"));
    d.line(FLAGS_PARA_END, text("Back inside."));
    d.line(FLAGS_FULL_WIDTH, text("a full-width paragraph "));
    d.line(FLAGS_FULL_END, text("of two lines"));
    d.end_of_text();
    return d.bytes();
}

Bytes regions()
{
    DocBuilder d;
    d.ruler(ruler_text(0, 70));
    d.line(FLAGS_PARA_END, text("Before any region."));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("In a region of code 1."));
    d.marker(1);
    d.marker(2);
    d.line(FLAGS_PARA_END, text("In a region of code 2,"));
    d.marker(3);
    d.line(FLAGS_PARA_END, text("and one of code 3 inside it."));
    d.marker(3);
    d.marker(2);
    d.line(FLAGS_PARA_END, text("A mark follows:"));
    d.marker(10);
    d.line(FLAGS_PARA_END, text("After the mark."));
    d.end_of_text();
    return d.bytes();
}

// `n` characters of words, the last not a space.
std::string words_of(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "column ";
    s.resize(n);
    if (s.back() == ' ')
        s.back() = 'x';
    return s;
}

Bytes columns()
{
    const int LEFT = 10, RIGHT = 75; // 66 columns
    DocBuilder d;
    d.ruler(ruler_text(LEFT, RIGHT));
    d.line(FLAGS_PARA_END, text(words_of(RIGHT - LEFT + 1)));
    d.line(FLAGS_FULL_END, text(words_of(81)));
    d.paragraph({text(words_of(RIGHT - LEFT + 1) + " "), text("and the rest of it.")});
    d.end_of_text();
    return d.bytes();
}

Bytes open_region()
{
    const int PARAGRAPHS = 500, OPENS_AT = 4;
    DocBuilder d;
    d.ruler(ruler_text(5, 70));
    for (int i = 1; i <= PARAGRAPHS; ++i) {
        if (i == OPENS_AT)
            d.marker(1);
        d.line(FLAGS_PARA_END, text("Paragraph " + std::to_string(i) + " of the long document."));
    }
    d.end_of_text();
    return d.bytes();
}

Bytes deep()
{
    const int DEPTH = 300;
    DocBuilder d;
    d.ruler(ruler_text(5, 70));
    d.line(FLAGS_PARA_END, text("Outside."));
    for (int i = 0; i < DEPTH; ++i) {
        d.marker(1 + i % 3);
        d.line(FLAGS_PARA_END, text("Level " + std::to_string(i + 1) + "."));
    }
    for (int i = DEPTH; i > 0; --i)
        d.marker(1 + (i - 1) % 3);
    d.line(FLAGS_PARA_END, text("Outside again."));
    d.end_of_text();
    return d.bytes();
}

Bytes many_stops()
{
    const int LEFT = 5, RIGHT = 200;
    DocBuilder d;
    std::vector<int> stops;
    for (int c = LEFT + 1; c < RIGHT; ++c)
        stops.push_back(c);
    d.ruler(ruler_text(LEFT, RIGHT, stops));
    std::string line = "cells";
    for (int i = 0; i < 8; ++i)
        line += "\t" + std::to_string(i);
    d.line(FLAGS_PARA_END, text(line));
    d.end_of_text();
    return d.bytes();
}

// Paragraphs under a ruler of a full-width line's margins (one indented,
// with a tab stop near the right edge), then a ruler past the paper's edge
// and one on it: the margins are decided after paragraphs were written
// against the provisional ones.
Bytes late_ruler()
{
    const int FULL_RIGHT = 80, STOP = 75, INDENT = 14, PAST_LEFT = 90, PAST_RIGHT = 120;
    DocBuilder d;
    d.ruler(ruler_text(0, FULL_RIGHT, {STOP}));
    d.line(FLAGS_FULL_END, text("HEADING ACROSS THE PAGE"));
    d.line(FLAGS_PARA_END, indent(INDENT) + text("Indented before any ruler.\tend"));
    d.ruler(ruler_text(PAST_LEFT, PAST_RIGHT));
    d.line(FLAGS_PARA_END, text("Past the paper."));
    d.ruler(ruler_text(10, 60));
    d.line(FLAGS_PARA_END, text("Back on it."));
    d.end_of_text();
    return d.bytes();
}

Bytes cp437()
{
    DocBuilder d;
    d.ruler(ruler_text(0, 79));
    // Codes from 244 up are text codes, not characters.
    const int LAST_CHARACTER = 243;
    Bytes line;
    for (int c = 128; c <= LAST_CHARACTER; ++c) {
        line.push_back(static_cast<uint8_t>(c));
        if (line.size() == 32 || c == LAST_CHARACTER) {
            d.line(FLAGS_PARA_END, line);
            line.clear();
        }
    }
    d.end_of_text();
    return d.bytes();
}

// The generators copy plain text eight bytes at a time: each character
// that needs a look, after each count of plain bytes before it.
Bytes escapes()
{
    DocBuilder d;
    d.ruler(ruler_text(0, 79));
    const Bytes specials[] = {text("\\"), text("{"), text("}"), text("&"), text("<"), text(">"), text("\""),
                              text("'"), Bytes{0x81}, Bytes{0xE3}, Bytes{0x7F}};
    for (const Bytes &special : specials) {
        for (size_t letters = 0; letters <= 17; ++letters) {
            Bytes line = text(std::string(letters, 'a'));
            line.insert(line.end(), special.begin(), special.end());
            line.insert(line.end(), {'z', ' '});
            d.line(letters < 17 ? FLAGS_SOFT : FLAGS_PARA_END, line);
        }
    }
    d.end_of_text();
    return d.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const uint32_t LONG_SEED = 12;
    const int LONG_RECORDS = 4000;
    bool ok = write_file(dir + "/attributes.enw", attributes());
    ok = write_file(dir + "/tabs.enw", tabs()) && ok;
    ok = write_file(dir + "/full_width.enw", full_width()) && ok;
    ok = write_file(dir + "/regions.enw", regions()) && ok;
    ok = write_file(dir + "/cp437.enw", cp437()) && ok;
    ok = write_file(dir + "/escapes.enw", escapes()) && ok;
    ok = write_file(dir + "/columns.enw", columns()) && ok;
    ok = write_file(dir + "/open_region.enw", open_region()) && ok;
    ok = write_file(dir + "/deep.enw", deep()) && ok;
    ok = write_file(dir + "/many_stops.enw", many_stops()) && ok;
    ok = write_file(dir + "/late_ruler.enw", late_ruler()) && ok;
    ok = write_file(dir + "/long.enw", random_document(LONG_SEED, LONG_RECORDS)) && ok;
    return ok ? 0 : 1;
}

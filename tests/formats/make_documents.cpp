// Writes the documents the format tests convert with enwconv and read back:
//   attributes.enw  every attribute on its own words, and all together
//   tabs.enw        left, centred and decimal stops; a justified ruler
//   full_width.enw  full-width lines between ruled paragraphs
//   regions.enw     regions of every kind, nested, and marks
//   cp437.enw       every CP437 code from 128 a text line can hold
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
    ok = write_file(dir + "/long.enw", random_document(LONG_SEED, LONG_RECORDS)) && ok;
    return ok ? 0 : 1;
}

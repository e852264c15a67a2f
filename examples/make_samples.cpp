// Writes the sample documents with the project's document builder:
//   letter.enw  a letter with a ruler, tab stops, bold and underlined words
//   report.enw  a justified report with a full-width heading, a region and
//               a tab table
//   cut.enw     a document cut short inside a line record
// Usage: enw_make_samples DIRECTORY
#include <cstdio>
#include <string>

#include "doc_builder.h"

using namespace enwtest;

namespace {

// CP437 codes of the few letters the samples use beyond ASCII.
const int U_UMLAUT = 0x81; // u with diaeresis
const int E_ACUTE = 0x82;  // e with acute
const int SHARP_S = 0xE1;  // sharp s
const int POUND = 0x9C;    // pound sign

Bytes ch(int code) { return Bytes{static_cast<uint8_t>(code)}; }
Bytes bold() { return attr(ATTR_ID2); }
Bytes underline() { return attr(ATTR_ID3); }
Bytes plain() { return attr(ATTR_OFF); }
Bytes tab() { return text("\t"); }

Bytes letter()
{
    DocBuilder d;
    d.ruler(ruler_text(5, 65, {40}));
    d.line(FLAGS_PARA_END, tab() + text("Mill House, 12 Mill Lane"));
    d.line(FLAGS_PARA_END, tab() + text("Bridgeford, 3 May 1989"));
    d.line(FLAGS_PARA_END, {});
    d.line(FLAGS_PARA_END, text("Dear Mr. M") + ch(U_UMLAUT) + text("ller,"));
    d.line(FLAGS_PARA_END, {});
    d.paragraph({text("Thank you for your letter of 28 April. I am glad to "),
                 text("confirm that the ") + bold() + text("spring order") + plain() + text(" will be "),
                 text("shipped on ") + underline() + text("Friday, 12 May") + plain() + text(", as agreed.")});
    d.line(FLAGS_PARA_END, {});
    d.paragraph({text("Please note that the invoice is to be paid "),
                 attr(ATTR_ID2 | ATTR_ID3) + text("within 30 days") + plain() + text(".")});
    d.line(FLAGS_PARA_END, {});
    d.line(FLAGS_PARA_END, tab() + text("With kind regards (mit freundlichen Gr") + ch(U_UMLAUT) + ch(SHARP_S) +
                               text("en),"));
    d.line(FLAGS_PARA_END, {});
    d.line(FLAGS_PARA_END, tab() + text("J. Smith"));
    d.end_of_text();
    return d.bytes();
}

// A ruler for the table: left margin 5, a left stop at 20, a decimal stop
// at 40, a centred stop over columns 50 to 56 (its middle, 53), right
// margin 70.
Bytes table_ruler()
{
    std::string cols(50, '-');
    cols[5] = 'L';
    cols[20] = 'T';
    cols[40] = 'N';
    return text(cols) + repeat(7, '^') + text(std::string(13, '-') + "R");
}

Bytes report()
{
    DocBuilder d;
    d.ruler(ruler_text(5, 70, {}, true));
    d.line(FLAGS_FULL_END, text("QUARTERLY REPORT: SPRING 1989"));
    d.line(FLAGS_PARA_END, {});
    d.paragraph({text("Sales rose in every area this quarter. The new showroom "),
                 text("opened on time, the caf") + ch(E_ACUTE) + text(" beside it drew more visitors "),
                 text("than planned, and the delivery vans were replaced "),
                 text("without a day lost.")});
    d.line(FLAGS_PARA_END, {});
    d.marker(1);
    d.paragraph({text("Note: the figures below are provisional until the "),
                 text("auditors have reported.")});
    d.line(FLAGS_PARA_END, indent(4) + text("Questions go to the accounts office."));
    d.marker(1);
    d.line(FLAGS_PARA_END, {});
    d.ruler(table_ruler());
    d.line(FLAGS_PARA_END, bold() + text("Product\tUnits\tPrice ") + ch(POUND) + text("\tArea") + plain());
    d.line(FLAGS_PARA_END, text("Widgets\t1200\t3.50\tNorth"));
    d.line(FLAGS_PARA_END, text("Gaskets\t85\t12.25\tSouth"));
    d.line(FLAGS_PARA_END, text("Sprockets\t40\t120.00\tEast"));
    d.line(FLAGS_PARA_END, repeat(65, '-'));
    d.ruler(ruler_text(5, 70, {}, true));
    d.paragraph({text("The board thanks every member of staff for a quarter "),
                 text("of steady work.")});
    d.end_of_text();
    return d.bytes();
}

// A document whose data ends inside a line record: the header promises 40
// bytes of text and only the first part of them is there.
Bytes cut()
{
    DocBuilder d;
    d.ruler(ruler_text(0, 60));
    d.line(FLAGS_PARA_END, text("This document was copied from a damaged disk."));
    d.line(FLAGS_PARA_END, {});
    d.raw({FLAGS_PARA_END, 255, 40});
    d.raw(text("Only the start of this line"));
    return d.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    bool ok = write_file(dir + "/letter.enw", letter());
    ok = write_file(dir + "/report.enw", report()) && ok;
    ok = write_file(dir + "/cut.enw", cut()) && ok;
    return ok ? 0 : 1;
}

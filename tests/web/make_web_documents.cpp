// Writes the builder documents that the viewer's browser tests open into
// DIR: one of many pages with regions, rulers, attributes, tabs and marks;
// one of long paragraphs, whose pages end by their size; random ones of
// every record form; and a file that is not a document.
// Usage: make_web_documents DIR
#include <cstdio>
#include <string>

#include "doc_builder.h"
#include "random_doc.h"

using namespace enwtest;

namespace {

constexpr int PARAGRAPHS = 130; // a bit more than three pages of 40

Bytes pages_document()
{
    DocBuilder d;
    std::string cols(60, '-');
    cols[4] = 'L';
    cols[24] = 'T';
    cols[44] = 'N';
    d.ruler(text(cols) + text("R"));
    for (int n = 1; n <= PARAGRAPHS; ++n) {
        const std::string number = std::to_string(n);
        if (n % 25 == 0)
            d.marker(1);
        if (n % 17 == 0)
            d.line(FLAGS_PARA_END, text("Sum " + number + "\t\t" + number + ".50"));
        else if (n % 11 == 0)
            d.line(FLAGS_PARA_END, attr(ATTR_ID2) + text("Bold " + number) + attr(ATTR_OFF) + text(" plain"));
        else if (n % 13 == 0)
            d.line(FLAGS_PARA_END, text(""));
        else if (n % 29 == 0)
            d.marker(10);
        else
            d.line(FLAGS_PARA_END, indent(n % 3) + text("Paragraph " + number + " of the paging document."));
        if (n % 25 == 0)
            d.marker(1);
    }
    d.end_of_text();
    return d.bytes();
}

// Paragraphs of some 2 KB each, in lines that flow on: a page of them ends
// at the first break 64 KiB into it, before its 40th paragraph.
Bytes long_document()
{
    constexpr int LONG_PARAGRAPHS = 200, LINES = 8, LINE_LENGTH = 240;
    DocBuilder d;
    for (int n = 1; n <= LONG_PARAGRAPHS; ++n) {
        for (int k = 1; k <= LINES; ++k) {
            std::string line = "Long paragraph " + std::to_string(n) + ", line " + std::to_string(k) + " ";
            line.resize(LINE_LENGTH, static_cast<char>('a' + (n + k) % 26));
            d.line(k < LINES ? FLAGS_SOFT : FLAGS_PARA_END, text(line));
        }
    }
    d.end_of_text();
    return d.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_documents DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_file(dir + "/pages.enw", pages_document()) && write_file(dir + "/long.enw", long_document());
    for (uint32_t seed = 1; seed <= 3; ++seed)
        ok = ok && write_file(dir + "/random-" + std::to_string(seed) + ".enw", random_document(seed, 120));
    const std::string notes = "These are notes, in plain text.\nNot a document.\n";
    ok = ok && write_file(dir + "/notes.txt", Bytes(notes.begin(), notes.end()));
    return ok ? 0 : 1;
}

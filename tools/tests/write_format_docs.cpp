// Writes the builder documents that the Markdown and JSON checks convert:
//   features.enw   every attribute alone and together, within words and
//                  beside punctuation; every tab kind; justified text and
//                  full-width lines; nested regions; marks; CP437 letters;
//                  spaces at either end and in runs; text that looks like
//                  Markdown
//   long.enw       a paragraph of about 3 MiB among short ones
//   random-N.enw   random documents from the project's generator
// Usage: enw_write_format_docs DIRECTORY
#include <cstdio>
#include <string>

#include "doc_builder.h"
#include "random_doc.h"

using namespace enwtest;

namespace {

// Builds a fixed set of test documents in memory and writes each one to the directory given on the
// command line. The builders append records to a DocBuilder in reading order, call end_of_text
// last and hand back the finished bytes, sharing no state with each other. main passes those bytes
// to write_file, stops at the first write that fails and reports the result through its exit code.
constexpr int RANDOM_DOCUMENTS = 40;
constexpr int RANDOM_RECORDS = 60;
// 15000 lines of 200 give 3,000,000 characters before the attribute codes are added.
constexpr size_t LONG_PARAGRAPH_LINES = 15000; // of 200 characters

Bytes ch(int code) { return Bytes{static_cast<uint8_t>(code)}; }
Bytes off() { return attr(ATTR_OFF); }
// Being a toggle, it is sent once to start shading and once more to end it; the callers below do
// not rely on off() for that.
Bytes shade() { return attr(ATTR_ID10); } // toggles

Bytes features()
{
    DocBuilder d;
    std::string cols(50, '-');
    cols[5] = 'L';
    cols[20] = 'T';
    cols[40] = 'N';
    // The column letters sit at fixed offsets, L at 5, T at 20 and N at 40, and the tabbed lines
    // further down are laid out under this ruler. Moving a letter changes what those lines test.
    d.ruler(text(cols) + repeat(7, '^') + text(std::string(13, '-') + "R"));
    d.line(FLAGS_PARA_END, text("Plain ") + attr(ATTR_ID2) + text("bold") + off() + text(" ") + attr(ATTR_ID3) +
                               text("under") + off() + text(" ") + attr(ATTR_ID4) + text("italic") + off() + text(" ") +
                               shade() + text("shaded") + shade() + text(" ") + attr(ATTR_ID11) + text("struck") +
                               off() + text(" end."));
    // Attributes are combined in one code by OR-ing their bits, except shading, which needs its
    // own toggle. That is why shade() follows off() after "all five".
    d.line(FLAGS_PARA_END, attr(ATTR_ID2 | ATTR_ID4) + text("bold italic") + off() + text(" and ") +
                               attr(ATTR_ID2 | ATTR_ID3 | ATTR_ID4 | ATTR_ID11) + shade() + text("all five") + off() +
                               shade() + text(" then ") + attr(ATTR_ID11 | ATTR_ID2) + text("struck bold") + off());
    // Inside words, beside punctuation, touching each other, spaces inside.
    d.line(FLAGS_PARA_END, text("in") + attr(ATTR_ID2) + text("side") + off() + text("word, (") + attr(ATTR_ID4) +
                               text("\"quoted\"") + off() + text(")x") + attr(ATTR_ID2) + text("\"q\"") + off() +
                               text("y ") + attr(ATTR_ID2) + text("a") + attr(ATTR_ID2 | ATTR_ID4) + text("b") +
                               attr(ATTR_OFF) + attr(ATTR_ID4) + text("c") + off() + attr(ATTR_ID11) + text("d") + off() +
                               text(" ") + attr(ATTR_ID2) + text(" spaced ") + off() + text("x") + attr(ATTR_ID3) +
                               text("   ") + off() + text("y"));
    // Two tabs in a row leave an empty column between the item and the number.
    d.line(FLAGS_PARA_END, text("Item\t\t12.50\tmid"));
    d.line(FLAGS_PARA_END, text("\tLead tab, ") + attr(ATTR_ID2) + text("bold\ttab") + off() + text(" after"));
    d.line(FLAGS_FULL_END, text("FULL WIDTH HEADING"));
    d.ruler(ruler_text(5, 70, {10, 30}, true));
    d.paragraph({text("Justified text that runs over two lines of the ruler and "),
                 text("so fills the measure from margin to margin.")});
    d.line(FLAGS_PARA_END, indent(4) + text("Indented by an indent code."));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("In a region."));
    d.marker(2);
    d.line(FLAGS_PARA_END, text("In a nested region."));
    // A region is closed by repeating the number that opened it, innermost first: 1, 2, 2, 1.
    d.marker(2);
    d.line(FLAGS_PARA_END, text("Back in the first."));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("A mark here:"));
    d.marker(10);
    // High bytes go through ch() because a hex escape in a literal takes in every hex digit after
    // it: "\x9C5" would be read as one escape, not as a pound sign and a 5.
    d.line(FLAGS_PARA_END, text("CP437: M") + ch(0x81) + text("ller, caf") + ch(0x82) + text(", Stra") + ch(0xE1) +
                               text("e, ") + ch(0x9C) + text("5, ") + ch(0xAB) + text(" ") + ch(0xE3) + text(" ") +
                               ch(0xFF) + text("nbsp"));
    // Spaces Markdown would fold or strip.
    d.line(FLAGS_PARA_END, text("   three leading, two  inside,   three inside, two trailing  "));
    // Text that looks like Markdown.
    const char *markdownish[] = {
        "# not a heading",
        "## nor this #",
        "- not a list",
        "+ nor this",
        "* nor this",
        "1. not a list either",
        "12) nor this",
        "---",
        "***",
        "===",
        "> not a quote",
        "    not code",
        "`not code` and ``more``",
        "*not em* _not em_ **not strong** __not strong__ ~~not struck~~ ~one~",
        "[not a link](http://example.com) ![not an image](x.png) [ref]: /url",
        "<b>not html</b> <!-- not a comment --> &amp; &copy; &#65;",
        "http://example.com www.example.com user@example.com https://x.y/z",
        "a | table | row",
        "- [ ] not a task",
        "back\\slash\\ at the end\\",
        "1\\. escaped already, \\* too",
        "$not math$ and 5 < 6 > 4",
        "trailing hash #",
        "<http://not.an/autolink>",
        "[^1] not a footnote",
        ":smile: 2*3*4 a_b_c",
    };
    for (const char *line : markdownish)
        d.line(FLAGS_PARA_END, text(line));
    // The same after runs of letters and single spaces of every length up to
    // two words of eight bytes, where the text is looked at a word at a time.
    for (const char *markup : {"*em*", "_em_", "`code`", "~~del~~", "<b>x</b>", "[a](b)", "www.example.com", "two  spaces",
                               ":smile:", "&amp;", "back\\slash", "a|b", "@user"}) {
        // The soft line end keeps all 18 lengths in one paragraph. Lengths divisible by 3 put a
        // space before the markup, so 8 letters give "aaaaaaaa*em* " with the markup inside a
        // word, and 9 give "aaaaaaaaa *em* " with it at a word's start.
        for (size_t letters = 0; letters <= 17; ++letters)
            d.line(FLAGS_SOFT, text(std::string(letters, 'a') + (letters % 3 == 0 ? " " : "") + markup + " "));
        // Ends the paragraph, so that each markup string has one of its own.
        d.line(FLAGS_PARA_END, text("end"));
    }
    // A paragraph with no text at all.
    d.line(FLAGS_PARA_END, {});
    // Here the characters that look like markup are themselves inside real attributes, so a
    // converter's own markers land right beside them.
    d.line(FLAGS_PARA_END, attr(ATTR_ID2) + text("*") + off() + text(" ") + attr(ATTR_ID4) + text("_x_") + off() +
                               text(" ") + attr(ATTR_ID11) + text("~") + off());
    d.line(FLAGS_PARA_END, attr(ATTR_ID2) + text("1.") + off() + text(" bold number"));
    d.end_of_text();
    return d.bytes();
}

Bytes long_document()
{
    DocBuilder d;
    d.line(FLAGS_PARA_END, text("Before the long paragraph."));
    const std::string line(199, 'x');
    for (size_t i = 0; i < LONG_PARAGRAPH_LINES; ++i)
        d.line(FLAGS_SOFT, i % 100 == 0 ? attr(ATTR_ID2) + text("b") + off() + text(line) : text(line + " "));
    d.line(FLAGS_PARA_END, text("end of it."));
    d.line(FLAGS_PARA_END, text("After it."));
    d.end_of_text();
    return d.bytes();
}

// Regions nested 8,000 deep, a paragraph in each.
Bytes nested()
{
    const int DEPTH = 8000;
    DocBuilder d;
    for (int i = 0; i < DEPTH; ++i) {
        // The numbers cycle 1, 2, 3, 1, so a region never has the same number as the one directly
        // around it.
        d.marker(1 + i % 3);
        d.line(FLAGS_PARA_END, text("Level " + std::to_string(i + 1) + "."));
    }
    // Repeats the opening numbers in reverse, innermost first: level 8000 was opened with 1 + 7999
    // % 3 = 2, so 2 is the first to be sent.
    for (int i = DEPTH; i > 0; --i)
        d.marker(1 + (i - 1) % 3);
    d.end_of_text();
    return d.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: enw_write_format_docs DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The && chain builds a document only once the one before it has been written.
    bool ok = write_file(dir + "/features.enw", features()) && write_file(dir + "/long.enw", long_document()) &&
              write_file(dir + "/nested.enw", nested());
    // The index serves as the first argument, so each run asks for the same 40 documents; every
    // fourth one, 10 in all, passes true as the last argument.
    for (int i = 1; ok && i <= RANDOM_DOCUMENTS; ++i)
        ok = write_file(dir + "/random-" + std::to_string(i) + ".enw",
                   random_document(static_cast<uint32_t>(i), RANDOM_RECORDS, i % 4 == 0));
    return ok ? 0 : 1;
}

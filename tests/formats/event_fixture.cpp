// Plays one of a few fixed event scripts to an editable format's generator
// and writes the result to a file, so that the format tests can read it
// back with readers of their own: every layout value, every attribute,
// escaping, regions and marks, without going through the filter.
// Usage: enw_event_fixture FORMAT CASE FILE    (CASE as listed in `cases`)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "formats.h"

using namespace enwhost;

namespace {

constexpr int32_t COL = VW_TWIPS_PER_COLUMN;

ParagraphLayout layout(int32_t left, int32_t right, int32_t first, int32_t align = SO_ALIGN_LEFT)
{
    ParagraphLayout l;
    l.marginLeft = left;
    l.marginRight = right;
    l.indentLeft = left;
    l.indentFirst = first;
    l.align = align;
    return l;
}

TabStopInfo stop(int32_t type, int32_t position)
{
    TabStopInfo t;
    t.type = type;
    t.position = position;
    t.decimalChar = type == SO_TAB_DECIMAL ? SO_TAB_DECIMAL_CHAR : 0;
    return t;
}

void para(DocumentListener &g, const ParagraphLayout &l, const std::string &text, Attrs attrs = 0)
{
    g.begin_paragraph(l);
    if (!text.empty())
        g.text(text, text.size(), attrs);
    g.end_paragraph(ParagraphEnd::Break);
}

// Layouts: each paragraph's text names what the reader must find.
void layouts(DocumentListener &g)
{
    ParagraphLayout tabs = layout(5 * COL, 70 * COL, 5 * COL);
    tabs.tabs = {stop(SO_TAB_LEFT, 20 * COL), stop(SO_TAB_RIGHT, 30 * COL), stop(SO_TAB_CENTER, 45 * COL),
                 stop(SO_TAB_DECIMAL, 60 * COL)};
    g.begin_paragraph(tabs);
    g.text("tabs", 4, 0);
    for (const char *cell : {"left", "right", "centre", "12.50"}) {
        TabEvent t;
        g.tab(t, 0);
        g.text(cell, std::strlen(cell), 0);
    }
    g.end_paragraph(ParagraphEnd::Break);
    para(g, layout(10 * COL, 60 * COL, 10 * COL, SO_ALIGN_JUSTIFY), "justified");
    ParagraphLayout hanging = layout(10 * COL, 80 * COL, 4 * COL);
    hanging.indentRight = 8 * COL;
    para(g, hanging, "hanging");
    para(g, layout(0, 80 * COL, 6 * COL), "first");
    ParagraphLayout small = layout(0, 80 * COL, 0);
    small.charHeight = 20;
    para(g, small, "small");
    para(g, layout(0, 90 * COL, 0), "wide");
}

void attrs(DocumentListener &g)
{
    g.begin_paragraph(layout(0, 80 * COL, 0));
    g.text("plain ", 6, 0);
    g.text("bold", 4, ATTR_BOLD);
    g.text(" ", 1, 0);
    g.text("under", 5, ATTR_UNDERLINE);
    g.text(" ", 1, 0);
    g.text("italic", 6, ATTR_ITALIC);
    g.text(" ", 1, 0);
    g.text("shaded", 6, ATTR_SHADED);
    g.text(" ", 1, 0);
    g.text("struck", 6, ATTR_STRIKE);
    g.text(" ", 1, 0);
    g.text("all", 3, KNOWN_ATTRS);
    g.text(" end", 4, 0);
    g.end_paragraph(ParagraphEnd::Break);
    // Attributes carried across a tab; one run split over two calls.
    g.begin_paragraph(layout(0, 80 * COL, 0));
    g.text("bo", 2, ATTR_BOLD);
    g.text("th", 2, ATTR_BOLD);
    g.tab(TabEvent{}, ATTR_BOLD | ATTR_UNDERLINE);
    g.text("after", 5, ATTR_UNDERLINE);
    g.end_paragraph(ParagraphEnd::Break);
}

// Characters that must be escaped, spaces that must not collapse, letters
// beyond ASCII, one outside the BMP, and a control character.
void text(DocumentListener &g)
{
    ParagraphLayout l = layout(0, 80 * COL, 0);
    para(g, l, "a<b & c>d \"q\" 'x' {brace} back\\slash");
    para(g, l, "  two   three    end ");
    para(g, l, "M\xC3\xBCller caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F" "e \xC2\xA3" "5 \xC2\xBD");
    para(g, l, "clef \xF0\x9D\x84\x9E bell\x01.");
    g.begin_paragraph(l);
    g.end_paragraph(ParagraphEnd::Break);
    para(g, l, "after empty");
    // Each character that must be escaped, and two spaces side by side, at
    // every place in a group of eight bytes: runs of x between them grow
    // by one.
    for (const char *odd : {"&", "<", ">", "\x01", "\xC3\xA9"}) {
        std::string s;
        for (int run = 0; run <= 16; ++run)
            s += odd + std::string(run, 'x');
        para(g, l, s);
    }
    std::string spaced;
    for (int run = 1; run <= 16; ++run)
        spaced += std::string(run, 'x') + "  ";
    para(g, l, spaced);
    // A space that starts a run of text after one that ended the run before.
    g.begin_paragraph(l);
    g.text("abcdefg ", 8, 0);
    g.text(" hijklmnopqrstuv", 16, 0);
    g.end_paragraph(ParagraphEnd::Break);
    // Short runs, each one event: a byte to escape, a letter beyond ASCII
    // and a space at every place of runs of one to 33 characters (a
    // generator may test up to a word, two words or sixteen bytes and the
    // sixteen at the end at once), every
    // other run bold but the spaces' (a space ends one run and another
    // starts the next: in one span, as pandoc reads the two).
    g.begin_paragraph(l);
    int runs = 0;
    for (const char *odd : {"&", "<", " ", "\xC3\xA9"})
        for (size_t length = 1; length <= 33; ++length)
            for (size_t at = 0; at < length; ++at) {
                const std::string run = std::string(at, 'x') + odd + std::string(length - 1 - at, 'x');
                g.text(run, length, runs++ % 2 && *odd != ' ' ? ATTR_BOLD : 0);
            }
    g.end_paragraph(ParagraphEnd::Break);
    // One run of text far longer than any block a generator buffers.
    std::string longRun;
    for (int i = 0; i < 12000; ++i)
        longRun += "caf\xC3\xA9 au lait ";
    para(g, l, longRun);
    // Two spaces after each number of plain bytes to 33, each paragraph one
    // event: the second space is the first byte of a test of many bytes at
    // once, after the first ending the test before.
    for (size_t run = 1; run <= 33; ++run)
        para(g, l, std::string(run, 'x') + "  " + std::string(33, 'y'));
    // Texts with no space at their ends and none after a space, and texts
    // with a space at every place of runs of one to 17 or two spaces there,
    // taking turns in one run, each one event; every other run bold.
    g.begin_paragraph(l);
    runs = 0;
    for (size_t length = 1; length <= 17; ++length)
        for (size_t at = 0; at < length; ++at) {
            const Attrs attrs = runs++ % 2 ? ATTR_BOLD : 0;
            const std::string after(length - 1 - at, 'y'), twoAfter(length - 1 - at, 'z');
            for (const std::string &t : {std::string(length, 'x'), std::string(at, 'y') + " " + after,
                                         std::string(at, 'z') + "  " + twoAfter, std::string(length, 'w')})
                g.text(t, t.size(), attrs);
        }
    g.end_paragraph(ParagraphEnd::Break);
}

void regions(DocumentListener &g)
{
    ParagraphLayout l = layout(0, 80 * COL, 0);
    para(g, l, "before");
    g.begin_region(SO_REGION_CODE1);
    para(g, l, "in one");
    g.end_region();
    g.begin_region(SO_REGION_CODE2);
    para(g, l, "in two");
    g.begin_region(SO_REGION_CODE3);
    g.begin_paragraph(l);
    g.text("marked", 6, 0);
    g.mark(0);
    g.text(" bold", 5, ATTR_BOLD);
    g.mark(ATTR_BOLD);
    g.end_paragraph(ParagraphEnd::Region);
    g.end_region();
    g.end_region();
    para(g, l, "after");
    // Left open: the generator closes it.
    g.begin_region(SO_REGION_CODE1);
    para(g, l, "open");
}

// Many paragraphs over three layouts, then more distinct layouts than a
// style table holds.
void many(DocumentListener &g)
{
    const ParagraphLayout cycle[] = {layout(0, 80 * COL, 0), layout(5 * COL, 70 * COL, 5 * COL),
                                     layout(5 * COL, 70 * COL, 5 * COL, SO_ALIGN_JUSTIFY)};
    for (int i = 0; i < 3000; ++i)
        para(g, cycle[i % 3], "line " + std::to_string(i));
    for (int i = 0; i < 1200; ++i) {
        ParagraphLayout l = layout(5 * COL, 70 * COL, 5 * COL);
        l.tabs = {stop(SO_TAB_LEFT, (6 + i) * 10)};
        para(g, l, "tab " + std::to_string(i));
    }
}

struct Case {
    const char *name;
    void (*play)(DocumentListener &);
};
const Case cases[] = {{"layouts", layouts}, {"attrs", attrs}, {"text", text}, {"regions", regions}, {"many", many}};

// The editable formats the readers check.
const char *const FORMATS[] = {"odt", "fodt", "docx", "rtf"};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: enw_event_fixture FORMAT CASE FILE\n");
        return 2;
    }
    const FormatInfo *format = nullptr;
    for (const char *name : FORMATS)
        if (std::strcmp(name, argv[1]) == 0)
            format = find_format(name);
    const Case *play = nullptr;
    for (const Case &c : cases)
        if (std::strcmp(c.name, argv[2]) == 0)
            play = &c;
    if (!format || !play) {
        std::fprintf(stderr, "enw_event_fixture: unknown format or case\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<Charset> charset = Charset::open("CP437", error);
    int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!charset || fd < 0) {
        std::perror(argv[3]);
        return 1;
    }
    std::unique_ptr<Writer> out(new Writer(fd));
    {
        std::unique_ptr<DocumentListener> g = make_generator(*format, *out, *charset);
        g->begin_output(OutputInfo{1});
        g->begin_document(DocumentInfo{std::string(play->name) + ".enw"});
        play->play(*g);
        g->end_of_text();
        g->end_document();
        g->end_output();
    }
    bool ok = out->flush();
    ::close(fd);
    return ok ? 0 : 1;
}

// The event layer: the events of builder documents, the grammar of
// document_events.h over random ones, the paging, a paragraph past the
// buffer's cap, and one Charset shared by readings on several threads.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doc_builder.h"
#include "document_reader.h"
#include "host_fixtures.h"
#include "test_block.h"
#include "random_doc.h"

using namespace enwhost;
using namespace enwtest;

namespace {

// Every event as one line.
class Recorder : public DocumentListener {
public:
    explicit Recorder(bool layout = true) : layout_(layout) {}

    std::ostringstream log;
    std::string joinedText;
    // Each paragraph's text, after the number of paragraph breaks before it.
    struct Paragraph {
        long breaksBefore;
        std::string text;
        bool operator==(const Paragraph &o) const { return breaksBefore == o.breaksBefore && text == o.text; }
    };
    std::vector<Paragraph> paragraphs;
    long breaks = 0;
    size_t largestText = 0;
    int depth = 0;          // regions open
    bool inParagraph = false;
    std::vector<std::string> faults; // breaches of the grammar

    bool wants_layout() const override { return layout_; }
    void begin_document(const DocumentInfo &info) override { log << "doc " << info.name << "\n"; }
    void end_document() override
    {
        if (inParagraph || depth != 0)
            faults.push_back("end_document inside a paragraph or a region");
        log << "/doc\n";
    }
    void begin_paragraph(const ParagraphLayout &l) override
    {
        if (inParagraph)
            faults.push_back("nested paragraph");
        inParagraph = true;
        paragraphs.push_back({breaks, {}});
        log << "p " << l.marginLeft << " " << l.marginRight << " " << l.indentLeft << " " << l.indentRight << " "
            << l.indentFirst << " " << l.align << " " << l.charHeight;
        for (const TabStopInfo &t : l.tabs)
            log << " " << t.type << "@" << t.position;
        log << "\n";
    }
    void end_paragraph(ParagraphEnd why) override
    {
        if (!inParagraph)
            faults.push_back("end_paragraph outside a paragraph");
        inParagraph = false;
        if (why == ParagraphEnd::Break)
            breaks++;
        log << "/p " << static_cast<int>(why) << "\n";
    }
    void text(std::string_view utf8, size_t columns, Attrs attrs) override
    {
        outside_paragraph("text");
        joinedText.append(utf8);
        if (!paragraphs.empty())
            paragraphs.back().text.append(utf8);
        largestText = std::max(largestText, utf8.size());
        log << "t [" << utf8 << "] " << columns << " " << attrs << "\n";
    }
    void tab(const TabEvent &t, Attrs attrs) override
    {
        outside_paragraph("tab");
        joinedText += '\t';
        if (!paragraphs.empty())
            paragraphs.back().text += '\t';
        log << "tab " << t.from << " " << t.to << " " << (t.hasStop ? t.stop.type : 0) << " " << attrs << "\n";
    }
    void mark(Attrs attrs) override
    {
        outside_paragraph("mark");
        log << "mark " << attrs << "\n";
    }
    void begin_region(int32_t kind) override
    {
        outside_paragraph_required("begin_region");
        depth++;
        log << "region " << kind << "\n";
    }
    void end_region() override
    {
        outside_paragraph_required("end_region");
        if (--depth < 0)
            faults.push_back("end_region without begin_region");
        log << "/region\n";
    }
    void end_of_text() override { log << "eot\n"; }

private:
    void outside_paragraph(const char *what)
    {
        if (!inParagraph)
            faults.push_back(std::string(what) + " outside a paragraph");
    }
    void outside_paragraph_required(const char *what)
    {
        if (inParagraph)
            faults.push_back(std::string(what) + " inside a paragraph");
    }
    bool layout_;
};

ReadSummary read(const Bytes &doc, Recorder &rec, const ParagraphRange *range = nullptr,
                 const std::string &codePage = "CP437")
{
    static const VwRtns rtns = entry_table();
    std::unique_ptr<Charset> cs = open_charset(codePage);
    enwtest::TestBlock block(doc);
    return read_document(rtns, block.handle(), *cs, DocumentInfo{"doc"}, rec, range);
}

Bytes ch(int code) { return Bytes{static_cast<uint8_t>(code)}; }

TEST(DocumentReader, LayoutAttributesAndTabsOfABuilderDocument)
{
    DocBuilder d;
    // Left margin at column 5, a left stop at 20, a decimal stop at 40, a
    // centred stop over columns 50 to 56, right margin at 70.
    std::string cols(50, '-');
    cols[5] = 'L';
    cols[20] = 'T';
    cols[40] = 'N';
    d.ruler(text(cols) + repeat(7, '^') + text(std::string(13, '-') + "R"));
    d.line(FLAGS_PARA_END, text("Item\t\t12.50\tmid") + attr(ATTR_ID2) + text("B") + attr(ATTR_OFF));
    d.line(FLAGS_PARA_END, indent(4) + text("Indented"));
    d.line(FLAGS_PARA_END, text("x") + ch(0x81));
    d.marker(10);
    d.end_of_text();
    Recorder rec;
    ReadSummary s = read(d.bytes(), rec);
    EXPECT_EQ(s.result, Result::Ok);
    EXPECT_EQ(s.paragraphs, 4); // the mark after the last break is a paragraph of its own
    EXPECT_TRUE(rec.faults.empty()) << rec.faults.front();
    EXPECT_EQ(rec.log.str(),
              "doc doc\n"
              // The text starts at the left margin (column 5, 720 twips); the
              // first tab reaches the left stop at column 20, the second the
              // decimal stop at 40 with the "." of 12.50 on it, the third
              // the centred stop at 53 with "midB" centred on it.  The
              // paragraph ends at its break (0), the last at the text's end (2).
              "p 720 10080 720 0 720 1 24 1@2880 4@5760 3@7632\n"
              "t [Item] 4 0\n"
              "tab 1296 2880 1 0\n"
              "tab 2880 5472 4 0\n"
              "t [12.50] 5 0\n"
              "tab 6192 7344 3 0\n"
              "t [mid] 3 0\n"
              "t [B] 1 4\n"
              "/p 0\n"
              // The indent code sets the indent of its own paragraph.
              "p 720 10080 1296 0 1296 1 24 1@2880 4@5760 3@7632\n"
              "t [Indented] 8 0\n"
              "/p 0\n"
              // The next one starts at the left margin again; CP437 0x81 is ü.
              "p 720 10080 720 0 720 1 24 1@2880 4@5760 3@7632\n"
              "t [x\xc3\xbc] 2 0\n"
              "/p 0\n"
              "p 720 10080 720 0 720 1 24 1@2880 4@5760 3@7632\n"
              "mark 0\n"
              "/p 2\n"
              "eot\n"
              "/doc\n");

    // A listener without layout gets the defaults and no attributes.
    Recorder plain(false);
    read(d.bytes(), plain);
    EXPECT_NE(plain.log.str().find("p 0 11520 0 0 0 1 24\nt [Item] 4 0\ntab 576 720 0 0\n"), std::string::npos)
        << plain.log.str();
    EXPECT_EQ(plain.log.str().find(" 4\n"), std::string::npos) << "an attribute reached a listener without layout";
    EXPECT_EQ(plain.joinedText, rec.joinedText);
}

// A decimal stop aligns the first "." after the tab, counted in codes,
// whatever bytes the code page makes of the codes before it (two for
// CP437's 0x81, one in raw) or which character it makes of the "." code
// itself (IBM037 shows 0x2E as a control's symbol).
TEST(DocumentReader, ADecimalStopAlignsTheFirstDotInCodesInEveryCodePage)
{
    constexpr int32_t DECIMAL_STOP = 5760; // column 40
    const struct Case {
        Bytes after; // the codes after the tab
        int32_t to;  // where the text after it starts
    } cases[] = {
        {text("12.50"), DECIMAL_STOP - 2 * VW_TWIPS_PER_COLUMN},
        {text("12") + ch(0x81) + text(".50"), DECIMAL_STOP - 3 * VW_TWIPS_PER_COLUMN},
        {ch(0x81) + ch(0xB3) + text("1.2.3"), DECIMAL_STOP - 3 * VW_TWIPS_PER_COLUMN},
        {text("1250"), DECIMAL_STOP - 4 * VW_TWIPS_PER_COLUMN}, // no ".": the text's end on the stop
    };
    for (const char *codePage : {"CP437", "raw", "IBM037"}) {
        for (const Case &c : cases) {
            DocBuilder d;
            std::string cols(50, '-');
            cols[5] = 'L';
            cols[40] = 'N';
            d.ruler(text(cols));
            d.line(FLAGS_PARA_END, text("Item\t") + c.after + text("\tend"));
            d.end_of_text();
            Recorder rec;
            read(d.bytes(), rec, nullptr, codePage);
            std::ostringstream tab;
            tab << "tab 1296 " << c.to << " " << SO_TAB_DECIMAL << " 0\n";
            EXPECT_NE(rec.log.str().find(tab.str()), std::string::npos) << codePage << "\n" << rec.log.str();
        }
    }
}

Bytes region_document()
{
    DocBuilder d;
    d.line(FLAGS_PARA_END, text("one"));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("two"));
    d.line(FLAGS_PARA_END, text("three"));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("four"));
    d.end_of_text();
    return d.bytes();
}

// A region that starts and one that ends inside a paragraph end it there:
// the events give four paragraphs for two breaks, and a range counts them
// so, as the text output shows them, one a line.
Bytes regions_inside_paragraphs()
{
    DocBuilder d;
    d.line(FLAGS_SOFT, text("one "));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("two"));
    d.line(FLAGS_SOFT, text("three "));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("four"));
    d.end_of_text();
    return d.bytes();
}

TEST(DocumentReader, RangesCountTheEventsParagraphsAndReopenTheRegionsOpenAtTheirStart)
{
    Recorder all;
    read(region_document(), all);
    EXPECT_TRUE(all.faults.empty()) << all.faults.front();
    EXPECT_NE(all.log.str().find("/p 0\nregion 1\n"), std::string::npos) << all.log.str();
    Recorder inside;
    read(regions_inside_paragraphs(), inside);
    ASSERT_EQ(inside.paragraphs.size(), 4u);
    EXPECT_EQ(inside.paragraphs[2].text, "three ");

    struct Case {
        Bytes doc;
        ParagraphRange range;
        std::string text;
        bool inRegion;
        bool pastEnd;
    } cases[] = {
        {region_document(), {1, 1}, "one", false, false},
        {region_document(), {3, 3}, "three", true, false},
        {region_document(), {2, 0}, "twothreefour", true, false},
        {region_document(), {4, 4}, "four", true, false},
        {region_document(), {5, 9}, "", false, true},
        {regions_inside_paragraphs(), {1, 1}, "one ", false, false},
        {regions_inside_paragraphs(), {2, 2}, "two", true, false},
        {regions_inside_paragraphs(), {3, 3}, "three ", true, false},
        {regions_inside_paragraphs(), {4, 4}, "four", false, false},
        {regions_inside_paragraphs(), {3, 0}, "three four", true, false},
        {regions_inside_paragraphs(), {5, 0}, "", false, true},
    };
    for (const Case &c : cases) {
        Recorder rec;
        ReadSummary s = read(c.doc, rec, &c.range);
        SCOPED_TRACE(c.text + " " + std::to_string(c.range.first) + "-" + std::to_string(c.range.last));
        EXPECT_EQ(s.paragraphs, 4);
        EXPECT_EQ(s.rangePastEnd, c.pastEnd);
        EXPECT_EQ(rec.joinedText, c.text);
        EXPECT_TRUE(rec.faults.empty()) << rec.faults.front();
        EXPECT_EQ(rec.log.str().rfind("doc doc\nregion 1\n", 0) == 0, c.inRegion) << rec.log.str();
    }
}

TEST(DocumentReader, RandomDocumentsKeepTheGrammar)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const bool damaged = seed % 3 == 0;
        const Bytes doc = random_document(seed, 60, damaged);
        Recorder whole;
        ReadSummary s = read(doc, whole);
        SCOPED_TRACE(seed);
        EXPECT_TRUE(whole.faults.empty()) << whole.faults.front() << "\n" << whole.log.str();
        // The paragraphs are numbered as the events give them, one for
        // each begin_paragraph, so a range, read from a saved position
        // after reading on to the end, gives those paragraphs of the whole,
        // whether they end at a break, a region or the end of the text.
        // (Not always the same layouts: the return rebuilds the margins
        // from the last applied ruler, which a random ruler can leave other
        // than they were.)
        EXPECT_EQ(s.paragraphs, static_cast<long>(whole.paragraphs.size()));
        if (s.result != Result::Ok || s.paragraphs < 3)
            continue;
        auto texts = [](const std::vector<Recorder::Paragraph> &ps, size_t from, size_t to) {
            std::vector<std::string> out;
            for (size_t i = from; i < to && i < ps.size(); ++i)
                out.push_back(ps[i].text);
            return out;
        };
        for (ParagraphRange range : {ParagraphRange{1, 1}, ParagraphRange{2, s.paragraphs - 1}, ParagraphRange{3, 0},
                                     ParagraphRange{s.paragraphs, 0}}) {
            Recorder part;
            const ReadSummary ps = read(doc, part, &range);
            EXPECT_TRUE(part.faults.empty()) << part.faults.front();
            EXPECT_FALSE(ps.rangePastEnd);
            const size_t to = range.last == 0 ? whole.paragraphs.size() : static_cast<size_t>(range.last);
            EXPECT_EQ(texts(part.paragraphs, 0, part.paragraphs.size()),
                      texts(whole.paragraphs, static_cast<size_t>(range.first - 1), to))
                << "range " << range.first << "-" << range.last;
        }
    }
}

TEST(DocumentReader, AParagraphPastTheCapStreamsInBoundedPieces)
{
    DocBuilder d;
    const std::string line(200, 'a');
    const size_t lines = 3 * (size_t{1} << 20) / line.size(); // about 3 MiB in one paragraph
    for (size_t i = 0; i < lines; ++i)
        d.line(FLAGS_SOFT, text(i % 1000 == 0 ? "\t" + line : line));
    d.line(FLAGS_PARA_END, text("end"));
    d.end_of_text();
    Recorder rec;
    read(d.bytes(), rec);
    EXPECT_TRUE(rec.faults.empty()) << rec.faults.front();
    const std::string log = rec.log.str();
    EXPECT_EQ(log.find("p "), log.rfind("\np ") + 1) << "one begin_paragraph";
    EXPECT_LE(rec.largestText, (size_t{1} << 20) + 4);
    const size_t tabs = (lines + 999) / 1000;
    EXPECT_EQ(rec.joinedText.size(), lines * line.size() + tabs + 3);
    EXPECT_EQ(rec.joinedText.substr(rec.joinedText.size() - 3), "end");
}

// A paragraph of rows of tabs, a letter before each row, past the cap on
// the events a paragraph holds: every tab is an event of its own, each
// starting where the one before it took the text, and the paragraph is
// still one (the soft lines join, one column for each letter).
TEST(DocumentReader, ARowOfTabsPastTheCapIsEveryTabInTurn)
{
    DocBuilder d;
    const std::string tabs(200, '\t');
    const size_t lines = 350; // 70,000 tabs
    for (size_t i = 0; i < lines; ++i)
        d.line(FLAGS_SOFT, text("a" + tabs));
    d.line(FLAGS_PARA_END, text("end"));
    d.end_of_text();
    Recorder rec;
    read(d.bytes(), rec);
    EXPECT_TRUE(rec.faults.empty()) << rec.faults.front();
    std::istringstream log(rec.log.str());
    size_t paragraphs = 0, tabEvents = 0;
    long previousTo = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("p ", 0) == 0)
            ++paragraphs;
        if (line.rfind("tab ", 0) != 0)
            continue;
        long from = 0, to = 0;
        std::istringstream(line.substr(4)) >> from >> to;
        if (tabEvents % tabs.size() != 0) {
            ASSERT_EQ(from, previousTo) << "tab " << tabEvents;
        } else {
            ASSERT_EQ(from, previousTo + VW_TWIPS_PER_COLUMN) << "after the letter of line " << tabEvents / tabs.size();
        }
        EXPECT_GE(to, from);
        previousTo = to;
        ++tabEvents;
    }
    EXPECT_EQ(paragraphs, 1u);
    EXPECT_EQ(tabEvents, lines * tabs.size());
    std::string joined;
    for (size_t i = 0; i < lines; ++i)
        joined += "a" + tabs;
    EXPECT_EQ(rec.joinedText, joined + "end");
}

// A listener that takes each row of tabs at once, and logs where a row
// begins before its tabs, as Recorder logs them one by one.
class RowRecorder : public Recorder {
public:
    void tabs(const TabEvent *tabs, size_t count, Attrs attrs) override
    {
        log << "row " << count << "\n";
        for (size_t i = 0; i < count; ++i)
            tab(tabs[i], attrs);
    }
};

std::string without_rows(const std::string &log)
{
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("row ", 0) != 0)
            out += line + "\n";
    return out;
}

// Tabs in a row go out as one row, each from where the one before took the
// text, over the stops and past them; an attribute switch, a letter or a
// mark between two tabs starts a new row.  A listener that takes tabs one
// by one gets the same events.
TEST(DocumentReader, RowsOfTabsBreakAtWhatComesBetweenAndCrossTheStops)
{
    DocBuilder d;
    std::string cols(60, '-');
    cols[0] = 'L';
    cols[10] = 'T';
    cols[20] = 'N';
    d.ruler(text(cols + "R"));
    d.line(FLAGS_SOFT, text("a") + repeat(4, '\t') + attr(ATTR_ID2) + repeat(2, '\t') + attr(ATTR_OFF) + text("\t\tb"));
    d.marker(10);
    d.line(FLAGS_PARA_END, text("\t\t\tc"));
    d.end_of_text();
    Recorder one;
    RowRecorder rows;
    read(d.bytes(), one);
    read(d.bytes(), rows);
    EXPECT_TRUE(rows.faults.empty()) << rows.faults.front();
    EXPECT_EQ(without_rows(rows.log.str()), one.log.str());
    EXPECT_EQ(rows.log.str(),
              "doc doc\n"
              "p 0 8640 0 0 0 1 24 1@1440 4@2880\n"
              "t [a] 1 0\n"
              // The left stop at column 10, the decimal one at 20 (nothing
              // after the tab to align), then every half inch.
              "row 4\n"
              "tab 144 1440 1 0\n"
              "tab 1440 2880 4 0\n"
              "tab 2880 3600 0 0\n"
              "tab 3600 4320 0 0\n"
              "row 2\n"
              "tab 4320 5040 0 4\n"
              "tab 5040 5760 0 4\n"
              "row 2\n"
              "tab 5760 6480 0 0\n"
              "tab 6480 7200 0 0\n"
              "t [b] 1 0\n"
              "mark 0\n"
              "row 3\n"
              "tab 7344 7920 0 0\n"
              "tab 7920 8640 0 0\n"
              "tab 8640 9360 0 0\n"
              "t [c] 1 0\n"
              "/p 0\n"
              "eot\n"
              "/doc\n");
}

// A listener that does not read where its tabs take the text: it gets
// each row, and each tab alone, as a count.
class CountRecorder : public Recorder {
public:
    explicit CountRecorder(bool layout) : Recorder(layout) {}
    bool wants_tab_positions() const override { return false; }
    void tab(const TabEvent &, Attrs) override { log << "placed tab\n"; }
    void tabs(const TabEvent *, size_t, Attrs) override { log << "placed tabs\n"; }
    void tab_row(size_t count, Attrs attrs) override
    {
        if (!inParagraph)
            faults.push_back("tab_row outside a paragraph");
        joinedText.append(count, '\t');
        log << "tabs " << count << " " << attrs << "\n";
    }
};

// A log with its tabs counted: each stretch of tab lines with one set of
// attributes as "tabs N ATTRS", whether they came one by one or as counts.
std::string tabs_counted(const std::string &log)
{
    std::istringstream in(log);
    std::string out, attrs;
    size_t count = 0;
    auto end_stretch = [&] {
        if (count > 0)
            out += "tabs " + std::to_string(count) + " " + attrs + "\n";
        count = 0;
    };
    for (std::string line; std::getline(in, line);) {
        std::string lineAttrs;
        size_t n = 0;
        if (line.rfind("tab ", 0) == 0) { // tab FROM TO STOP ATTRS
            lineAttrs = line.substr(line.rfind(' ') + 1);
            n = 1;
        } else if (line.rfind("tabs ", 0) == 0) { // tabs COUNT ATTRS
            std::istringstream(line.substr(5)) >> n >> lineAttrs;
        }
        if (n == 0 || (count > 0 && lineAttrs != attrs))
            end_stretch();
        if (n == 0) {
            out += line + "\n";
            continue;
        }
        attrs = lineAttrs;
        count += n;
    }
    end_stretch();
    return out;
}

// With no tab positions wanted, every other event is as before and the
// tabs come as the same counts in the same places, with and without the
// layout: over rows broken by what comes between, rows past the cap on a
// paragraph's events, and random documents, damaged ones among them.
TEST(DocumentReader, AListenerWithoutTabPositionsGetsTheSameTabsAsCounts)
{
    std::vector<Bytes> docs;
    DocBuilder rows;
    rows.ruler(text("L---------T---------N-------R"));
    rows.line(FLAGS_SOFT, text("a") + repeat(4, '\t') + attr(ATTR_ID2) + repeat(2, '\t') + attr(ATTR_OFF) +
                              text("\t\tb") + repeat(255, '\t') + repeat(255, '\t'));
    rows.marker(10);
    rows.line(FLAGS_PARA_END, text("\t\t\tc\t"));
    rows.end_of_text();
    docs.push_back(rows.bytes());
    DocBuilder pastCap;
    for (int i = 0; i < 350; ++i)
        pastCap.line(FLAGS_SOFT, text("a") + repeat(200, '\t'));
    pastCap.end_of_text();
    docs.push_back(pastCap.bytes());
    for (uint32_t seed = 1; seed <= 200; ++seed)
        docs.push_back(random_document(seed, 60, seed % 3 == 0));
    for (size_t k = 0; k < docs.size(); ++k) {
        for (bool layout : {true, false}) {
            SCOPED_TRACE(testing::Message() << "document " << k << (layout ? ", layout" : ", no layout"));
            Recorder placed(layout);
            CountRecorder counted(layout);
            read(docs[k], placed);
            read(docs[k], counted);
            EXPECT_TRUE(counted.faults.empty()) << counted.faults.front();
            EXPECT_EQ(counted.log.str().find("placed"), std::string::npos);
            EXPECT_EQ(tabs_counted(counted.log.str()), tabs_counted(placed.log.str()));
            EXPECT_EQ(counted.joinedText, placed.joinedText);
        }
    }
}

// A row that ends on stops, then a row past them: the second row's tabs
// carry no stop, in whichever slots of a batch the first row's stops were.
TEST(DocumentReader, ARowPastTheStopsAfterARowOnThemCarriesNoStop)
{
    DocBuilder d;
    d.ruler(ruler_text(0, 40, {10, 20}));
    d.line(FLAGS_PARA_END, text("a") + repeat(2, '\t') + text("b") + repeat(3, '\t') + text("c"));
    d.end_of_text();
    RowRecorder rows;
    read(d.bytes(), rows);
    EXPECT_TRUE(rows.faults.empty()) << rows.faults.front();
    EXPECT_EQ(rows.log.str(), "doc doc\n"
                              "p 0 5760 0 0 0 1 24 1@1440 1@2880\n"
                              "t [a] 1 0\n"
                              "row 2\n"
                              "tab 144 1440 1 0\n"
                              "tab 1440 2880 1 0\n"
                              "t [b] 1 0\n"
                              "row 3\n"
                              "tab 3024 3600 0 0\n"
                              "tab 3600 4320 0 0\n"
                              "tab 4320 5040 0 0\n"
                              "t [c] 1 0\n"
                              "/p 0\n"
                              "eot\n"
                              "/doc\n");
}

// Positions are held at INT32_MAX twips: a row of tabs that starts just
// short of it goes on by the interval up to it, and stays there.
TEST(DocumentReader, ARowOfTabsNearTheLargestPositionIsHeldThere)
{
    struct Tabs : DocumentListener {
        std::vector<std::pair<int32_t, int32_t>> tabs;
        void tab(const TabEvent &t, Attrs) override { tabs.emplace_back(t.from, t.to); }
        void begin_paragraph(const ParagraphLayout &) override { ++paragraphs; }
        void text(std::string_view, size_t c, Attrs) override { columns += c; }
        size_t paragraphs = 0, columns = 0;
    };
    constexpr int64_t COLUMNS = (INT32_MAX - 1500) / VW_TWIPS_PER_COLUMN; // 14,913,071
    constexpr int RUN = 255;
    DocBuilder d;
    int64_t left = COLUMNS;
    while (left > 0) {
        // A letter first: a line of repeat codes alone counts no characters
        // and so ends its paragraph.
        Bytes line = text("a");
        left--;
        while (left > 0 && line.size() + 3 <= 240) {
            const int n = static_cast<int>(std::min<int64_t>(left, RUN));
            line = line + repeat(n, 'a');
            left -= n;
        }
        d.line(FLAGS_SOFT, line);
    }
    d.line(FLAGS_PARA_END, repeat(5, '\t') + text("x"));
    d.end_of_text();
    Tabs rec;
    std::unique_ptr<Charset> cs = open_charset("CP437");
    enwtest::TestBlock block(d.bytes());
    read_document(entry_table(), block.handle(), *cs, DocumentInfo{"doc"}, rec, nullptr);
    const int32_t start = static_cast<int32_t>(COLUMNS * VW_TWIPS_PER_COLUMN); // 2,147,482,224
    const std::vector<std::pair<int32_t, int32_t>> want = {
        {start, 2147482800}, {2147482800, 2147483520}, {2147483520, INT32_MAX}, {INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MAX}};
    EXPECT_EQ(rec.tabs, want);
    EXPECT_EQ(rec.paragraphs, 1u);
    EXPECT_EQ(rec.columns, size_t(COLUMNS) + 1);
}

TEST(DocumentReader, OneMultiByteCharsetServesReadingsOnSeveralThreads)
{
    DocBuilder d;
    for (int i = 0; i < 200; ++i)
        d.line(FLAGS_PARA_END, text("kana ") + ch(0x82) + ch(0xA0) + text(" and ") + ch(0x88) + ch(0x9F) +
                                   text(" cut ") + ch(0x82));
    d.end_of_text();
    const Bytes doc = d.bytes();
    std::unique_ptr<Charset> cs = open_charset("SHIFT_JIS");
    ASSERT_FALSE(cs->single_byte());
    const VwRtns rtns = entry_table();
    auto convert = [&](std::string &out) {
        enwtest::TestBlock block(doc);
        Recorder rec;
        read_document(rtns, block.handle(), *cs, DocumentInfo{"doc"}, rec, nullptr);
        out = rec.joinedText;
    };
    std::string alone;
    convert(alone);
    EXPECT_NE(alone.find("kana \xe3\x81\x82 and \xe4\xba\x9c cut \xef\xbf\xbd"), std::string::npos) << alone.substr(0, 80);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &r : results)
        threads.emplace_back(convert, std::ref(r));
    for (std::thread &t : threads)
        t.join();
    for (const std::string &r : results)
        EXPECT_EQ(r, alone);
}

} // namespace

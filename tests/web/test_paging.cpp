// Paging through saved positions, as the viewer does: the pages of a
// document, each read from the position a scanner saved, put together are
// the paragraphs of one straight reading, and each page is what
// --paragraphs gives for its paragraphs, layout, attributes and regions
// included; a refused document has no pages, a cut one ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "document_reader.h"
#include "random_doc.h"
#include "test_block.h"

using namespace enwhost;
using namespace enwtest;

namespace {

const VwRtns &entry_table()
{
    static const VwRtns rtns = [] {
        VwRtns t{};
        VwGetRtns(&t, VW_RTNS_COUNT);
        return t;
    }();
    return rtns;
}

const Charset &cp437()
{
    static const std::unique_ptr<Charset> cs = [] {
        std::string error;
        return Charset::open("CP437", error);
    }();
    return *cs;
}

// Each paragraph as one line: the regions open around it, its layout, its
// pieces with their attributes; and whether begins and ends pair up.
class Paragraphs : public DocumentListener {
public:
    std::vector<std::string> lines; // with the layout and the attributes
    std::vector<std::string> texts; // the text alone
    bool balanced = true;

    void end_document() override { balanced = balanced && regions_.empty() && !open_; }
    void begin_region(int32_t kind) override { regions_.push_back(kind); }
    void end_region() override
    {
        balanced = balanced && !regions_.empty() && !open_;
        if (!regions_.empty())
            regions_.pop_back();
    }
    void begin_paragraph(const ParagraphLayout &l) override
    {
        balanced = balanced && !open_;
        open_ = true;
        line_.str("");
        for (int32_t k : regions_)
            line_ << "[" << k << "]";
        line_ << l.marginLeft << "," << l.marginRight << "," << l.indentLeft << "," << l.indentRight << ","
              << l.indentFirst << "," << l.align << "," << l.charHeight;
        for (const TabStopInfo &t : l.tabs)
            line_ << " " << t.type << "@" << t.position;
        line_ << ":";
    }
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        line_ << "<" << attrs << ">" << utf8;
        text_.append(utf8.data(), utf8.size());
    }
    void tab(const TabEvent &t, Attrs) override
    {
        line_ << "\\t" << t.from << "-" << t.to;
        text_ += '\t';
    }
    void mark(Attrs) override { line_ << "\\m"; }
    void end_paragraph(ParagraphEnd why) override
    {
        balanced = balanced && open_;
        open_ = false;
        line_ << "/" << static_cast<int>(why);
        lines.push_back(line_.str());
        texts.push_back(text_);
        text_.clear();
    }

private:
    std::vector<int32_t> regions_;
    bool open_ = false;
    std::ostringstream line_;
    std::string text_;
};

// The first paragraph where two readings differ, shortened, or "" when
// they are the same.
std::string first_difference(const std::vector<std::string> &got, const std::vector<std::string> &want)
{
    constexpr size_t SHOWN = 160;
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(none)", w = i < want.size() ? want[i] : "(none)";
        if (g != w)
            return "paragraph " + std::to_string(i + 1) + ":\n  paged    " + g.substr(0, SHOWN) + "\n  straight " +
                   w.substr(0, SHOWN);
    }
    return "";
}

// The whole document, or the paragraphs of `range`, read as --paragraphs
// reads them.
Paragraphs straight(const Bytes &doc, const ParagraphRange *range = nullptr)
{
    TestBlock block(doc);
    Paragraphs all;
    read_document(entry_table(), block.handle(), cp437(), DocumentInfo{"doc"}, all, range);
    return all;
}

struct Paged {
    std::vector<std::string> lines;       // all pages' paragraphs, in order
    std::vector<std::string> texts;       // their text alone
    std::vector<std::string> rangeFaults; // pages unlike the same paragraphs read with --paragraphs
    bool balanced = true;
    size_t pages = 0;
};

constexpr long ALL_PARAGRAPHS = 1L << 30; // more than any document here holds

// The pages from the positions a scanner saves, each read with read_page
// up to where the next starts.
Paged page_through(const Bytes &doc, long perPage, uint32_t bytes = UINT32_MAX)
{
    Paged paged;
    TestBlock scanned(doc), block(doc);
    DocumentScanner scanner(entry_table(), scanned.handle());
    EXPECT_EQ(scanner.result(), Result::Ok);
    std::vector<PagePosition> starts(1);
    for (PagePosition next; scanner.advance(perPage, bytes, next);) {
        EXPECT_GT(next.paragraph, starts.back().paragraph);
        // A page ends at a paragraph break, so where a region starts or
        // ends inside a paragraph it holds more than perPage paragraphs.
        starts.push_back(next);
    }
    for (size_t page = 0; page < starts.size(); ++page) {
        const bool last = page + 1 == starts.size();
        const long from = starts[page].paragraph;
        const long count = last ? 0 : starts[page + 1].paragraph - from;
        Paragraphs one;
        PageSummary s = read_page(entry_table(), block.handle(), cp437(), DocumentInfo{"doc"}, one,
                                  PageRequest{page == 0 ? nullptr : &starts[page], count});
        EXPECT_EQ(s.result, Result::Ok);
        EXPECT_EQ(s.ended, last) << "page " << page + 1;
        paged.balanced = paged.balanced && one.balanced;
        paged.lines.insert(paged.lines.end(), one.lines.begin(), one.lines.end());
        paged.texts.insert(paged.texts.end(), one.texts.begin(), one.texts.end());
        // The last page too is read a paragraph per read call, as a range
        // with a last paragraph is (the filter restates the layout at each).
        const ParagraphRange range{from + 1, from + (last ? ALL_PARAGRAPHS : count)};
        const std::string fault = first_difference(one.lines, straight(doc, &range).lines);
        if (!fault.empty())
            paged.rangeFaults.push_back("page " + std::to_string(page + 1) + ", " + fault);
    }
    paged.pages = starts.size();
    return paged;
}

Bytes layout_document()
{
    DocBuilder d;
    std::string cols(50, '-');
    cols[5] = 'L';
    cols[20] = 'T';
    cols[40] = 'N';
    d.ruler(text(cols) + text("R"));
    d.line(FLAGS_PARA_END, text("Item\t12.50") + attr(ATTR_ID2) + text("bold"));
    d.line(FLAGS_PARA_END, text("still bold") + attr(ATTR_OFF));
    d.marker(1);
    d.line(FLAGS_PARA_END, indent(4) + text("in a region"));
    d.ruler(text("L-----T------R"), true);
    d.line(FLAGS_PARA_END, text("justified\tafter a ruler"));
    d.marker(1);
    d.line(FLAGS_PARA_END, text("out again"));
    d.marker(10);
    d.end_of_text();
    return d.bytes();
}

TEST(Paging, PagesPutTogetherAreTheStraightReading)
{
    std::vector<Bytes> docs = {layout_document()};
    for (uint32_t seed = 1; seed <= 40; ++seed)
        docs.push_back(random_document(seed, 60, seed % 4 == 0));
    for (size_t i = 0; i < docs.size(); ++i) {
        const Paragraphs want = straight(docs[i]);
        // Pages of so many paragraphs, and pages that end at the first break
        // past so many bytes.
        for (auto [perPage, bytes] : {std::pair<long, uint32_t>{1, UINT32_MAX}, {2, UINT32_MAX}, {3, UINT32_MAX},
                                      {7, UINT32_MAX}, {1000, UINT32_MAX}, {1000, 300}, {4, 100}}) {
            SCOPED_TRACE("document " + std::to_string(i) + ", " + std::to_string(perPage) + " a page, " +
                         std::to_string(bytes) + " bytes");
            Paged paged = page_through(docs[i], perPage, bytes);
            if (docs[i].size() > 2 * static_cast<uint64_t>(bytes)) {
                EXPECT_GT(paged.pages, 1u);
            }
            EXPECT_TRUE(paged.balanced);
            EXPECT_EQ(first_difference(paged.texts, want.texts), "");
            EXPECT_EQ(paged.rangeFaults, std::vector<std::string>{});
        }
    }
    // A document whose rulers all apply: the layout and the attributes of
    // every paragraph are those of the straight reading too.
    for (long perPage : {1L, 2L})
        EXPECT_EQ(first_difference(page_through(layout_document(), perPage).lines, straight(layout_document()).lines),
                  "");
}

TEST(Paging, ARefusedDocumentIsNoPageAndACutOneEnds)
{
    TestBlock refused(Bytes{'s', 'h', 'o', 'r', 't'}); // shorter than the header
    Paragraphs none;
    EXPECT_EQ(read_page(entry_table(), refused.handle(), cp437(), DocumentInfo{"doc"}, none, PageRequest{}).result,
              Result::Refused);
    EXPECT_TRUE(none.lines.empty());
    DocumentScanner scanner(entry_table(), refused.handle());
    PagePosition at;
    EXPECT_EQ(scanner.result(), Result::Refused);
    EXPECT_FALSE(scanner.advance(1, UINT32_MAX, at));

    // Cut in the middle of its third paragraph: two pages of one, and the
    // third ends where the data does.
    DocBuilder d;
    for (const char *t : {"one", "two", "three", "four"})
        d.line(FLAGS_PARA_END, text(t));
    Bytes cut = d.bytes();
    cut.resize(cut.size() / 2 + 3);
    Paged paged = page_through(cut, 1);
    EXPECT_TRUE(paged.balanced);
    EXPECT_EQ(first_difference(paged.texts, straight(cut).texts), "");
    EXPECT_EQ(paged.rangeFaults, std::vector<std::string>{});
}

} // namespace

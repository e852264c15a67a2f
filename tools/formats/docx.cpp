// --to docx: an Office Open XML word-processing package.  The fixed parts
// come first ([Content_Types].xml, the relationships, word/styles.xml,
// word/settings.xml); word/document.xml is deflated and streamed while the
// document is read.  Every paragraph carries its layout as direct
// formatting (w:pPr: w:tabs, w:ind, w:jc) and every run its attributes
// (w:rPr: w:b, w:i, w:strike, w:u, w:shd), so nothing waits for the end.
// A region's paragraphs take the paragraph style of its kind ("Region 1"
// to "Region 3", shaded), and its extent is a bookmark around them, named
// Region_N_codeK (the N-th region, opened by marker code K).  The mark is
// U+25C6 in the character style "Mark".  The page (PageGeometry) is in the
// final w:sectPr.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "markup.h"
#include "formats.h"
#include "utf8.h"
#include "zip_package.h"

namespace enwhost {

namespace {

const char XML_DECLARATION[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char W_NAMESPACE[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

const char CONTENT_TYPES[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>\n";

const char PACKAGE_RELATIONSHIPS[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>\n";

const char DOCUMENT_RELATIONSHIPS[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
    "</Relationships>\n";

std::string styles_part()
{
    std::string s = XML_DECLARATION;
    s += std::string("<w:styles ") + W_NAMESPACE + ">";
    s += std::string("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"") + TEXT_FONT + "\" w:hAnsi=\"" +
         TEXT_FONT + "\" w:cs=\"" + TEXT_FONT + "\" w:eastAsia=\"" + TEXT_FONT + "\"/><w:sz w:val=\"" +
         std::to_string(TEXT_FONT_HALF_POINTS) + "\"/><w:szCs w:val=\"" + std::to_string(TEXT_FONT_HALF_POINTS) +
         "\"/></w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
         "</w:pPr></w:pPrDefault></w:docDefaults>";
    s += "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    s += "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
         "<w:name w:val=\"Default Paragraph Font\"/></w:style>";
    s += "<w:style w:type=\"character\" w:styleId=\"Mark\"><w:name w:val=\"Mark\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:color w:val=\"" + hex_colour(MARK_COLOUR) +
         "\"/></w:rPr></w:style>";
    for (int32_t kind : {SO_REGION_CODE1, SO_REGION_CODE2, SO_REGION_CODE3}) {
        const std::string k = std::to_string(kind);
        s += "<w:style w:type=\"paragraph\" w:styleId=\"Region" + k + "\"><w:name w:val=\"Region " + k +
             "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
             hex_colour(REGION_COLOUR) + "\"/></w:pPr></w:style>";
    }
    s += "</w:styles>\n";
    return s;
}

std::string settings_part()
{
    // Tabs with no stop ahead go to the next half inch.
    return std::string(XML_DECLARATION) + "<w:settings " + W_NAMESPACE + "><w:defaultTabStop w:val=\"" +
           std::to_string(DEFAULT_TAB_INTERVAL) + "\"/><w:compat/></w:settings>\n";
}

// Which bytes of text go into w:t as they are: printable ASCII and the
// space, but the markup characters.  The others (controls, the markup
// characters, the bytes of a UTF-8 sequence) are escaped a character at a
// time.
struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain()
    {
        for (int c = ' '; c < 0x80; ++c)
            plain[c] = c != '&' && c != '<' && c != '>';
    }
};
constexpr PlainBytes PLAIN_BYTES;

bool plain_byte(char c) { return PLAIN_BYTES.plain[static_cast<unsigned char>(c)]; }

// Eight bytes at a time: whether all eight are plain: no control, no
// byte from 0x80 up, no markup character.
bool plain_word(const char *p)
{
    using namespace word_scan;
    const uint64_t w = load(p);
    return (has_byte_below(w, ASCII_SPACE) | has_high_byte(w) | has_byte(w, '&') | has_byte(w, '<') |
            has_byte(w, '>')) == 0;
}

// The characters of `text` into w:t: the stretches of plain bytes copied,
// what lies between them escaped.  A UTF-8 sequence ends before the next
// ASCII byte, so what lies between holds whole ones.
void put_text(Writer &out, std::string_view text, bool latin1)
{
    const char *p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j + word_scan::WORD <= n && plain_word(p + j))
            j += word_scan::WORD;
        while (j < n && plain_byte(p[j]))
            ++j;
        out.put(p + i, j - i);
        if (j == n)
            return;
        i = j;
        while (j < n && !plain_byte(p[j]))
            ++j;
        put_xml_text(out, text.substr(i, j - i), latin1);
        i = j;
    }
}

const char *tab_kind(int32_t type)
{
    switch (type) {
    case SO_TAB_RIGHT: return "right";
    case SO_TAB_CENTER: return "center";
    case SO_TAB_DECIMAL: return "decimal";
    default: return "left";
    }
}

class DocxGenerator : public DocumentListener {
public:
    DocxGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : out_(out), latin1_(charset.raw()), options_(options), page_(options.page)
    {
    }
    ~DocxGenerator() override { finish(); }

    void begin_output(const OutputInfo &) override { start(); }
    void end_output() override { finish(); }
    void begin_document(const DocumentInfo &) override { start(); }

    void begin_paragraph(const ParagraphLayout &layout) override
    {
        Writer &d = *doc_;
        ParagraphEdges e = page_.edges(layout);
        std::string s = "<w:p><w:pPr>";
        if (region_has_style(regions_.kind()))
            s += "<w:pStyle w:val=\"Region" + std::to_string(regions_.kind()) + "\"/>";
        if (!e.tabs.empty()) {
            s += "<w:tabs>";
            for (const TabStopInfo &t : e.tabs)
                s += std::string("<w:tab w:val=\"") + tab_kind(t.type) + "\" w:pos=\"" + std::to_string(t.position) +
                     "\"/>";
            s += "</w:tabs>";
        }
        s += "<w:ind w:left=\"" + std::to_string(e.left) + "\" w:right=\"" + std::to_string(e.right) + "\"";
        if (e.firstLine > 0)
            s += " w:firstLine=\"" + std::to_string(e.firstLine) + "\"";
        else if (e.firstLine < 0)
            s += " w:hanging=\"" + std::to_string(-e.firstLine) + "\"";
        s += "/>";
        s += layout.align == SO_ALIGN_JUSTIFY ? "<w:jc w:val=\"both\"/>" : "<w:jc w:val=\"left\"/>";
        int32_t size = layout.charHeight > 0 && layout.charHeight != TEXT_FONT_HALF_POINTS ? layout.charHeight : 0;
        if (size != size_)
            for (std::string &p : runProperties_)
                p.clear();
        size_ = size;
        if (size_)
            s += "<w:rPr>" + size_properties() + "</w:rPr>";
        s += "</w:pPr>";
        d.put(s);
        runOpen_ = false;
        textOpen_ = false;
    }

    void end_paragraph(ParagraphEnd) override
    {
        close_run();
        doc_->put("</w:p>\n");
    }

    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        run(attrs);
        if (!textOpen_) {
            doc_->put("<w:t xml:space=\"preserve\">");
            textOpen_ = true;
        }
        put_text(*doc_, utf8, latin1_);
    }

    void tab(const TabEvent &, Attrs attrs) override
    {
        run(attrs);
        close_text();
        doc_->put("<w:tab/>");
    }

    void mark(Attrs attrs) override
    {
        close_run();
        doc_->put("<w:r>");
        put_run_properties(attrs, true);
        doc_->put("<w:t>");
        doc_->put(MARK_UTF8);
        doc_->put("</w:t></w:r>");
    }

    void begin_region(int32_t kind) override
    {
        const OpenRegion *r = regions_.open(kind);
        if (!r)
            return;
        char buf[96];
        std::snprintf(buf, sizeof buf, "<w:bookmarkStart w:id=\"%u\" w:name=\"Region_%u_code%d\"/>\n", r->number - 1,
                      r->number, static_cast<int>(kind));
        doc_->put(buf);
    }

    void end_region() override
    {
        const OpenRegion *r = regions_.close();
        if (!r)
            return;
        char buf[48];
        std::snprintf(buf, sizeof buf, "<w:bookmarkEnd w:id=\"%u\"/>\n", r->number - 1);
        doc_->put(buf);
    }

private:
    std::string size_properties() const
    {
        return "<w:sz w:val=\"" + std::to_string(size_) + "\"/><w:szCs w:val=\"" + std::to_string(size_) + "\"/>";
    }

    // w:rPr, its children in the order the schema gives them; made once per
    // paragraph for each combination of attributes used.
    void put_run_properties(Attrs attrs, bool mark)
    {
        if (!attrs && !mark && !size_)
            return;
        if (mark) {
            doc_->put(run_properties(attrs, true));
            return;
        }
        unsigned combo = 0;
        for (size_t i = 0; i < sizeof ATTR_IDS / sizeof ATTR_IDS[0]; ++i)
            if (attrs & attr_bit(ATTR_IDS[i]))
                combo |= 1u << i;
        std::string &cached = runProperties_[combo];
        if (cached.empty())
            cached = run_properties(attrs, false);
        doc_->put(cached);
    }

    std::string run_properties(Attrs attrs, bool mark) const
    {
        std::string s = "<w:rPr>";
        if (mark)
            s += "<w:rStyle w:val=\"Mark\"/>";
        if (attrs & ATTR_BOLD)
            s += "<w:b/>";
        if (attrs & ATTR_ITALIC)
            s += "<w:i/>";
        if (attrs & ATTR_STRIKE)
            s += "<w:strike/>";
        if (size_)
            s += size_properties();
        if (attrs & ATTR_UNDERLINE)
            s += "<w:u w:val=\"single\"/>";
        if (attrs & ATTR_SHADED)
            s += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + hex_colour(SHADE_COLOUR) + "\"/>";
        s += "</w:rPr>";
        return s;
    }

    void run(Attrs attrs)
    {
        attrs &= KNOWN_ATTRS;
        if (runOpen_ && attrs == runAttrs_)
            return;
        close_run();
        doc_->put("<w:r>");
        put_run_properties(attrs, false);
        runOpen_ = true;
        runAttrs_ = attrs;
    }
    void close_text()
    {
        if (textOpen_)
            doc_->put("</w:t>");
        textOpen_ = false;
    }
    void close_run()
    {
        close_text();
        if (runOpen_)
            doc_->put("</w:r>");
        runOpen_ = false;
    }

    void start()
    {
        if (zip_)
            return;
        zip_.reset(new ZipPackage(out_, !options_.compressOnCallingThread));
        add("[Content_Types].xml", std::string(XML_DECLARATION) + CONTENT_TYPES);
        add("_rels/.rels", std::string(XML_DECLARATION) + PACKAGE_RELATIONSHIPS);
        add("word/_rels/document.xml.rels", std::string(XML_DECLARATION) + DOCUMENT_RELATIONSHIPS);
        add("word/styles.xml", styles_part());
        add("word/settings.xml", settings_part());
        doc_ = &zip_->begin_entry("word/document.xml");
        doc_->put(XML_DECLARATION);
        doc_->put(std::string("<w:document ") + W_NAMESPACE + "><w:body>\n");
    }

    void add(const char *name, const std::string &part)
    {
        Writer &w = zip_->begin_entry(name);
        w.put(part);
        zip_->end_entry();
    }

    void finish()
    {
        if (!zip_ || finished_)
            return;
        finished_ = true;
        while (!regions_.empty())
            end_region();
        const std::string s = "<w:sectPr><w:pgSz w:w=\"" + std::to_string(page_.width()) + "\" w:h=\"" +
                              std::to_string(page_.height()) + "\"/><w:pgMar w:top=\"" +
                              std::to_string(page_.margin_top()) + "\" w:right=\"" +
                              std::to_string(page_.margin_right()) + "\" w:bottom=\"" +
                              std::to_string(page_.margin_bottom()) + "\" w:left=\"" +
                              std::to_string(page_.margin_left()) +
                              "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>\n</w:body></w:document>\n";
        doc_->put(s);
        zip_->end_entry();
        zip_->finish();
        if (!zip_->error().empty())
            out_.fail(zip_->error());
    }

    Writer &out_;
    bool latin1_;
    const FormatOptions options_;
    std::unique_ptr<ZipPackage> zip_;
    Writer *doc_ = nullptr;
    bool finished_ = false;
    bool runOpen_ = false, textOpen_ = false;
    Attrs runAttrs_ = 0;
    int32_t size_ = 0; // the paragraph's character height in half points, 0 for the default
    std::string runProperties_[32]; // w:rPr of each combination of the five attributes, at size_
    PageGeometry page_;
    RegionStack regions_; // bookmark id: the region's number - 1
};

} // namespace

std::unique_ptr<DocumentListener> make_docx(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new DocxGenerator(out, charset, options));
}

} // namespace enwhost

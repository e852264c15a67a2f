// --to rtf: one RTF 1.x document in plain 7-bit text.  Every paragraph is
// \pard with its layout (\li, \ri, \fi, \ql or \qj, and its tab stops:
// \tqr, \tqc, \tqdec before each \tx), every attribute run a group (\b,
// \ul, \i, \strike, and shading as \highlight); characters beyond ASCII are
// \uN? escapes (UTF-16 units, signed), or, with the raw code page, \'hh with
// the bytes unchanged.  A region's paragraphs take the paragraph style of
// its kind (\s1 to \s3, "Region K", shaded with \cbpat), and its extent is
// a bookmark around them, Region_N_codeK; the mark is U+25C6 in the
// character style "Mark" (grey).  The page (PageGeometry) is stated before
// the first paragraph, so the first paragraph decides its margins.
#include <cstdio>

#include "markup.h"
#include "formats.h"

namespace enwhost {

namespace {

// Colour table entries (index 0 is the default colour).
constexpr int MARK_COLOUR_INDEX = 1;
constexpr int SHADE_COLOUR_INDEX = 2;
constexpr int REGION_COLOUR_INDEX = 3;
constexpr int MARK_STYLE = 10;

std::string rtf_colour(uint32_t rgb)
{
    return "\\red" + std::to_string(rgb >> 16 & 0xFF) + "\\green" + std::to_string(rgb >> 8 & 0xFF) + "\\blue" +
           std::to_string(rgb & 0xFF) + ";";
}

const char *tab_kind(int32_t type)
{
    switch (type) {
    case SO_TAB_RIGHT: return "\\tqr";
    case SO_TAB_CENTER: return "\\tqc";
    case SO_TAB_DECIMAL: return "\\tqdec";
    default: return "";
    }
}

// A character as RTF text: ASCII as it is (the three specials escaped),
// others as one \u escape per UTF-16 unit, each followed by "?" for readers
// that know no Unicode.  The "?" is written \'3f: some readers take a
// literal "?" and the letters after it for part of the control word.
void put_rtf_char(Writer &out, uint32_t cp)
{
    constexpr uint32_t REPLACEMENT = 0xFFFD;
    if (cp >= 0x20 && cp < 0x7F) {
        if (cp == '\\' || cp == '{' || cp == '}')
            out.put('\\');
        out.put(static_cast<char>(cp));
        return;
    }
    if (cp == '\t') {
        out.put("\\tab ");
        return;
    }
    if (cp < 0x20 || cp == 0x7F)
        cp = REPLACEMENT;
    char buf[32];
    auto unit = [&](uint32_t u) {
        int n = std::snprintf(buf, sizeof buf, "\\u%d\\'3f", static_cast<int>(static_cast<int16_t>(u)));
        out.put(buf, static_cast<size_t>(n));
    };
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

class RtfGenerator : public DocumentListener {
public:
    RtfGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : out_(out), raw_(charset.raw()), options_(options), page_(options.page)
    {
    }
    ~RtfGenerator() override { finish(); }

    void begin_document(const DocumentInfo &info) override { start(info.name); }
    void end_output() override { finish(); }

    void begin_paragraph(const ParagraphLayout &layout) override
    {
        start("");
        ParagraphEdges e = page_.edges(layout, true);
        write_page();
        std::string s = "\\pard\\plain";
        if (region_has_style(regions_.kind()))
            s += "\\s" + std::to_string(regions_.kind()) + "\\cbpat" + std::to_string(REGION_COLOUR_INDEX);
        s += std::string(layout.align == SO_ALIGN_JUSTIFY ? "\\qj" : "\\ql") + "\\li" + std::to_string(e.left) +
             "\\ri" + std::to_string(e.right) + "\\fi" + std::to_string(e.firstLine);
        for (const TabStopInfo &t : e.tabs)
            s += std::string(tab_kind(t.type)) + "\\tx" + std::to_string(t.position);
        s += "\\f0\\fs" + std::to_string(layout.charHeight > 0 ? layout.charHeight : TEXT_FONT_HALF_POINTS) + " ";
        out_.put(s);
        groupAttrs_ = 0;
    }

    void end_paragraph(ParagraphEnd) override
    {
        group(0);
        out_.put("\\par\n");
    }

    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        group(attrs);
        if (raw_) {
            for (char c : utf8) {
                uint8_t b = static_cast<uint8_t>(c);
                if (b < 0x80) {
                    put_rtf_char(out_, b);
                } else {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\'%02x", b);
                    out_.put(buf, 4);
                }
            }
            return;
        }
        for_each_code_point(utf8, false, [&](uint32_t cp) { put_rtf_char(out_, cp); });
    }

    void tab(const TabEvent &, Attrs attrs) override
    {
        group(attrs);
        out_.put("\\tab ");
    }

    void mark(Attrs attrs) override
    {
        group(attrs);
        out_.put("{\\cs" + std::to_string(MARK_STYLE) + "\\cf" + std::to_string(MARK_COLOUR_INDEX) + " ");
        put_rtf_char(out_, MARK_CHAR);
        out_.put("}");
    }

    void begin_region(int32_t kind) override
    {
        start("");
        if (const OpenRegion *r = regions_.open(kind))
            bookmark("bkmkstart", *r);
    }

    void end_region() override
    {
        if (const OpenRegion *r = regions_.close())
            bookmark("bkmkend", *r);
    }

private:
    void bookmark(const char *destination, const OpenRegion &r)
    {
        out_.put("{\\*\\");
        out_.put(destination);
        out_.put(" Region_");
        put_decimal(out_, r.number);
        out_.put("_code");
        put_decimal(out_, r.kind);
        out_.put("}\n");
    }

    // The page, once, before the first paragraph (or at the end of a
    // document with none).
    void write_page()
    {
        if (pageWritten_)
            return;
        pageWritten_ = true;
        out_.put("\\paperw" + std::to_string(page_.width()) + "\\paperh" + std::to_string(page_.height()) +
                 "\\margl" + std::to_string(page_.margin_left()) + "\\margr" + std::to_string(page_.margin_right()) +
                 "\\margt" + std::to_string(page_.margin_top()) + "\\margb" + std::to_string(page_.margin_bottom()) +
                 "\\deftab" + std::to_string(DEFAULT_TAB_INTERVAL) + "\n");
    }

    void group(Attrs attrs)
    {
        attrs &= KNOWN_ATTRS;
        if (attrs == groupAttrs_)
            return;
        if (groupAttrs_)
            out_.put('}');
        groupAttrs_ = attrs;
        if (!attrs)
            return;
        std::string s = "{";
        if (attrs & ATTR_BOLD)
            s += "\\b";
        if (attrs & ATTR_UNDERLINE)
            s += "\\ul";
        if (attrs & ATTR_ITALIC)
            s += "\\i";
        if (attrs & ATTR_STRIKE)
            s += "\\strike";
        if (attrs & ATTR_SHADED)
            s += "\\highlight" + std::to_string(SHADE_COLOUR_INDEX);
        s += ' ';
        out_.put(s);
    }

    void start(const std::string &title)
    {
        if (started_)
            return;
        started_ = true;
        std::string s = std::string("{\\rtf1\\ansi") + (raw_ ? "\\ansicpg1252" : "") + "\\deff0\\uc1\n";
        s += std::string("{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 ") + TEXT_FONT + ";}}\n";
        s += "{\\colortbl;" + rtf_colour(MARK_COLOUR) + rtf_colour(SHADE_COLOUR) + rtf_colour(REGION_COLOUR) + "}\n";
        s += "{\\stylesheet{\\s0\\f0\\fs" + std::to_string(TEXT_FONT_HALF_POINTS) + " Normal;}{\\*\\cs" +
             std::to_string(MARK_STYLE) + "\\additive\\cf" + std::to_string(MARK_COLOUR_INDEX) + " Mark;}";
        for (int32_t kind : {SO_REGION_CODE1, SO_REGION_CODE2, SO_REGION_CODE3})
            s += "{\\s" + std::to_string(kind) + "\\cbpat" + std::to_string(REGION_COLOUR_INDEX) + "\\sbasedon0 Region " +
                 std::to_string(kind) + ";}";
        s += "}\n";
        out_.put(s);
        if (!title.empty()) {
            out_.put("{\\info{\\title ");
            for_each_code_point(title, false, [&](uint32_t cp) { put_rtf_char(out_, cp); });
            out_.put("}{\\*\\generator enwconv " ENWFILTER_VERSION_STRING ";}}\n");
        }
    }

    void finish()
    {
        if (!started_ || finished_)
            return;
        finished_ = true;
        group(0);
        while (!regions_.empty())
            end_region();
        write_page();
        out_.put("}\n");
    }

    Writer &out_;
    bool raw_;
    const FormatOptions options_;
    bool started_ = false, finished_ = false;
    Attrs groupAttrs_ = 0;
    PageGeometry page_;
    bool pageWritten_ = false;
    RegionStack regions_;
};

} // namespace

std::unique_ptr<DocumentListener> make_rtf(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new RtfGenerator(out, charset, options));
}

} // namespace enwhost

#include "odf_text.h"

#include <cstdio>

#include "charset.h"

#include "markup.h"

namespace enwconv {

const char ODF_NAMESPACES[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char ODF_VERSION[] = "1.2";
const char ODF_TEXT_MEDIA_TYPE[] = "application/vnd.oasis.opendocument.text";

namespace {

// The five attributes as a number from 0 to 31, in ATTR_IDS order.
unsigned combo(Attrs attrs)
{
    unsigned c = 0;
    for (size_t i = 0; i < sizeof ATTR_IDS / sizeof ATTR_IDS[0]; ++i)
        if (attrs & attr_bit(ATTR_IDS[i]))
            c |= 1u << i;
    return c;
}

const char *const ATTR_STYLE_WORDS[] = {"Bold", "Underline", "Italic", "Shaded", "Strike"};
// The text properties of each attribute, in ATTR_IDS order.
const char *const ATTR_PROPERTIES[] = {
    " fo:font-weight=\"bold\"",
    " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
    " style:text-underline-color=\"font-color\"",
    " fo:font-style=\"italic\"",
    " fo:background-color=\"#DDDDDD\"",
    " style:text-line-through-style=\"solid\"",
};

// "Bold_Italic" for bold and italic text.
std::string combo_style(unsigned c)
{
    std::string s;
    for (size_t i = 0; i < 5; ++i) {
        if (!(c & (1u << i)))
            continue;
        if (!s.empty())
            s += '_';
        s += ATTR_STYLE_WORDS[i];
    }
    return s;
}

const char *tab_type(int32_t type)
{
    switch (type) {
    case SO_TAB_RIGHT: return "right";
    case SO_TAB_CENTER: return "center";
    case SO_TAB_DECIMAL: return "char";
    default: return "left";
    }
}

std::string layout_style_name(size_t i) { return "Layout_" + std::to_string(i + 1); }

// The paragraph properties of a layout, as written in its style; also the
// layout's key in the table.
std::string paragraph_properties(const ParagraphLayout &l)
{
    ParagraphEdges e = paragraph_edges(l);
    std::string s = "<style:paragraph-properties fo:margin-left=\"" + points(e.left) + "pt\" fo:margin-right=\"" +
                    points(e.right) + "pt\" fo:text-indent=\"" + points(e.firstLine) + "pt\" fo:text-align=\"" +
                    (l.align == SO_ALIGN_JUSTIFY ? "justify" : "start") + "\"";
    if (l.tabs.empty()) {
        s += "/>";
    } else {
        s += "><style:tab-stops>";
        for (const TabStopInfo &t : l.tabs) {
            // Tab positions count from the paragraph's left margin.
            s += "<style:tab-stop style:position=\"" + points(t.position - e.left) + "pt\" style:type=\"" +
                 tab_type(t.type) + "\"";
            if (t.type == SO_TAB_DECIMAL) {
                std::string c;
                append_utf8(c, static_cast<uint32_t>(t.decimalChar ? t.decimalChar : SO_TAB_DECIMAL_CHAR));
                s += " style:char=\"" + xml_escaped(c) + "\"";
            }
            s += "/>";
        }
        s += "</style:tab-stops></style:paragraph-properties>";
    }
    if (l.charHeight > 0 && l.charHeight != TEXT_FONT_HALF_POINTS)
        s += "<style:text-properties fo:font-size=\"" + points(l.charHeight * TWIPS_PER_POINT / 2) + "pt\"/>";
    return s;
}

std::string edges_key(const ParagraphLayout &l)
{
    ParagraphEdges e = paragraph_edges(l);
    return std::to_string(e.left) + ' ' + std::to_string(e.right) + ' ' + std::to_string(e.firstLine) + ' ' +
           std::to_string(l.align);
}

} // namespace

size_t OdfText::layout_style(const ParagraphLayout &layout)
{
    // Most paragraphs have the layout of the one before.
    if (haveLast_ && layout == lastLayout_)
        return lastStyle_;
    std::string key = paragraph_properties(layout);
    size_t style;
    auto found = layoutIndex_.find(key);
    if (found != layoutIndex_.end()) {
        style = found->second;
    } else if (layouts_.size() < MAX_LAYOUT_STYLES) {
        style = layouts_.size();
        layouts_.push_back(layout);
        layoutIndex_.emplace(key, style);
        edgesIndex_.emplace(edges_key(layout), style);
    } else {
        auto near = edgesIndex_.find(edges_key(layout));
        style = near != edgesIndex_.end() ? near->second : BASE_STYLE;
    }
    lastLayout_ = layout;
    haveLast_ = true;
    lastStyle_ = style;
    return style;
}

void OdfText::begin_paragraph(Writer &out, const ParagraphLayout &layout)
{
    size_t style = layout_style(layout);
    out.put("<text:p text:style-name=\"");
    out.put(style == BASE_STYLE ? std::string("Text") : layout_style_name(style));
    out.put("\">");
    inParagraph_ = true;
    spaceBefore_ = true;
    openSpan_ = 0;
}

void OdfText::end_paragraph(Writer &out)
{
    if (!inParagraph_)
        return;
    span(out, 0);
    out.put("</text:p>\n");
    inParagraph_ = false;
}

void OdfText::span(Writer &out, Attrs attrs)
{
    attrs &= KNOWN_ATTRS;
    if (attrs == openSpan_)
        return;
    if (openSpan_)
        out.put("</text:span>");
    openSpan_ = attrs;
    if (!attrs)
        return;
    unsigned c = combo(attrs);
    attrCombos_ |= 1u << c;
    out.put("<text:span text:style-name=\"");
    out.put(combo_style(c));
    out.put("\">");
}

// A reader collapses a run of spaces to one, and drops spaces at the start
// of a paragraph: the first space after other text is written as it is,
// the spaces after it, or all at the start, as text:s with their count
// (as word processors write them).
void OdfText::spaces(Writer &out, size_t n)
{
    if (!spaceBefore_) {
        out.put(' ');
        n--;
    }
    if (n == 1) {
        out.put("<text:s/>");
    } else if (n > 1) {
        out.put("<text:s text:c=\"");
        out.put(std::to_string(n));
        out.put("\"/>");
    }
    spaceBefore_ = true;
}

void OdfText::text(Writer &out, std::string_view utf8, Attrs attrs)
{
    span(out, attrs);
    size_t i = 0, n = utf8.size();
    while (i < n) {
        size_t j = i;
        if (utf8[i] == ' ') {
            while (j < n && utf8[j] == ' ')
                j++;
            spaces(out, j - i);
        } else if (utf8[i] == '\t') {
            out.put("<text:tab/>");
            j = i + 1;
            spaceBefore_ = false;
        } else {
            while (j < n && utf8[j] != ' ' && utf8[j] != '\t')
                j++;
            put_xml_text(out, utf8.substr(i, j - i), latin1_);
            spaceBefore_ = false;
        }
        i = j;
    }
}

void OdfText::tab(Writer &out, Attrs attrs)
{
    span(out, attrs);
    out.put("<text:tab/>");
    spaceBefore_ = true;
}

void OdfText::mark(Writer &out, Attrs attrs)
{
    span(out, attrs);
    markUsed_ = true;
    out.put("<text:span text:style-name=\"Mark\">");
    out.put(MARK_UTF8);
    out.put("</text:span>");
    spaceBefore_ = false;
}

void OdfText::begin_region(Writer &out, int32_t kind)
{
    end_paragraph(out);
    regionCount_++;
    if (kind >= 0 && kind < 32)
        regionKinds_ |= 1u << kind;
    char buf[96];
    std::snprintf(buf, sizeof buf, "<text:section text:style-name=\"Region_%d\" text:name=\"Region %u\">\n",
                  static_cast<int>(kind), regionCount_);
    out.put(buf);
    openRegions_++;
}

void OdfText::end_region(Writer &out)
{
    end_paragraph(out);
    if (openRegions_ == 0)
        return;
    out.put("</text:section>\n");
    openRegions_--;
}

void OdfText::close_all(Writer &out)
{
    end_paragraph(out);
    while (openRegions_ > 0)
        end_region(out);
}

void OdfText::write_styles(Writer &out) const
{
    const uint32_t combos = attrCombos_;
    const bool mark = markUsed_;
    const uint32_t kinds = regionKinds_;
    std::string s;
    s += "<office:font-face-decls><style:font-face style:name=\"";
    s += TEXT_FONT;
    s += "\" svg:font-family=\"&apos;";
    s += TEXT_FONT;
    s += "&apos;\" style:font-family-generic=\"modern\" style:font-pitch=\"fixed\"/></office:font-face-decls>\n";
    s += "<office:styles>\n";
    // Tabs with no stop ahead go to the next half inch.
    s += "<style:default-style style:family=\"paragraph\"><style:paragraph-properties style:tab-stop-distance=\"" +
         points(DEFAULT_TAB_INTERVAL) + "pt\"/></style:default-style>\n";
    s += "<style:style style:name=\"Text\" style:family=\"paragraph\"><style:paragraph-properties "
         "fo:margin-top=\"0pt\" fo:margin-bottom=\"0pt\"/><style:text-properties style:font-name=\"";
    s += TEXT_FONT;
    s += "\" fo:font-size=\"" + points(TEXT_FONT_HALF_POINTS * TWIPS_PER_POINT / 2) + "pt\"/></style:style>\n";
    out.put(s);
    for (size_t i = 0; i < layouts_.size(); ++i) {
        s = "<style:style style:name=\"" + layout_style_name(i) + "\" style:display-name=\"Layout " +
            std::to_string(i + 1) + "\" style:family=\"paragraph\" style:parent-style-name=\"Text\">" +
            paragraph_properties(layouts_[i]) + "</style:style>\n";
        out.put(s);
    }
    for (unsigned c = 1; c < 32; ++c) {
        if (!(combos & (1u << c)))
            continue;
        s = "<style:style style:name=\"" + combo_style(c) + "\" style:family=\"text\"><style:text-properties";
        for (size_t i = 0; i < 5; ++i)
            if (c & (1u << i))
                s += ATTR_PROPERTIES[i];
        s += "/></style:style>\n";
        out.put(s);
    }
    if (mark)
        out.put("<style:style style:name=\"Mark\" style:family=\"text\"><style:text-properties fo:color=\"#" +
                hex_colour(MARK_COLOUR) + "\"/></style:style>\n");
    for (int32_t k = 0; k < 32; ++k)
        if (kinds & (1u << k))
            out.put("<style:style style:name=\"Region_" + std::to_string(k) +
                    "\" style:family=\"section\"><style:section-properties fo:background-color=\"#F4F4F4\"/>"
                    "</style:style>\n");
    out.put("</office:styles>\n");
    s = "<office:automatic-styles><style:page-layout style:name=\"Page\"><style:page-layout-properties "
        "fo:page-width=\"" + points(PAGE_WIDTH) + "pt\" fo:page-height=\"" + points(PAGE_HEIGHT) +
        "pt\" fo:margin-left=\"" + points(PAGE_MARGIN) + "pt\" fo:margin-right=\"" + points(PAGE_MARGIN) +
        "pt\" fo:margin-top=\"" + points(PAGE_MARGIN) + "pt\" fo:margin-bottom=\"" + points(PAGE_MARGIN) +
        "pt\"/></style:page-layout></office:automatic-styles>\n"
        "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"Page\"/>"
        "</office:master-styles>\n";
    out.put(s);
}

void OdfText::write_meta(Writer &out, const std::string &title)
{
    out.put("<meta:generator>enwconv " ENWFILTER_VERSION_STRING "</meta:generator>");
    if (!title.empty()) {
        out.put("<dc:title>");
        put_xml_text(out, title, false);
        out.put("</dc:title>");
    }
}

} // namespace enwconv

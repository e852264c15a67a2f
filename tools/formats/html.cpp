// One self-contained HTML5 page.  Each document is an <article>; each
// paragraph a <p> whose inline style carries its margins, indents and
// alignment; each region a <div class="region region-K"> around its
// paragraphs, K the kind SoRegion gave, as wide as the text it holds (at
// most MAX_REGION_DEPTH nested: deeper regions stay in the last div).
// Character attributes are spans with the classes a2, a3, a4, a10 and a11,
// after the SoCharAttr id; the stylesheet shows a2 bold, a3 underlined, a4
// italic, a11 struck through and a10 shaded.  With several documents, each
// article opens with an <h2 class="enw-name"> naming its file, and the
// title counts them.
//
// The text is set in a monospaced face at 12 points, where one character is
// one ruler column.  Every horizontal length is in ch, the advance of the
// face the browser picked, so the columns are exact whatever that face
// is: a line as wide as its ruler fits, and each tab is a span as wide as
// the columns up to where the layer says it takes the text.  A paragraph
// of another character height holds its text in a span of that size, so
// that its columns stay those of the page.
#include <algorithm>
#include <cstring>
#include <string>

#include "formats.h"
#include "markup.h"

namespace enwhost {

namespace {

const char STYLESHEET[] =
    "body{margin:36pt;background:#fff;color:#000}\n"
    "article{font:12pt/1.25 \"DejaVu Sans Mono\",\"Liberation Mono\",\"Courier New\",monospace}\n"
    "article p{margin-top:0;margin-bottom:0;min-height:1.25em;white-space:pre-wrap;overflow-wrap:break-word}\n"
    ".tab{display:inline-block;overflow:hidden;vertical-align:bottom;white-space:pre}\n"
    ".mark::before{content:\"\\25C6\";color:#888}\n"
    ".region{margin:0.5em 0;background:#f4f4f4;width:fit-content}\n"
    ".a2{font-weight:bold}\n"
    ".a3{text-decoration:underline}\n"
    ".a4{font-style:italic}\n"
    ".a3.a11{text-decoration:underline line-through}\n"
    ".a11{text-decoration:line-through}\n"
    ".a10{background:#ddd}\n";

constexpr long HALF_POINT_TWIPS = 10;

void put_literal(Writer &out, const char *s) { out.put(s, std::char_traits<char>::length(s)); }

void put_pt(Writer &out, long twips)
{
    put_points(out, twips);
    out.put("pt", 2);
}

// Twips as character widths (one column is 144 twips), two decimals.
void put_ch(Writer &out, long twips)
{
    const long hundredths = (twips * 100 + VW_TWIPS_PER_COLUMN / 2) / VW_TWIPS_PER_COLUMN;
    put_decimal(out, hundredths / 100);
    const long frac = hundredths % 100;
    if (frac != 0) {
        const char digits[3] = {'.', static_cast<char>('0' + frac / 10), static_cast<char>('0' + frac % 10)};
        out.put(digits, 3);
    }
    out.put("ch", 2);
}

// The entity of a character the page's text cannot hold as it is, or null.
const char *entity_of(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return nullptr;
    }
}
constexpr size_t ENTITY_MOST = 6; // "&quot;"

// The text with &, <, > and " escaped, written at `out`, which has room
// for ENTITY_MOST bytes for each byte of it; returns the end.  Words of
// eight bytes that hold none of the four are copied whole.
char *put_escaped(char *out, std::string_view s)
{
    using namespace word_scan;
    const char *const p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (;;) {
        for (; i + WORD <= n; i += WORD, out += WORD) {
            const uint64_t w = load(p + i);
            if (has_byte(w, '&') | has_byte(w, '<') | has_byte(w, '>') | has_byte(w, '"'))
                break;
            std::memcpy(out, p + i, WORD);
        }
        for (; i < n && !entity_of(p[i]); ++i)
            *out++ = p[i];
        if (i == n)
            return out;
        const char *entity = entity_of(p[i++]);
        const size_t length = std::char_traits<char>::length(entity);
        std::memcpy(out, entity, length);
        out += length;
    }
}

// A file's name, with every character beyond ASCII as a character
// reference: the same characters whatever the page's code page, and a
// byte that is not UTF-8 as U+FFFD.
void put_name(Writer &out, std::string_view name)
{
    for_each_code_point(name, false, [&](uint32_t cp) {
        switch (cp) {
        case '&': put_literal(out, "&amp;"); return;
        case '<': put_literal(out, "&lt;"); return;
        case '>': put_literal(out, "&gt;"); return;
        case '"': put_literal(out, "&quot;"); return;
        default: break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out.put(static_cast<char>(cp));
            return;
        }
        // Controls, which HTML text cannot hold, as U+FFFD as well.
        put_literal(out, "&#");
        put_decimal(out, cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) ? 0xFFFD : cp);
        out.put(';');
    });
}

class HtmlGenerator : public DocumentListener {
public:
    HtmlGenerator(Writer &out, const Charset &cs) : out_(out), raw_(cs.raw()) {}

    // One document: the page is titled with its name.  Several (or a number
    // not known beforehand): the title gives the count, and each article
    // opens with a heading that names its file.
    void begin_output(const OutputInfo &info) override
    {
        if (info.documents != 1)
            write_head(count_title(info.documents));
    }
    void begin_document(const DocumentInfo &info) override
    {
        const bool several = info.count != 1;
        if (!several && info.index == 0)
            write_head(info.name);
        put_literal(out_, "<article class=\"enw-document\">\n");
        if (several) {
            put_literal(out_, "<h2 class=\"enw-name\">");
            put_name(out_, info.name);
            put_literal(out_, "</h2>\n");
        }
    }
    void end_document() override { put_literal(out_, "</article>\n"); }
    void end_output() override
    {
        if (!headWritten_)
            write_head("enwconv");
        put_literal(out_, "</body>\n</html>\n");
    }

    void begin_paragraph(const ParagraphLayout &l) override
    {
        const long left = l.indentLeft, first = l.indentFirst;
        // The right margin's column is the last one a line may fill.
        const long right = static_cast<long>(l.marginRight) - l.indentRight + VW_TWIPS_PER_COLUMN;
        const long width = std::max(right - left, static_cast<long>(VW_TWIPS_PER_COLUMN));
        put_literal(out_, "<p style=\"margin-left:");
        put_ch(out_, left);
        // Half a column more than the line: a full line fits whatever the
        // browser rounds, and no more characters do.
        put_literal(out_, ";width:");
        put_ch(out_, width + VW_TWIPS_PER_COLUMN / 2);
        if (first != left) {
            put_literal(out_, ";text-indent:");
            put_ch(out_, first - left);
        }
        if (l.align == SO_ALIGN_JUSTIFY)
            put_literal(out_, ";text-align:justify");
        put_literal(out_, "\">");
        sized_ = l.charHeight > 0 && l.charHeight != DEFAULT_CHAR_HEIGHT;
        if (sized_) {
            put_literal(out_, "<span style=\"font-size:");
            put_pt(out_, static_cast<long>(l.charHeight) * HALF_POINT_TWIPS);
            put_literal(out_, "\">");
        }
    }
    void end_paragraph(ParagraphEnd) override
    {
        if (sized_)
            put_literal(out_, "</span>");
        put_literal(out_, "</p>\n");
    }

    // The most frequent event, written in place in the output's buffer; a
    // long run in pieces.
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        const size_t most = SPAN_MOST + ENTITY_MOST * utf8.size();
        if (most > Writer::CAPACITY) {
            open_span(attrs);
            for (size_t at = 0; at < utf8.size(); at += LONG_RUN_PIECE) {
                const std::string_view piece = utf8.substr(at, LONG_RUN_PIECE);
                InPlace w(out_, ENTITY_MOST * piece.size());
                w.at() = put_escaped(w.at(), piece);
            }
            close_span(attrs);
            return;
        }
        InPlace w(out_, most);
        const Span &span = span_of(attrs);
        span.put(w);
        w.at() = put_escaped(w.at(), utf8);
        if (span.length != 0)
            w.literal("</span>");
    }
    void tab(const TabEvent &tab, Attrs) override
    {
        put_literal(out_, "<span class=\"tab\" style=\"width:");
        put_ch(out_, static_cast<long>(tab.to) - tab.from);
        put_literal(out_, "\">\t</span>");
    }
    void mark(Attrs attrs) override
    {
        open_span(attrs);
        put_literal(out_, "<span class=\"mark\"></span>");
        close_span(attrs);
    }

    void begin_region(int32_t kind) override
    {
        if (!regions_.open(kind))
            return;
        put_literal(out_, "<div class=\"region region-");
        put_decimal(out_, kind);
        put_literal(out_, "\">\n");
    }
    void end_region() override
    {
        if (regions_.close())
            put_literal(out_, "</div>\n");
    }

private:
    void write_head(const std::string &title)
    {
        headWritten_ = true;
        put_literal(out_, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"");
        put_literal(out_, raw_ ? "windows-1252" : "utf-8");
        put_literal(out_, "\">\n<meta name=\"generator\" content=\"enwconv " ENWFILTER_VERSION_STRING "\">\n<title>");
        put_name(out_, title);
        put_literal(out_, "</title>\n<style>\n");
        put_literal(out_, STYLESHEET);
        put_literal(out_, "</style>\n</head>\n<body>\n");
    }

    static std::string count_title(size_t count)
    {
        return count == 0 ? std::string("documents") : std::to_string(count) + " documents";
    }

    // The span of the attributes a format shows, if any is on: its opening
    // tag for each combination of the five, made once (empty with none).
    struct Span {
        char open[64] = {};
        size_t length = 0;
        bool made = false;
        // Copied whole: a copy of fixed size, of which `length` bytes count.
        void put(InPlace &w) const
        {
            std::memcpy(w.at(), open, sizeof open);
            w.at() += length;
        }
    };
    static constexpr size_t SPAN_MOST = sizeof Span::open + sizeof "</span>";
    static constexpr size_t LONG_RUN_PIECE = Writer::CAPACITY / ENTITY_MOST;
    const Span &span_of(Attrs attrs)
    {
        const size_t index = known_attrs_index(attrs);
        Span &span = spans_[index];
        if (span.made)
            return span;
        span.made = true;
        if (index == 0)
            return span;
        std::string open = "<span class=\"";
        for (int32_t id : ATTR_IDS) {
            if (!(attrs & attr_bit(id)))
                continue;
            if (open.back() != '"')
                open += ' ';
            open += 'a' + std::to_string(id);
        }
        open += "\">";
        static_assert(sizeof "<span class=\"a2 a3 a4 a10 a11\">" <= sizeof Span::open, "the five fit");
        span.length = open.size();
        std::memcpy(span.open, open.data(), open.size());
        return span;
    }
    void open_span(Attrs attrs)
    {
        const Span &span = span_of(attrs);
        out_.put(span.open, span.length);
    }
    void close_span(Attrs attrs)
    {
        if ((attrs & KNOWN_ATTRS) != 0)
            put_literal(out_, "</span>");
    }

    Writer &out_;
    const bool raw_;
    bool headWritten_ = false;
    bool sized_ = false; // the paragraph's text is in a span of its height
    RegionStack regions_;
    Span spans_[KNOWN_ATTRS_COMBINATIONS]; // by known_attrs_index
};

} // namespace

std::unique_ptr<DocumentListener> make_html(Writer &out, const Charset &charset, const FormatOptions &)
{
    return std::unique_ptr<DocumentListener>(new HtmlGenerator(out, charset));
}

} // namespace enwhost

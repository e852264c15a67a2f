#include "odf_text.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset.h"

#include "markup.h"
#include "utf8.h"
#include "xml_plain.h"

namespace enwhost {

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

unsigned combo(Attrs attrs) { return attr_combination(attrs); }

template <size_t N> constexpr size_t length_of(const char (&)[N]) { return N - 1; }
const char ONE_SPACE[] = "<text:s/>"; // a space after a space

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

// The paragraph properties of a paragraph with the edges `e`, as written in
// its style.
std::string paragraph_properties(const ParagraphLayout &l, const ParagraphEdges &e)
{
    std::string s = "<style:paragraph-properties fo:margin-left=\"" + points(e.left) + "pt\" fo:margin-right=\"" +
                    points(e.right) + "pt\" fo:text-indent=\"" + points(e.firstLine) + "pt\" fo:text-align=\"" +
                    (l.align == SO_ALIGN_JUSTIFY ? "justify" : "start") + "\"";
    if (e.tabs.empty()) {
        s += "/>";
    } else {
        s += "><style:tab-stops>";
        for (const TabStopInfo &t : e.tabs) {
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

std::string edges_key(int32_t region, const ParagraphLayout &l, const ParagraphEdges &e)
{
    return std::to_string(region) + ' ' + std::to_string(e.left) + ' ' + std::to_string(e.right) + ' ' +
           std::to_string(e.firstLine) + ' ' + std::to_string(l.align);
}

// The paragraph style of a region's kind.
std::string region_style_name(int32_t kind) { return "Region_" + std::to_string(kind); }

} // namespace

size_t OdfText::layout_style(const ParagraphLayout &layout, int32_t regionKind)
{
    const int32_t region = region_has_style(regionKind) ? regionKind : 0;
    // Most paragraphs have a layout of the few before.  The page gives
    // the same edges for a layout while its margins stay as they were.
    for (size_t k = 1; k <= recentCount_; ++k) {
        const RecentLayout &r = recent_[(recentNext_ + RECENT_LAYOUTS - k) % RECENT_LAYOUTS]; // the latest first
        if (r.region == region && r.pageLeft == page_.margin_left() && r.pageRight == page_.margin_right() &&
            r.layout == layout)
            return r.style;
    }
    const ParagraphEdges e = page_.edges(layout);
    std::string properties = paragraph_properties(layout, e);
    const std::string key = std::to_string(region) + ' ' + properties;
    size_t style;
    auto found = layoutIndex_.find(key);
    if (found != layoutIndex_.end()) {
        style = found->second;
    } else if (layouts_.size() < MAX_LAYOUT_STYLES) {
        style = layouts_.size();
        layouts_.push_back(LayoutStyle{region, std::move(properties)});
        layoutIndex_.emplace(key, style);
        edgesIndex_.emplace(edges_key(region, layout, e), style);
    } else {
        auto near = edgesIndex_.find(edges_key(region, layout, e));
        style = near != edgesIndex_.end() ? near->second : BASE_STYLE;
    }
    RecentLayout &r = recent_[recentNext_];
    r.layout = layout;
    r.region = region;
    r.pageLeft = page_.margin_left();
    r.pageRight = page_.margin_right();
    r.style = style;
    recentNext_ = (recentNext_ + 1) % RECENT_LAYOUTS;
    if (recentCount_ < RECENT_LAYOUTS)
        ++recentCount_;
    return style;
}

void OdfText::bookmark(Writer &out, const char *element, const OpenRegion &r)
{
    out.put("<text:");
    out.put(element);
    out.put(" text:name=\"Region ");
    put_decimal(out, r.number);
    out.put(" (code ");
    put_decimal(out, r.kind);
    out.put(")\"/>");
}

void OdfText::close_paragraph(Writer &out)
{
    if (!closeHeld_)
        return;
    out.put("</text:p>\n");
    closeHeld_ = false;
}

void OdfText::begin_paragraph(Writer &out, const ParagraphLayout &layout)
{
    begin_styled_paragraph(out, layout_style(layout, regions_.kind()));
}

void OdfText::begin_styled_paragraph(Writer &out, size_t style)
{
    close_paragraph(out);
    out.put("<text:p text:style-name=\"");
    out.put(style == BASE_STYLE ? std::string("Text") : layout_style_name(style));
    out.put("\">");
    for (int i = 0; i < pendingEndCount_; ++i)
        bookmark(out, "bookmark-end", pendingEnds_[i]);
    for (int i = 0; i < pendingStartCount_; ++i)
        bookmark(out, "bookmark-start", pendingStarts_[i]);
    pendingEndCount_ = pendingStartCount_ = 0;
    inParagraph_ = true;
    spaceBefore_ = true;
    openSpan_ = 0;
}

// The paragraph's </text:p> waits for what comes next, so that a region
// ending here can end its bookmark inside it.
void OdfText::end_paragraph(Writer &out)
{
    if (!inParagraph_)
        return;
    span(out, 0);
    inParagraph_ = false;
    closeHeld_ = true;
}

// The markup from the span open to the one of `attrs`, copied whole
// SPAN_COPY bytes at a time (once but for the longest names, of three
// attributes or more), so up to SPAN_COPY - 1 bytes past its end are
// written and read.
inline char *OdfText::put_switch(char *at, const SpanSwitch &sw) const
{
    const char *const from = sw.bytes + (openSpan_ ? 0 : SPAN_CLOSE_LENGTH);
    const size_t n = static_cast<size_t>(sw.bytes + sw.length - from);
    std::memcpy(at, from, SPAN_COPY);
    for (size_t k = SPAN_COPY; k < n; k += SPAN_COPY)
        std::memcpy(at + k, from + k, SPAN_COPY);
    return at + n;
}

inline char *OdfText::put_span(char *at, Attrs attrs)
{
    attrs &= KNOWN_ATTRS;
    if (attrs == openSpan_)
        return at;
    const unsigned c = combo(attrs);
    SpanSwitch &sw = spanSwitches_[c];
    if (sw.length == 0)
        make_span_switch(sw, c);
    at = put_switch(at, sw);
    openSpan_ = attrs;
    return at;
}

void OdfText::make_span_switch(SpanSwitch &sw, unsigned c)
{
    // A combination is used from the first time its switch is made.
    std::string s = SPAN_CLOSE;
    if (c) {
        s += "<text:span text:style-name=\"" + combo_style(c) + "\">";
        attrCombos_ |= 1u << c;
    }
    std::memcpy(sw.bytes, s.data(), s.size());
    sw.length = s.size();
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
        out.put(ONE_SPACE);
    } else if (n > 1) {
        out.put("<text:s text:c=\"");
        out.put(std::to_string(n));
        out.put("\"/>");
    }
    spaceBefore_ = true;
}

namespace {

// What a byte of text is to the body: one that goes out as it is
// (printable ASCII but the markup characters), the space, or one to look
// at (a markup character, a control, the tab, a byte of a UTF-8 sequence).
enum ByteKind : unsigned char { PLAIN, SPACE, OTHER };

struct ByteKinds {
    ByteKind of[256];
    constexpr ByteKinds() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c == ' ' ? SPACE : c > ' ' && c < 0x80 && c != '&' && c != '<' && c != '>' ? PLAIN : OTHER;
    }
};
constexpr ByteKinds BYTE_KINDS;

ByteKind kind_of(char c) { return BYTE_KINDS.of[static_cast<unsigned char>(c)]; }
bool plain_byte(char c) { return kind_of(c) == PLAIN; }

#if defined(__SSE2__)

// Sixteen bytes tested at once: a lane of all ones where its byte goes out
// as it is, but for the first lane's place after what comes before: no
// control, no byte from 0x80 up, no markup character, no space after a
// space.
[[gnu::always_inline]] inline __m128i plain_lanes(__m128i v)
{
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i spaceAfterSpace = _mm_and_si128(space, _mm_slli_si128(space, 1));
    return _mm_andnot_si128(spaceAfterSpace, xml_plain::lanes(v));
}
constexpr size_t LANES = sizeof(__m128i);
constexpr int ALL_LANES = 0xFFFF, WORD_LANES = 0xFF;
[[gnu::always_inline]] inline bool plain_lanes_all(__m128i v) { return _mm_movemask_epi8(plain_lanes(v)) == ALL_LANES; }
// The same for the eight bytes of `w`, in the low lanes.
[[gnu::always_inline]] inline bool plain_word(uint64_t w)
{
    return (_mm_movemask_epi8(plain_lanes(_mm_cvtsi64_si128(static_cast<long long>(w)))) & WORD_LANES) == WORD_LANES;
}

#else

// Eight bytes at a time: whether all eight go out as they are, but for
// their first byte's place after what comes before (a space there may be
// the second of two): no control, no byte from 0x80 up, no markup
// character, no two spaces side by side.
[[gnu::always_inline]] inline bool plain_word(uint64_t w)
{
    using namespace word_scan;
    constexpr uint64_t LAST_BYTE = uint64_t{0xFF} << 56;
    // Two spaces side by side: a byte that is a space with the byte after
    // it (the last byte has none after it).
    const uint64_t notSpace = w ^ (ONES * ' ');
    const uint64_t twoSpaces = has_byte(notSpace | (notSpace >> 8) | LAST_BYTE, 0);
    return (xml_plain::word_escapes(w) | twoSpaces) == 0;
}

#endif
[[gnu::always_inline]] inline bool plain_word(const char *p) { return plain_word(word_scan::load(p)); }

// The first bytes of the `n` at `p` that go out as they are, a word at a
// time, copied to `at` (which has room for word_scan::WORD bytes past
// them); returns how many: all `n` but where a word needs a look at each
// byte.  The last bytes of a text of eight or more go in the word that
// ends at its end, of a shorter one in a word of its bytes alone.  With
// SSE2, a text of eight to fifteen bytes is first tested in its first and
// last words together, a longer one sixteen bytes at a time and then in
// the sixteen that end at its end; where a test fails, a word at a time
// from there.
constexpr uint64_t PLAIN_FILL = word_scan::ONES * 'a';
[[gnu::always_inline]] inline size_t put_plain(char *at, const char *p, size_t n, bool spaceBefore)
{
    using word_scan::WORD;
    if (n < WORD) {
        if (n == 0)
            return 0;
        const uint64_t word = word_scan::load_short(p, n, PLAIN_FILL);
        if (!plain_word(word) || (p[0] == ' ' && spaceBefore))
            return 0;
        word_scan::store(at, word);
        return n;
    }
    size_t i = 0;
#if defined(__SSE2__)
    if (n < LANES) {
        // The two words side by side put the first word's last byte before
        // the last word's first: a test that fails for those two spaces
        // alone is taken again a word at a time.
        const uint64_t first = word_scan::load(p), last = word_scan::load(p + n - WORD);
        if (!(p[0] == ' ' && spaceBefore) &&
            plain_lanes_all(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first)))) {
            word_scan::store(at, first);
            word_scan::store(at + n - WORD, last);
            return n;
        }
    } else {
        for (; i + LANES <= n; i += LANES) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            if (!plain_lanes_all(v) || (p[i] == ' ' && (i > 0 ? p[i - 1] == ' ' : spaceBefore)))
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at + i), v);
        }
        if (i == n)
            return n;
        if (i + LANES > n) {
            // The sixteen that end at the end start among the bytes just
            // tested, with the byte before their first.
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - LANES));
            if (plain_lanes_all(last)) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at + n - LANES), last);
                return n;
            }
        }
    }
#endif
    for (; i + WORD <= n && plain_word(p + i) && !(p[i] == ' ' && (i > 0 ? p[i - 1] == ' ' : spaceBefore));
         i += WORD)
        std::memcpy(at + i, p + i, WORD);
    // The word that ends at the end starts among the bytes just copied.
    if (i + WORD <= n || !plain_word(p + n - WORD))
        return i;
    std::memcpy(at + n - WORD, p + n - WORD, WORD);
    return n;
}

} // namespace

void OdfText::span(Writer &out, Attrs attrs)
{
    char *const at = out.room(SPAN_SWITCH_ROOM);
    out.commit(static_cast<size_t>(put_span(at, attrs) - at));
}

// The most frequent event: the span's markup and the text's first plain
// bytes written in place, the rest after them.  Where the buffer has room
// for it and the switch to its span is made, it is written with no call
// but the last (for the rest), so it needs no frame; otherwise the switch
// is made and the buffer written out first.
void OdfText::text(Writer &out, std::string_view utf8, Attrs attrs)
{
    attrs &= KNOWN_ATTRS;
    const size_t n = utf8.size();
    constexpr size_t markup = SPAN_SWITCH_ROOM + length_of(ONE_SPACE) + word_scan::WORD;
    if (n <= TEXT_PIECE && out.has_room(markup + n)) {
        char *const start = out.room(markup + n);
        char *at = start;
        if (attrs != openSpan_) {
            const SpanSwitch &sw = spanSwitches_[combo(attrs)];
            if (sw.length == 0)
                return text_making_room(out, utf8, attrs);
            at = put_switch(start, sw);
            openSpan_ = attrs;
        }
        return text_in_place(out, start, at, utf8);
    }
    text_making_room(out, utf8, attrs);
}

[[gnu::noinline]] void OdfText::text_making_room(Writer &out, std::string_view utf8, Attrs attrs)
{
    const size_t first = utf8.size() < TEXT_PIECE ? utf8.size() : TEXT_PIECE;
    char *const start = out.room(SPAN_SWITCH_ROOM + length_of(ONE_SPACE) + first + word_scan::WORD);
    text_in_place(out, start, put_span(start, attrs), utf8);
}

// The text's first plain bytes written in place at `at`, after the span's
// markup from `start`, the rest after them.  A text that starts with one
// space after a space (after a tab, as a rule) starts with its text:s.
[[gnu::always_inline]] inline void OdfText::text_in_place(Writer &out, char *const start, char *at,
                                                          std::string_view utf8)
{
    const char *const p = utf8.data();
    const size_t n = utf8.size();
    const size_t first = n < TEXT_PIECE ? n : TEXT_PIECE;
    size_t done = 0;
    if (n > 0 && p[0] == ' ' && spaceBefore_ && (n == 1 || p[1] != ' ')) {
        std::memcpy(at, ONE_SPACE, length_of(ONE_SPACE));
        at += length_of(ONE_SPACE);
        done = 1;
    }
    const size_t plain = put_plain(at, p + done, first - done, spaceBefore_);
    done += plain;
    if (done > 0)
        spaceBefore_ = p[done - 1] == ' ';
    out.commit(static_cast<size_t>(at + plain - start));
    if (done < n)
        text_from(out, utf8, done);
}

void OdfText::text_from(Writer &out, std::string_view utf8, size_t i)
{
    const size_t n = utf8.size();
    while (i < n) {
        // The longest stretch that goes out as it is: plain bytes, and
        // spaces but after a space (or at the start of the paragraph).
        // Plain bytes are passed over in a loop of their own; a space
        // joins the stretch when the byte before it is not one.
        size_t j = i;
        const char *p = utf8.data();
        for (;;) {
            while (j + word_scan::WORD <= n && plain_word(p + j) &&
                   !(p[j] == ' ' && (j > i ? p[j - 1] == ' ' : spaceBefore_)))
                j += word_scan::WORD;
            while (j < n && plain_byte(utf8[j]))
                ++j;
            if (j == n || utf8[j] != ' ' || (j > i ? utf8[j - 1] == ' ' : spaceBefore_))
                break;
            ++j;
        }
        if (j > i) {
            out.put(utf8.data() + i, j - i);
            spaceBefore_ = utf8[j - 1] == ' ';
            i = j;
        } else if (utf8[i] == '\t') {
            out.put("<text:tab/>");
            spaceBefore_ = false;
            ++i;
        } else if (utf8[i] == ' ') {
            while (j < n && utf8[j] == ' ')
                ++j;
            spaces(out, j - i);
            i = j;
        } else {
            // Characters to escape: a UTF-8 sequence ends before the next
            // ASCII byte, so the run holds whole ones.
            while (j < n && !plain_byte(utf8[j]) && utf8[j] != ' ' && utf8[j] != '\t')
                ++j;
            put_xml_text(out, utf8.substr(i, j - i), latin1_);
            spaceBefore_ = false;
            i = j;
        }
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
    if (region_has_style(kind))
        regionKinds_ |= 1u << kind;
    if (const OpenRegion *r = regions_.open(kind))
        pendingStarts_[pendingStartCount_++] = *r;
}

void OdfText::end_region(Writer &out)
{
    end_paragraph(out);
    const OpenRegion *r = regions_.close();
    if (!r)
        return;
    // A region that holds no paragraph has no bookmark.
    if (pendingStartCount_ > 0 && pendingStarts_[pendingStartCount_ - 1].number == r->number) {
        --pendingStartCount_;
        return;
    }
    if (closeHeld_)
        bookmark(out, "bookmark-end", *r);
    else
        pendingEnds_[pendingEndCount_++] = *r;
}

void OdfText::note_region(int32_t kind)
{
    if (region_has_style(kind))
        regionKinds_ |= 1u << kind;
    noted_.open(kind);
}

void OdfText::close_all(Writer &out)
{
    end_paragraph(out);
    while (!regions_.empty())
        end_region(out);
    close_paragraph(out);
}

void OdfText::write_styles(Writer &out) const
{
    const uint32_t combos = attrCombos_;
    const bool mark = markUsed_;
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
    for (int32_t k = 0; k < 32; ++k)
        if (regionKinds_ & (1u << k))
            out.put("<style:style style:name=\"" + region_style_name(k) + "\" style:display-name=\"Region " +
                    std::to_string(k) + "\" style:family=\"paragraph\" style:parent-style-name=\"Text\">"
                    "<style:paragraph-properties fo:background-color=\"#" + hex_colour(REGION_COLOUR) +
                    "\"/></style:style>\n");
    for (size_t i = 0; i < layouts_.size(); ++i) {
        const LayoutStyle &l = layouts_[i];
        s = "<style:style style:name=\"" + layout_style_name(i) + "\" style:display-name=\"Layout " +
            std::to_string(i + 1) + "\" style:family=\"paragraph\" style:parent-style-name=\"" +
            (l.region ? region_style_name(l.region) : std::string("Text")) + "\">" + l.properties +
            "</style:style>\n";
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
    out.put("</office:styles>\n");
    s = "<office:automatic-styles><style:page-layout style:name=\"Page\"><style:page-layout-properties "
        "fo:page-width=\"" + points(page_.width()) + "pt\" fo:page-height=\"" + points(page_.height()) +
        "pt\" fo:margin-left=\"" + points(page_.margin_left()) + "pt\" fo:margin-right=\"" +
        points(page_.margin_right()) + "pt\" fo:margin-top=\"" + points(page_.margin_top()) +
        "pt\" fo:margin-bottom=\"" + points(page_.margin_bottom()) +"pt\"/></style:page-layout></office:automatic-styles>\n"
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

} // namespace enwhost

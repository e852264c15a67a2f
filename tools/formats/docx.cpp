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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "markup.h"
#include "formats.h"
#include "utf8.h"
#include "xml_plain.h"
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

// Copies the plain bytes of p[i, end) from i on to `at`; returns where the
// first byte to escape is, or `end`.
size_t put_plain_bytes(char *at, const char *p, size_t i, size_t end)
{
    for (; i < end && plain_byte(p[i]); ++i)
        *at++ = p[i];
    return i;
}

#if defined(__SSE2__)

// Whether all sixteen bytes of `v` are plain.
constexpr int ALL_LANES = 0xFFFF;
constexpr size_t LANES = sizeof(__m128i);
[[gnu::always_inline]] inline bool plain_lanes_all(__m128i v) { return _mm_movemask_epi8(xml_plain::lanes(v)) == ALL_LANES; }
// Whether the eight bytes of `w` are plain: they fill the low half, the
// high half is tested as a copy of them.
[[gnu::always_inline]] inline bool plain_word(uint64_t w)
{
    return plain_lanes_all(_mm_set1_epi64x(static_cast<long long>(w)));
}
[[gnu::always_inline]] inline __m128i load_lanes(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
[[gnu::always_inline]] inline void store_lanes(char *at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(at), v); }

#else

// Whether all eight bytes of `w` are plain: no control, no byte from 0x80
// up, no markup character.
[[gnu::always_inline]] inline bool plain_word(uint64_t w) { return xml_plain::word_escapes(w) == 0; }
[[gnu::always_inline]] inline bool plain_word(const char *p) { return plain_word(word_scan::load(p)); }

#endif

// The bytes of a text of fewer than word_scan::WORD, tested in a word of
// their bytes alone; as put_plain.
constexpr uint64_t PLAIN_FILL = word_scan::ONES * 'a';
[[gnu::always_inline]] inline size_t put_plain_short(char *at, const char *p, size_t n)
{
    if (n == 0)
        return 0;
    const uint64_t word = word_scan::load_short(p, n, PLAIN_FILL);
    if (!plain_word(word))
        return put_plain_bytes(at, p, 0, n);
    word_scan::store(at, word);
    return n;
}

#if defined(__SSE2__)

// The plain bytes of the `n` at `p` copied to `at` (which has room for
// word_scan::WORD bytes past them), up to the first byte to escape;
// returns how many.  A text shorter than a word is tested in a word of its
// bytes alone, one of up to sixteen in its first and its last word
// together, a longer one sixteen bytes at a time while they are plain and
// then in the sixteen that end at its end.
[[gnu::always_inline]] inline size_t put_plain(char *at, const char *p, size_t n)
{
    using word_scan::WORD;
    if (n < WORD)
        return put_plain_short(at, p, n);
    if (n <= LANES) {
        const uint64_t first = word_scan::load(p), last = word_scan::load(p + n - WORD);
        if (!plain_lanes_all(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first))))
            return put_plain_bytes(at, p, 0, n);
        word_scan::store(at, first);
        word_scan::store(at + n - WORD, last);
        return n;
    }
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        const __m128i v = load_lanes(p + i);
        if (!plain_lanes_all(v))
            return put_plain_bytes(at + i, p, i, n);
        store_lanes(at + i, v);
    }
    const __m128i last = load_lanes(p + n - LANES);
    if (!plain_lanes_all(last))
        return put_plain_bytes(at + i, p, i, n);
    // Its first bytes are the plain ones just copied.
    store_lanes(at + n - LANES, last);
    return n;
}

#else

// The plain bytes of the `n` at `p` copied to `at` (which has room for
// word_scan::WORD bytes past them), up to the first byte to escape;
// returns how many.  A word at a time while words are plain; the last
// bytes of a text of eight or more in the word that ends at its end, of a
// shorter one in a word of its bytes alone.
[[gnu::always_inline]] inline size_t put_plain(char *at, const char *p, size_t n)
{
    using word_scan::WORD;
    if (n < WORD)
        return put_plain_short(at, p, n);
    size_t i = 0;
    for (; i + WORD <= n && plain_word(p + i); i += WORD)
        std::memcpy(at + i, p + i, WORD);
    if (i + WORD <= n || !plain_word(p + n - WORD))
        return put_plain_bytes(at + i, p, i, n);
    // Its first bytes are the plain ones just copied.
    std::memcpy(at + n - WORD, p + n - WORD, WORD);
    return n;
}

#endif

// A w:t whose text needs no xml:space="preserve": a reader that does not
// find it may drop white space at the ends of the w:t's text and take a run
// of white space inside it for one.  A text goes in a w:t without it (a
// bare one) when it has one to BARE_TEXT_MOST bytes, all of them plain
// (printable ASCII but the markup characters: no tab, no line end, nothing
// escaped), its first and its last are not spaces and no two spaces stand
// side by side.  Every other text keeps it.  Bare texts joined make a bare
// text, so a bare w:t takes more of them.  The longer texts keep it
// whatever they hold: few of them would go bare (the bare texts of the
// attribute-dense documents are their single words), and testing each
// would cost more than the bytes it saves.
constexpr size_t BARE_TEXT_MOST = 16;
bool bare_text(const char *p, size_t n)
{
    if (n == 0 || n > BARE_TEXT_MOST || p[0] == ' ' || p[n - 1] == ' ' || !plain_byte(p[0]))
        return false;
    for (size_t i = 1; i < n; ++i)
        if (!plain_byte(p[i]) || (p[i] == ' ' && p[i - 1] == ' '))
            return false;
    return true;
}

#if defined(__SSE2__)
// The lanes of `v` that hold a space, as a mask of bits.
[[gnu::always_inline]] inline int space_lanes(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))); }
// Bit k of a lane mask and bit k + 1: a space in lane k and one after it.
[[gnu::always_inline]] inline int side_by_side(int lanes) { return lanes & lanes >> 1; }
#endif

// The switch from one run to the next, copied whole SWITCH_COPY bytes at
// a time (one copy for most, two for shaded text), so up to SWITCH_COPY - 1
// bytes past its end are written and read.
constexpr size_t SWITCH_COPY = 64;
char *put_switch(char *at, const char *from, size_t n)
{
    std::memcpy(at, from, SWITCH_COPY);
    for (size_t k = SWITCH_COPY; k < n; k += SWITCH_COPY)
        std::memcpy(at + k, from + k, SWITCH_COPY);
    return at + n;
}

template <size_t N> constexpr size_t length_of(const char (&)[N]) { return N - 1; }

// The w:t a text opens: a bare one for a bare text, one that keeps its
// white space for any other; and what ends a bare w:t and opens one for a
// text that is not bare after it in the same run.
enum TextOpen { KEPT, BARE };
const char TEXT_OPEN[] = "<w:t xml:space=\"preserve\">";
const char BARE_TEXT_OPEN[] = "<w:t>";
const char TEXT_REOPEN[] = "</w:t><w:t xml:space=\"preserve\">";
constexpr size_t TEXT_OPEN_LENGTHS[] = {length_of(TEXT_OPEN), length_of(BARE_TEXT_OPEN)};
// Both as TEXT_OPENS.of[open], each in room for the longer, so that either
// is copied in one length.
struct TextOpens {
    char of[2][sizeof TEXT_OPEN];
    constexpr TextOpens() : of()
    {
        for (size_t i = 0; i < sizeof TEXT_OPEN; ++i)
            of[KEPT][i] = TEXT_OPEN[i];
        for (size_t i = 0; i < sizeof BARE_TEXT_OPEN; ++i)
            of[BARE][i] = BARE_TEXT_OPEN[i];
    }
};
constexpr TextOpens TEXT_OPENS;
const char RUN_OPEN[] = "<w:r>";
// What closes an open w:t and its run; the last RUN_CLOSE bytes close a
// run with no w:t open.
const char TEXT_AND_RUN_CLOSE[] = "</w:t></w:r>";
constexpr size_t RUN_CLOSE = length_of("</w:r>");
constexpr size_t TEXT_AND_RUN_CLOSE_LENGTH = length_of(TEXT_AND_RUN_CLOSE);
const char TAB[] = "<w:tab/>";
// The longest w:rPr: every attribute, and a size of the most digits.
constexpr size_t SIZE_DIGITS_MOST = 10;
constexpr size_t RUN_PROPERTIES_MOST =
    length_of("<w:rPr><w:b/><w:i/><w:strike/><w:sz w:val=\"\"/><w:szCs w:val=\"\"/><w:u w:val=\"single\"/>"
              "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"DDDDDD\"/></w:rPr>") +
    2 * SIZE_DIGITS_MOST;
// What ends the run before and opens one: </w:t></w:r><w:r><w:rPr>...</w:rPr>.
constexpr size_t RUN_SWITCH_MOST = TEXT_AND_RUN_CLOSE_LENGTH + length_of(RUN_OPEN) + RUN_PROPERTIES_MOST;
// The most a text or tab event writes in place before its text.
constexpr size_t EVENT_MARKUP_MOST =
    RUN_SWITCH_MOST + SWITCH_COPY + length_of(TEXT_OPEN) + length_of(TAB) + word_scan::WORD;
// A long run of text goes in place in pieces of this many bytes.
constexpr size_t TEXT_PIECE = 4096;
static_assert(EVENT_MARKUP_MOST + TEXT_PIECE <= Writer::CAPACITY, "a piece fits the buffer");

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
        const RecentParagraph &p = paragraph_of(layout, regions_.kind());
        if (p.size != size_)
            for (RunSwitch &r : runSwitches_)
                r.length = 0;
        size_ = p.size;
        doc_->put(p.start);
        closing_ = 0;
    }

    void end_paragraph(ParagraphEnd) override
    {
        close_run();
        doc_->put("</w:p>\n");
    }

    // The most frequent event.  Where the buffer has room for it and the
    // switch to its run is made, it is written with no call but the last
    // (for what must be escaped), so it needs no frame; otherwise the
    // switch is made and the buffer written out first.
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        attrs &= KNOWN_ATTRS;
        const size_t n = utf8.size();
        Writer &d = *doc_;
        if (n > TEXT_PIECE || !d.has_room(EVENT_MARKUP_MOST + n))
            return put_text_making_room(utf8, attrs);
#if defined(__SSE2__)
        if (n - 1 < BARE_TEXT_MOST)
            return put_short_text(utf8.data(), n, attrs);
#endif
        put_text_in_place(utf8, attrs);
    }

    void tab(const TabEvent &, Attrs attrs) override { put_tab(attrs & KNOWN_ATTRS); }
    // A w:tab goes to the paragraph's next stop in the reader: where it
    // takes the text is not written.
    bool wants_tab_positions() const override { return false; }

    void mark(Attrs attrs) override
    {
        close_run();
        doc_->put("<w:r>");
        doc_->put(run_properties(attrs, true));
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
    static std::string size_properties(int32_t size)
    {
        return "<w:sz w:val=\"" + std::to_string(size) + "\"/><w:szCs w:val=\"" + std::to_string(size) + "\"/>";
    }

    // The character height in half points that a paragraph's runs state:
    // 0 for the default.
    static int32_t size_of(const ParagraphLayout &layout)
    {
        return layout.charHeight > 0 && layout.charHeight != TEXT_FONT_HALF_POINTS ? layout.charHeight : 0;
    }

    // <w:p> and its w:pPr.
    std::string paragraph_start(const ParagraphLayout &layout, int32_t region, int32_t size)
    {
        ParagraphEdges e = page_.edges(layout);
        std::string s = "<w:p><w:pPr>";
        if (region_has_style(region))
            s += "<w:pStyle w:val=\"Region" + std::to_string(region) + "\"/>";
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
        if (size)
            s += "<w:rPr>" + size_properties(size) + "</w:rPr>";
        s += "</w:pPr>";
        return s;
    }

    // The paragraph's start, made again only when its layout, its region's
    // kind or the page's margins are not those of one of the last few
    // paragraphs (a document's rulers take turns): the page gives the same
    // edges for a layout while its margins stay as they were.
    struct RecentParagraph {
        ParagraphLayout layout;
        int32_t region;
        int32_t pageLeft, pageRight; // after its edges were made
        int32_t size;
        std::string start;
    };
    const RecentParagraph &paragraph_of(const ParagraphLayout &layout, int32_t region)
    {
        for (size_t i = 0; i < recentCount_; ++i) {
            const RecentParagraph &r = recent_[i];
            if (r.region == region && r.pageLeft == page_.margin_left() && r.pageRight == page_.margin_right() &&
                r.layout == layout)
                return r;
        }
        RecentParagraph &r = recent_[recentNext_];
        r.size = size_of(layout);
        r.start = paragraph_start(layout, region, r.size);
        r.layout = layout;
        r.region = region;
        r.pageLeft = page_.margin_left();
        r.pageRight = page_.margin_right();
        recentNext_ = (recentNext_ + 1) % RECENT_PARAGRAPHS;
        if (recentCount_ < RECENT_PARAGRAPHS)
            ++recentCount_;
        return r;
    }

    // w:rPr, its children in the order the schema gives them: empty for a
    // run with no attribute at the default size.
    std::string run_properties(Attrs attrs, bool mark) const
    {
        if (!attrs && !mark && !size_)
            return std::string();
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
            s += size_properties(size_);
        if (attrs & ATTR_UNDERLINE)
            s += "<w:u w:val=\"single\"/>";
        if (attrs & ATTR_SHADED)
            s += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + hex_colour(SHADE_COLOUR) + "\"/>";
        s += "</w:rPr>";
        return s;
    }

#if defined(__SSE2__)
    // A text of one to sixteen bytes where the buffer has room: its bytes
    // loaded once, in a word of their own or in their first and last words,
    // and tested at once for bytes to escape and for a bare text.
    static_assert(BARE_TEXT_MOST == LANES, "a bare text is tested in one load");
    [[gnu::always_inline]] void put_short_text(const char *p, size_t n, Attrs attrs)
    {
        using word_scan::WORD;
        const uint64_t first = n < WORD ? word_scan::load_short(p, n, PLAIN_FILL) : word_scan::load(p);
        const uint64_t last = n < WORD ? first : word_scan::load(p + n - WORD);
        const __m128i v = _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
        if (!plain_lanes_all(v))
            return put_text_making_room(std::string_view(p, n), attrs);
        // Lanes 7 and 8 hold bytes side by side only in a text of sixteen;
        // in a shorter one their pair lies in the last word too (or lane 7
        // is fill).
        constexpr int WITHIN_WORDS = 0x7F7F, ALL_PAIRS = 0x7FFF;
        const int pairs = side_by_side(space_lanes(v)) & (n == LANES ? ALL_PAIRS : WITHIN_WORDS);
        if (pairs == 0 && p[0] != ' ' && p[n - 1] != ' ')
            return put_short_text_as<BARE>(p, n, attrs, first, last);
        put_short_text_as<KEPT>(p, n, attrs, first, last);
    }
    // The same once its w:t is known: its words copied after the markup.
    template <TextOpen open>
    [[gnu::always_inline]] void put_short_text_as(const char *p, size_t n, Attrs attrs, uint64_t first, uint64_t last)
    {
        using word_scan::WORD;
        Writer &d = *doc_;
        char *const start = d.room(EVENT_MARKUP_MOST + n);
        char *const at = open_text<SWITCH_MADE>(start, attrs, open);
        if (!at)
            return put_text_making_room(std::string_view(p, n), attrs);
        // A text shorter than a word has its word stored twice in one place.
        word_scan::store(at, first);
        word_scan::store(at + (n < WORD ? 0 : n - WORD), last);
        d.commit(static_cast<size_t>(at + n - start));
    }
#endif

    // A text event where the buffer has room for it, but for one that
    // put_short_text writes: a path of its own, which leaves text() the
    // registers it has without a frame.
    [[gnu::noinline]] void put_text_in_place(std::string_view utf8, Attrs attrs)
    {
        const size_t n = utf8.size();
#if defined(__SSE2__)
        const TextOpen open = KEPT; // longer than a bare text, or empty
#else
        const TextOpen open = bare_text(utf8.data(), n) ? BARE : KEPT;
#endif
        Writer &d = *doc_;
        // As text() found: tested again so that room() is known to write
        // nothing out, which would take a frame.
        if (!d.has_room(EVENT_MARKUP_MOST + n))
            return put_text_making_room(utf8, attrs);
        char *const start = d.room(EVENT_MARKUP_MOST + n);
        char *const at = open_text<SWITCH_MADE>(start, attrs, open);
        if (!at)
            return put_text_making_room(utf8, attrs);
        const size_t plain = put_plain(at, utf8.data(), n);
        d.commit(static_cast<size_t>(at + plain - start));
        if (plain < n)
            put_text_from(utf8, plain);
    }

    // A text event written out where text() cannot: the run's markup and
    // the text's plain bytes in place; what must be escaped, and a long
    // run's further pieces, after them.
    [[gnu::noinline]] void put_text_making_room(std::string_view utf8, Attrs attrs)
    {
        const size_t n = utf8.size();
        const size_t first = n < TEXT_PIECE ? n : TEXT_PIECE;
        Writer &d = *doc_;
        const TextOpen open = bare_text(utf8.data(), n) ? BARE : KEPT;
        char *const start = d.room(EVENT_MARKUP_MOST + first);
        char *const at = open_text<MAKE_SWITCH>(start, attrs, open);
        const size_t plain = put_plain(at, utf8.data(), first);
        d.commit(static_cast<size_t>(at + plain - start));
        if (plain < n)
            put_text_from(utf8, plain);
    }

    // A tab in a run of `attrs`: like a text event, with no frame where the
    // buffer has room and the switch to its run is made.
    [[gnu::always_inline]] void put_tab(Attrs attrs)
    {
        Writer &d = *doc_;
        if (!d.has_room(EVENT_MARKUP_MOST))
            return put_tab_making_room(attrs);
        char *const start = d.room(EVENT_MARKUP_MOST);
        char *at = start;
        if (closing_ == 0 || attrs != runAttrs_) {
            const RunSwitch &r = runSwitches_[switch_index(attrs)];
            if (r.length == 0)
                return put_tab_making_room(attrs);
            at = put_switch_to(at, r, attrs, r.bytes[KEPT], 0);
        } else if (closing_ == TEXT_AND_RUN_CLOSE_LENGTH) {
            at = put_closing(at, TEXT_AND_RUN_CLOSE_LENGTH - RUN_CLOSE);
        }
        closing_ = RUN_CLOSE;
        std::memcpy(at, TAB, length_of(TAB));
        d.commit(static_cast<size_t>(at + length_of(TAB) - start));
    }
    [[gnu::noinline]] void put_tab_making_room(Attrs attrs)
    {
        RunSwitch &r = runSwitches_[switch_index(attrs)];
        if (r.length == 0)
            make_switch(r, attrs);
        doc_->room(EVENT_MARKUP_MOST);
        put_tab(attrs);
    }

    // The rest of a text from p[i]: what must be escaped, and the plain
    // bytes after it in place, a piece at a time.
    [[gnu::noinline]] void put_text_from(std::string_view utf8, size_t i)
    {
        const char *const p = utf8.data();
        const size_t n = utf8.size();
        while (i < n) {
            if (plain_byte(p[i])) {
                const size_t piece = n - i < TEXT_PIECE ? n - i : TEXT_PIECE;
                char *const at = doc_->room(piece + word_scan::WORD);
                const size_t plain = put_plain(at, p + i, piece);
                doc_->commit(plain);
                i += plain;
                continue;
            }
            // A UTF-8 sequence ends before the next ASCII byte, so what
            // lies before the next plain byte holds whole ones.
            size_t j = i + 1;
            while (j < n && !plain_byte(p[j]))
                ++j;
            put_xml_text(*doc_, utf8.substr(i, j - i), latin1_);
            i = j;
        }
    }

    // The five attributes' bits as an index from 0 to 31: they are ids 2
    // to 4 and 10 and 11.
    static size_t switch_index(Attrs attrs)
    {
        static_assert(SO_ATTR_UNDERLINE == SO_ATTR_BOLD + 1 && SO_ATTR_ITALIC == SO_ATTR_BOLD + 2 &&
                          SO_ATTR_STRIKE == SO_ATTR_SHADED + 1,
                      "the attributes' ids lie in two runs");
        constexpr unsigned LOW = 3; // bold, underline, italic
        return (attrs >> SO_ATTR_BOLD & ((1u << LOW) - 1)) | (attrs >> (SO_ATTR_SHADED - LOW) & (3u << LOW));
    }

    // What ends the open text and run and opens a run of `attrs`, made once
    // per paragraph size for each combination: "</w:t></w:r><w:r>" and the
    // run's w:rPr, copied from past the closings of what is not open; and
    // after them the w:t a text opens in it, in bytes[KEPT] the one that
    // keeps its white space, in bytes[BARE] the bare one.
    struct RunSwitch {
        char bytes[2][RUN_SWITCH_MOST + length_of(TEXT_OPEN) + SWITCH_COPY] = {};
        size_t length = 0; // to the w:t; 0: not made at this size
    };
    [[gnu::noinline]] void make_switch(RunSwitch &r, Attrs attrs)
    {
        const std::string s = TEXT_AND_RUN_CLOSE + (RUN_OPEN + run_properties(attrs, false));
        for (TextOpen open : {KEPT, BARE}) {
            std::memcpy(r.bytes[open], s.data(), s.size());
            std::memcpy(r.bytes[open] + s.size(), TEXT_OPENS.of[open], TEXT_OPEN_LENGTHS[open]);
        }
        r.length = s.size();
    }
    // Ends what is open and opens the run `r` of `attrs`, from `bytes` (one
    // of r.bytes), and its w:t where `textOpen` is its length.
    char *put_switch_to(char *at, const RunSwitch &r, Attrs attrs, const char *bytes, size_t textOpen)
    {
        const size_t skip = TEXT_AND_RUN_CLOSE_LENGTH - closing_;
        runAttrs_ = attrs;
        return put_switch(at, bytes + skip, r.length + textOpen - skip);
    }
    static char *put_text_open(char *at, TextOpen open)
    {
        // Copied in the longer's length: the bytes past a bare one's end
        // are written over by what follows.
        std::memcpy(at, TEXT_OPENS.of[open], length_of(TEXT_OPEN));
        return at + TEXT_OPEN_LENGTHS[open];
    }
    // Whether open_text makes the switch to a run that is not made at this
    // size, or gives null.
    enum SwitchMaking { SWITCH_MADE, MAKE_SWITCH };
    // Opens a w:t for a text in a run of `attrs` (known ones alone), bare
    // if `open` says so; a w:t open in that run takes the text unless it is
    // bare and the text is not.  Returns where the text goes.
    template <SwitchMaking making> [[gnu::always_inline]] char *open_text(char *at, Attrs attrs, TextOpen open)
    {
        if (closing_ == 0 || attrs != runAttrs_) {
            RunSwitch &r = runSwitches_[switch_index(attrs)];
            if (r.length == 0) {
                if (making == SWITCH_MADE)
                    return nullptr;
                make_switch(r, attrs);
            }
            at = put_switch_to(at, r, attrs, r.bytes[open], TEXT_OPEN_LENGTHS[open]);
        } else if (closing_ == RUN_CLOSE) {
            at = put_text_open(at, open);
        } else if (textOpen_ == BARE && open == KEPT) {
            std::memcpy(at, TEXT_REOPEN, length_of(TEXT_REOPEN));
            at += length_of(TEXT_REOPEN);
        } else {
            open = textOpen_;
        }
        closing_ = TEXT_AND_RUN_CLOSE_LENGTH;
        textOpen_ = open;
        return at;
    }
    // The first `n` bytes of what closes the open w:t and run.
    static char *put_closing(char *at, size_t n)
    {
        std::memcpy(at, TEXT_AND_RUN_CLOSE, TEXT_AND_RUN_CLOSE_LENGTH);
        return at + n;
    }
    void close_run()
    {
        char *const at = doc_->room(TEXT_AND_RUN_CLOSE_LENGTH);
        std::memcpy(at, TEXT_AND_RUN_CLOSE + TEXT_AND_RUN_CLOSE_LENGTH - closing_, closing_);
        doc_->commit(closing_);
        closing_ = 0;
    }

    void start()
    {
        if (zip_)
            return;
        zip_.reset(new ZipPackage(out_, options_.helperThreads));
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
    // The length of what closes what is open: TEXT_AND_RUN_CLOSE_LENGTH
    // with a w:t in a run, RUN_CLOSE with a run alone, 0 with none.
    size_t closing_ = 0;
    Attrs runAttrs_ = 0; // the open run's
    TextOpen textOpen_ = KEPT; // the open w:t's
    int32_t size_ = 0; // the paragraph's character height in half points, 0 for the default
    RunSwitch runSwitches_[KNOWN_ATTRS_COMBINATIONS]; // at size_
    static constexpr size_t RECENT_PARAGRAPHS = 4;
    RecentParagraph recent_[RECENT_PARAGRAPHS];
    size_t recentCount_ = 0, recentNext_ = 0;
    PageGeometry page_;
    RegionStack regions_; // bookmark id: the region's number - 1
};

} // namespace

std::unique_ptr<DocumentListener> make_docx(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new DocxGenerator(out, charset, options));
}

} // namespace enwhost

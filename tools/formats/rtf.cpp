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
#include <cstring>
#include <string>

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
// Written at `out` (at most RTF_CHAR_MOST bytes); returns the end.
constexpr size_t RTF_CHAR_MOST = 24; // two units of "\u-32768\'3f"
char *rtf_char(char *out, uint32_t cp)
{
    constexpr uint32_t REPLACEMENT = 0xFFFD;
    if (cp >= ASCII_SPACE && cp < ASCII_DEL) {
        if (cp == '\\' || cp == '{' || cp == '}')
            *out++ = '\\';
        *out++ = static_cast<char>(cp);
        return out;
    }
    if (cp == '\t') {
        std::memcpy(out, "\\tab ", 5);
        return out + 5;
    }
    if (cp < ASCII_SPACE || cp == ASCII_DEL)
        cp = REPLACEMENT;
    auto unit = [&](uint32_t u) {
        const int value = static_cast<int16_t>(u);
        std::memcpy(out, "\\u", 2);
        out += 2;
        unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
        if (value < 0)
            *out++ = '-';
        char digits[8];
        char *d = digits + sizeof digits;
        do {
            *--d = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (d < digits + sizeof digits)
            *out++ = *d++;
        std::memcpy(out, "\\'3f", 4);
        out += 4;
    };
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
    return out;
}

void put_rtf_char(Writer &out, uint32_t cp)
{
    char buf[RTF_CHAR_MOST];
    out.put(buf, static_cast<size_t>(rtf_char(buf, cp) - buf));
}

// The most bytes one byte of text takes: a control's "\u-3\'3f" (a
// character of two to four bytes takes at most six a byte).
constexpr size_t RTF_ESCAPE_MOST = 8;

// Whether a byte goes into RTF text as it is: printable ASCII but the three
// specials.
bool rtf_plain(unsigned char c) { return c >= ASCII_SPACE && c < ASCII_DEL && c != '\\' && c != '{' && c != '}'; }

// The text (UTF-8, or with the raw code page the bytes unchanged, those
// beyond ASCII as \'hh) as RTF, written at `out`, which has room for
// RTF_ESCAPE_MOST bytes for each byte of it; returns the end.  Words of
// eight plain bytes are copied whole.
char *put_rtf_text(char *out, std::string_view s, bool raw)
{
    using namespace word_scan;
    static constexpr char HEX[] = "0123456789abcdef";
    const char *const p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (;;) {
        for (; i + WORD <= n; i += WORD, out += WORD) {
            const uint64_t w = load(p + i);
            if (has_high_byte(w) | has_byte_below(w, ASCII_SPACE) | has_byte(w, ASCII_DEL) | has_byte(w, '\\') |
                has_byte(w, '{') | has_byte(w, '}'))
                break;
            std::memcpy(out, p + i, WORD);
        }
        for (; i < n && rtf_plain(static_cast<unsigned char>(p[i])); ++i)
            *out++ = p[i];
        if (i == n)
            return out;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < FIRST_NON_ASCII) {
            out = rtf_char(out, c);
            ++i;
        } else if (raw) {
            const char hex[4] = {'\\', '\'', HEX[c >> 4], HEX[c & 0xF]};
            std::memcpy(out, hex, sizeof hex);
            out += sizeof hex;
            ++i;
        } else {
            const DecodedUtf8 d = decode_utf8(s, i);
            out = rtf_char(out, d.length == 0 ? REPLACEMENT_CHARACTER : d.codePoint);
            i += d.length == 0 ? 1 : d.length;
        }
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

    // The most frequent event, written in place in the output's buffer; a
    // long run a character at a time.
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        group(attrs);
        const size_t most = RTF_ESCAPE_MOST * utf8.size();
        if (most <= Writer::CAPACITY) {
            InPlace w(out_, most);
            w.at() = put_rtf_text(w.at(), utf8, raw_);
            return;
        }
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
    // A \tab goes to the paragraph's next stop in the reader: where it
    // takes the text is not written.
    bool wants_tab_positions() const override { return false; }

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

    // The group of a run's attributes: the one open is closed and the new
    // one opened where they differ.  Each group's opening is made once.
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
        std::string &opening = groups_[known_attrs_index(attrs)];
        if (opening.empty()) {
            opening = "{";
            if (attrs & ATTR_BOLD)
                opening += "\\b";
            if (attrs & ATTR_UNDERLINE)
                opening += "\\ul";
            if (attrs & ATTR_ITALIC)
                opening += "\\i";
            if (attrs & ATTR_STRIKE)
                opening += "\\strike";
            if (attrs & ATTR_SHADED)
                opening += "\\highlight" + std::to_string(SHADE_COLOUR_INDEX);
            opening += ' ';
        }
        out_.put(opening);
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
    std::string groups_[KNOWN_ATTRS_COMBINATIONS]; // the openings, by known_attrs_index
};

} // namespace

std::unique_ptr<DocumentListener> make_rtf(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new RtfGenerator(out, charset, options));
}

} // namespace enwhost

/*
 * Places each paragraph on the page and writes the numbers, point lengths and escaped XML that the
 * formats share. PageGeometry::edges must be called once per paragraph in document order: while
 * the margins are undecided it records the extremes of the edges it hands out, and the later
 * decision is bounded by those records. The number writers fill small stack buffers, digits last
 * to first. The XML writers copy runs of plain ASCII whole and decode only the rest.
 */
#include "markup.h"

#include <algorithm>
#include <cstdio>

#include "charset.h"

namespace enwhost {

// The extern declarations in markup.h give these constants external linkage; a const at namespace
// scope would otherwise be local to this file.
const char TEXT_FONT[] = "Liberation Mono";
// The UTF-8 form of MARK_CHAR, so the two must change together.
const char MARK_UTF8[] = "\xE2\x97\x86";

namespace {

// Letter: 8.5 by 11 inches; A4: 210 by 297 mm.
constexpr int32_t LETTER_WIDTH = 12240, LETTER_HEIGHT = 15840;
// In twips, 1440 to the inch: 210 / 25.4 * 1440 is 11905.5, rounded up to 11906.
constexpr int32_t A4_WIDTH = 11906, A4_HEIGHT = 16838;

// Looks at the margins alone, so a line with indents or tab stops of its own still counts as full
// width.
bool full_width(const ParagraphLayout &l) { return l.marginLeft == 0 && l.marginRight == DEFAULT_RIGHT_MARGIN; }

// Takes 64 bits so that a sum of 32-bit values is narrowed only once it is in range.
int32_t clamp(int64_t v, int32_t low, int32_t high) { return static_cast<int32_t>(v < low ? low : v > high ? high : v); }

} // namespace

PageGeometry::PageGeometry(PageSize size)
    : width_(size == PageSize::A4 ? A4_WIDTH : LETTER_WIDTH), height_(size == PageSize::A4 ? A4_HEIGHT : LETTER_HEIGHT)
{
}

ParagraphEdges PageGeometry::edges(const ParagraphLayout &l, bool settle)
{
    constexpr int32_t COLUMN = VW_TWIPS_PER_COLUMN;
    // Happens once; after it the margins stay fixed for the rest of the document.
    if (!decided_ && (settle || !full_width(l))) {
        decided_ = true;
        int32_t lowest = 0, highest = width_ - COLUMN; // the left margin
        int32_t rightMin = 0, rightMax = width_;       // the text area's right edge, beside its left edge
        const int32_t oldLeft = left_, oldRight = textRight_;
        if (early_) {
            // The early paragraphs move by as much as the margins do: on
            // the paper, and each keeps a column.
            const int32_t moveMax = std::min({width_ - COLUMN - earlyLeftMax_, width_ - earlyTabMax_,
                                              width_ - COLUMN - oldLeft,
                                              width_ - oldRight - earlyGapMax_, width_ - earlyRightMax_ - earlyGapMax_,
                                              width_ - earlyRightMax_ + oldRight - COLUMN - oldLeft});
            // With the provisional left edge at 720 and an early paragraph at 0, already stated as
            // -720, the new edge cannot go below 720 or that paragraph would leave the paper. No
            // term of moveMax is negative, so staying put is always possible.
            lowest = std::max(0, oldLeft - earlyLeftMin_), highest = oldLeft + moveMax;
            rightMax = std::min(width_, width_ - earlyRightMax_ + oldRight);
        }
        left_ = clamp(l.marginLeft, lowest, highest);
        if (early_)
            rightMin = oldRight + (left_ - oldLeft) + earlyGapMax_;
        textRight_ = clamp(int64_t{l.marginRight} + COLUMN, std::max(rightMin, left_ + COLUMN), rightMax);
    }
    // The paragraph's edges from the paper's left edge, kept on the paper
    // and at least a column apart.  The right margin's column is the last
    // one a line may fill.
    const int32_t left = clamp(l.indentLeft, 0, width_ - COLUMN);
    // The lower bound cannot pass the paper's width, because left was kept a column short of it.
    const int32_t right = clamp(int64_t{l.marginRight} - l.indentRight + COLUMN, left + COLUMN, width_);
    const int32_t first = clamp(l.indentFirst, 0, right - COLUMN);
    // Edges outside the text area come out negative, as does a first line that starts left of the
    // others.
    ParagraphEdges e{left - left_, textRight_ - right, first - left, {}};
    int32_t nearest = std::min(left, first), tabMax = 0;
    for (const TabStopInfo &t : l.tabs) {
        if (e.tabs.size() == MAX_TAB_STOPS)
            break;
        // A stop off the paper is skipped without using up one of the MAX_TAB_STOPS places.
        if (t.position < 0 || t.position > width_)
            continue;
        TabStopInfo kept = t;
        kept.position = t.position - left_;
        e.tabs.push_back(kept);
        nearest = std::min(nearest, t.position);
        tabMax = std::max(tabMax, t.position);
    }
    // Recorded from the paper's edge, not from left_. The paragraph that decides the margins is
    // not recorded, since its edges already use the final ones.
    if (!decided_) {
        const int32_t farthest = std::max(left, first);
        const int32_t gap = farthest + COLUMN - right;
        earlyLeftMin_ = early_ ? std::min(earlyLeftMin_, nearest) : nearest;
        earlyLeftMax_ = early_ ? std::max(earlyLeftMax_, farthest) : farthest;
        earlyTabMax_ = early_ ? std::max(earlyTabMax_, tabMax) : tabMax;
        earlyRightMax_ = early_ ? std::max(earlyRightMax_, right) : right;
        // The first early paragraph sets the value instead of being compared with the initial 0,
        // which would beat every gap, as none is above zero.
        earlyGapMax_ = early_ ? std::max(earlyGapMax_, gap) : gap;
        early_ = true;
    }
    return e;
}

namespace {

constexpr long long HUNDREDTHS_PER_TWIP = 5; // a twip is a twentieth of a point

// `n` in decimal, ending at `end`; returns where it starts.
char *decimal_before(char *end, unsigned long long n)
{
    // The body runs before the test so that zero still gives one digit.
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// Twips as points into `buf` (at least 32 bytes); returns the length.
size_t format_points(char *buf, long long twips)
{
    const long long hundredths = twips * HUNDREDTHS_PER_TWIP;
    const bool negative = hundredths < 0;
    // Negating in unsigned arithmetic is defined even for the lowest value, which has no positive
    // signed counterpart.
    const unsigned long long h = negative ? 0ULL - static_cast<unsigned long long>(hundredths)
                                          : static_cast<unsigned long long>(hundredths);
    char digits[24];
    char *end = digits + sizeof digits;
    char *whole = decimal_before(end, h / 100);
    size_t n = 0;
    if (negative)
        buf[n++] = '-';
    for (const char *p = whole; p < end; ++p)
        buf[n++] = *p;
    const unsigned frac = static_cast<unsigned>(h % 100);
    // 144 twips are 720 hundredths, so "7" and then ".2" with the last zero dropped; 1 twip is 5
    // hundredths, "0.05".
    if (frac != 0) {
        buf[n++] = '.';
        buf[n++] = static_cast<char>('0' + frac / 10);
        if (frac % 10 != 0)
            buf[n++] = static_cast<char>('0' + frac % 10);
    }
    return n;
}

} // namespace

void put_decimal(Writer &out, long long n)
{
    // Room for the 20 characters of the longest 64-bit value, sign included.
    char buf[24];
    char *end = buf + sizeof buf;
    const unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    char *p = decimal_before(end, u);
    if (n < 0)
        *--p = '-';
    out.put(p, static_cast<size_t>(end - p));
}

std::string points(long long twips)
{
    char buf[32];
    return std::string(buf, format_points(buf, twips));
}

void put_points(Writer &out, long long twips)
{
    char buf[32];
    out.put(buf, format_points(buf, twips));
}

namespace {

void put_each(Writer &out, std::string_view text, bool latin1, bool attribute);

bool xml_char(uint32_t cp)
{
    // The only characters below 0x20 that XML 1.0 allows.
    if (cp < 0x20)
        return cp == '\t' || cp == '\n' || cp == '\r';
    return cp != 0xFFFE && cp != 0xFFFF;
}

// Whether a byte goes out as it is: printable ASCII but the markup
// characters.
bool plain_byte(char c, bool attribute)
{
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '&' && c != '<' && c != '>' && !(attribute && c == '"');
}

void put_escaped(Writer &out, std::string_view text, bool latin1, bool attribute)
{
    // Runs of plain ASCII go out as they are; everything else is looked at
    // a character at a time.
    size_t start = 0;
    // Each pass takes a plain run and then a special one, either possibly empty but not both, so
    // it always advances. "a<b" goes out as "a", "&lt;", then "b".
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && plain_byte(text[end], attribute))
            end++;
        out.put(text.data() + start, end - start);
        size_t special = end;
        while (end < text.size() && !plain_byte(text[end], attribute))
            end++;
        // A UTF-8 sequence ends before the next ASCII byte, so the run of
        // other bytes holds whole sequences.
        put_each(out, text.substr(special, end - special), latin1, attribute);
        start = end;
    }
}

void put_each(Writer &out, std::string_view text, bool latin1, bool attribute)
{
    for_each_code_point(text, latin1, [&](uint32_t cp) {
        switch (cp) {
        case '&': out.put("&amp;", 5); return;
        case '<': out.put("&lt;", 4); return;
        case '>': out.put("&gt;", 4); return;
        case '"':
            if (attribute) {
                out.put("&quot;", 6);
                return;
            }
            break;
        case '\t':
        case '\n':
        case '\r':
            // An XML parser turns a literal tab or line break in an attribute into a space; a
            // character reference survives.
            if (attribute) {
                char ref[8];
                int n = std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(cp));
                out.put(ref, static_cast<size_t>(n));
                return;
            }
            break;
        default:
            break;
        }
        if (cp < 0x80 && xml_char(cp)) {
            out.put(static_cast<char>(cp));
            return;
        }
        // Latin-1 input is re-encoded here: byte E9 becomes C3 A9.
        char utf8[4];
        out.put(utf8, put_utf8(utf8, xml_char(cp) ? cp : REPLACEMENT_CHARACTER));
    });
}

} // namespace

void put_xml_text(Writer &out, std::string_view text, bool latin1) { put_escaped(out, text, latin1, false); }
void put_xml_attr(Writer &out, std::string_view text) { put_escaped(out, text, false, true); }

std::string xml_escaped(std::string_view utf8)
{
    std::string s;
    for_each_code_point(utf8, false, [&](uint32_t cp) {
        switch (cp) {
        case '&': s += "&amp;"; return;
        case '<': s += "&lt;"; return;
        case '>': s += "&gt;"; return;
        case '"': s += "&quot;"; return;
        default: break;
        }
        // Written as references for the same reason as in put_each.
        if (cp < 0x20 && xml_char(cp)) {
            s += "&#" + std::to_string(cp) + ";";
            return;
        }
        append_utf8(s, xml_char(cp) ? cp : REPLACEMENT_CHARACTER);
    });
    return s;
}

std::string hex_colour(uint32_t rgb)
{
    char buf[8];
    // The mask keeps the result to six digits, which fit the buffer with the NUL.
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

} // namespace enwhost

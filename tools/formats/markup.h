// Helpers the editable formats share: XML text written with every character
// escaped, lengths in the units of each format, and the page all of them
// describe.
#ifndef ENWCONV_MARKUP_H
#define ENWCONV_MARKUP_H

#include <cstdint>
#include <string>
#include <string_view>

#include "document_events.h"
#include "writer.h"

namespace enwconv {

// The default monospaced page: the text in a 12-point monospaced face,
// where one character is one ruler column (144 twips, 7.2 points).  The
// text area is as wide as the default ruler: the right margin's column is
// the last a line may fill, so it ends one column after DEFAULT_RIGHT_MARGIN.
constexpr int32_t TWIPS_PER_POINT = 20;
constexpr int32_t TWIPS_PER_INCH = 1440;
constexpr int32_t PAGE_TEXT_WIDTH = DEFAULT_RIGHT_MARGIN + VW_TWIPS_PER_COLUMN; // 11664 twips
constexpr int32_t PAGE_MARGIN = TWIPS_PER_INCH / 2;                             // each side
constexpr int32_t PAGE_WIDTH = PAGE_TEXT_WIDTH + 2 * PAGE_MARGIN;
constexpr int32_t PAGE_HEIGHT = 11 * TWIPS_PER_INCH;
constexpr int32_t TEXT_FONT_HALF_POINTS = DEFAULT_CHAR_HEIGHT;
extern const char TEXT_FONT[]; // the monospaced face's name

// The mark (marker code 10) is shown as this character, in a style of its
// own (grey) so that it cannot be taken for text.
constexpr uint32_t MARK_CHAR = 0x25C6; // BLACK DIAMOND
extern const char MARK_UTF8[];
constexpr uint32_t MARK_COLOUR = 0x888888;
// Shaded text has this background.
constexpr uint32_t SHADE_COLOUR = 0xDDDDDD;

// A paragraph's edges as every format states them, in twips: the left
// indent and the first line's from the left edge of the text area, the
// right indent from its right edge.
struct ParagraphEdges {
    int32_t left;
    int32_t right;
    int32_t firstLine; // relative to `left`
};
ParagraphEdges paragraph_edges(const ParagraphLayout &layout);

// A whole number in decimal.
void put_decimal(Writer &out, long long n);
// Twips as points, exactly: at most two decimals ("36", "7.2", "0.05").
std::string points(long long twips);
void put_points(Writer &out, long long twips);

// XML character data and attribute values, every character escaped.  Text
// is UTF-8, or (latin1) bytes standing for the code points U+0000-U+00FF.
// Characters XML cannot hold (C0 controls, U+FFFE, U+FFFF) become U+FFFD.
void put_xml_text(Writer &out, std::string_view text, bool latin1);
void put_xml_attr(Writer &out, std::string_view text);
// The same, as a string, for an attribute value.
std::string xml_escaped(std::string_view utf8);

// Calls `each(codePoint)` for every character of `text` (UTF-8, or latin1
// bytes); an ill-formed UTF-8 sequence is one U+FFFD.
template <class F> void for_each_code_point(std::string_view text, bool latin1, F each);

std::string hex_colour(uint32_t rgb); // "888888"

} // namespace enwconv

// ---------------------------------------------------------------------------

namespace enwconv {

template <class F> void for_each_code_point(std::string_view text, bool latin1, F each)
{
    constexpr uint32_t REPLACEMENT = 0xFFFD;
    size_t i = 0, n = text.size();
    while (i < n) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (latin1 || b < 0x80) {
            each(uint32_t{b});
            i++;
            continue;
        }
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        uint32_t cp = len == 4 ? b & 0x07u : len == 3 ? b & 0x0Fu : b & 0x1Fu;
        bool ok = len > 1 && i + len <= n && b < 0xF5;
        for (size_t k = 1; ok && k < len; ++k) {
            uint8_t c = static_cast<uint8_t>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3Fu);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            each(REPLACEMENT);
            i++;
            continue;
        }
        each(cp);
        i += len;
    }
}

} // namespace enwconv

#endif

// Helpers the editable formats share: XML text written with every character
// escaped, lengths in the units of each format, and the page all of them
// describe.
#ifndef ENWFORMATS_MARKUP_H
#define ENWFORMATS_MARKUP_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document_events.h"
#include "formats.h"
#include "utf8.h"
#include "writer.h"

namespace enwhost {

// The text is set in a 12-point monospaced face, where one character is one
// ruler column (144 twips, 7.2 points), and the columns are counted from
// the paper's left edge: column 0 is at the edge, and 85 columns fill a
// Letter page (82 an A4 one).
constexpr int32_t TWIPS_PER_POINT = 20;
constexpr int32_t TWIPS_PER_INCH = 1440;
constexpr int32_t TEXT_FONT_HALF_POINTS = DEFAULT_CHAR_HEIGHT;
// A full-width line's margins: column 0 to the default right margin.
constexpr int32_t FULL_WIDTH_RIGHT_EDGE = DEFAULT_RIGHT_MARGIN + VW_TWIPS_PER_COLUMN; // 11664 twips
// The page's margin at the top and the bottom, and at the left while no
// paragraph has decided it.
constexpr int32_t PAGE_EDGE_MARGIN = TWIPS_PER_INCH / 2;
// What the formats' common readers accept in one paragraph.
constexpr size_t MAX_TAB_STOPS = 64;
// Regions nested deeper than this are not marked apart from the one they
// lie in (their paragraphs are kept): the output of a deep nest stays
// linear in its size, and under the depth XML readers accept.
constexpr int MAX_REGION_DEPTH = 16;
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
// right indent from its right edge; and its tab stops from the left edge.
struct ParagraphEdges {
    int32_t left;
    int32_t right;
    int32_t firstLine; // relative to `left`
    std::vector<TabStopInfo> tabs;
};

// The page of one document, and each paragraph's place on it.  The left
// margin common to the document is the page's margin, so that a paragraph
// is indented only by what its ruler adds: the first paragraph that is not
// a full-width line decides the margins (its ruler's left margin, and its
// right margin's column as the text area's last).  Until then, and in a
// document of full-width lines alone, the text area starts half an inch
// from the edge and is as wide as a full-width line.
//
// Every edge is kept on the paper, a line at least one column wide, and of
// a paragraph's tab stops the first MAX_TAB_STOPS on the paper: what a
// damaged document states beyond that is dropped.  A paragraph written
// before the margins are decided has its edges from the provisional text
// area; the decision moves them with the page's, so it moves the page only
// as far as keeps them on the paper and a column wide.
class PageGeometry {
public:
    explicit PageGeometry(PageSize size);

    // With `settle`, a full-width line decides the margins too (for a
    // format that must state its page before the first paragraph).
    ParagraphEdges edges(const ParagraphLayout &layout, bool settle = false);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t margin_left() const { return left_; }
    int32_t margin_right() const { return width_ - textRight_; }
    int32_t margin_top() const { return PAGE_EDGE_MARGIN; }
    int32_t margin_bottom() const { return PAGE_EDGE_MARGIN; }

private:
    int32_t width_, height_;
    int32_t left_ = PAGE_EDGE_MARGIN;          // twips from the paper's left edge
    int32_t textRight_ = FULL_WIDTH_RIGHT_EDGE; // likewise
    bool decided_ = false;
    // The paragraphs written before the decision, from the paper's left
    // edge: the nearest of their left edges, first lines and tab stops, the
    // farthest left edge or first line, tab stop and right edge, and the
    // most any of them would lose of its width (a left edge plus a column,
    // less its right edge).
    bool early_ = false;
    int32_t earlyLeftMin_ = 0, earlyLeftMax_ = 0, earlyTabMax_ = 0, earlyRightMax_ = 0, earlyGapMax_ = 0;
};

// A whole number in decimal.
void put_decimal(Writer &out, long long n);
// A region's paragraphs have this background, in a paragraph style of the
// region's kind.
constexpr uint32_t REGION_COLOUR = 0xF4F4F4;

// Whether a region of `kind` takes a paragraph style of its kind: the three
// region codes do; any other kind is marked by its bookmarks alone.
inline bool region_has_style(int32_t kind) { return kind >= SO_REGION_CODE1 && kind <= SO_REGION_CODE3; }

// The regions open in a document.  The first MAX_REGION_DEPTH of a nest are
// marked, each numbered in the order regions open (from 1); the ones
// deeper are only counted, so that the memory stays flat however deep the
// document nests.
struct OpenRegion {
    unsigned number;
    int32_t kind;
};
class RegionStack {
public:
    // Opens a region: its record when it is marked, else null.
    const OpenRegion *open(int32_t kind)
    {
        ++opened_;
        if (marked_ == MAX_REGION_DEPTH || deeper_ > 0) {
            ++deeper_;
            return nullptr;
        }
        stack_[marked_] = OpenRegion{opened_, kind};
        return &stack_[marked_++];
    }
    // Closes the innermost region: its record when it was marked, else
    // null (also with none open).
    const OpenRegion *close()
    {
        if (deeper_ > 0) {
            --deeper_;
            return nullptr;
        }
        return marked_ > 0 ? &stack_[--marked_] : nullptr;
    }
    bool empty() const { return marked_ == 0; }
    int depth() const { return marked_; } // the marked ones
    // The kind of the innermost marked region; 0 with none open.
    int32_t kind() const { return marked_ > 0 ? stack_[marked_ - 1].kind : 0; }

private:
    OpenRegion stack_[MAX_REGION_DEPTH];
    int marked_ = 0;
    size_t deeper_ = 0;
    unsigned opened_ = 0;
};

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

} // namespace enwhost

// ---------------------------------------------------------------------------

namespace enwhost {

template <class F> void for_each_code_point(std::string_view text, bool latin1, F each)
{
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (latin1 || b < 0x80) {
            each(uint32_t{b});
            i++;
            continue;
        }
        const DecodedUtf8 d = decode_utf8(text, i);
        if (d.length == 0) {
            each(REPLACEMENT_CHARACTER);
            i++;
            continue;
        }
        each(d.codePoint);
        i += d.length;
    }
}

} // namespace enwhost

#endif

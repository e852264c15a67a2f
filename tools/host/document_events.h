// The document as events: what a document means, in the terms an output
// format needs, made from the filter's output calls by the event layer
// (document_reader.h).  Every output format but the trace is a listener of
// these events; the trace takes the raw calls.
//
// The events of one document, in order:
//
//   begin_document
//     { begin_region | end_region | paragraph }*
//   end_of_text            (the filter's SoBreak(2, 0): the text has ended)
//   end_document
//
//   paragraph = begin_paragraph { text | tab | tabs | tab_row | mark }* end_paragraph
//
// A paragraph is what lies before a paragraph break (SoBreak(1, 0)), even
// when it is empty, or the content before a region starts or ends or the
// text ends, when there is any.  Regions nest; every begin_region has its
// end_region before end_document, the ones the document leaves open
// included.  A paragraph never spans a region boundary.
//
// Units are explicit: positions and widths in twips (1440 to the inch, 144
// to a ruler column, where one character is one column); the character
// height in half points.
#ifndef ENWHOST_DOCUMENT_EVENTS_H
#define ENWHOST_DOCUMENT_EVENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "enwfilter.h"

namespace enwhost {

// Layout defaults: what is in force before the filter restates anything.
constexpr int32_t DEFAULT_RIGHT_MARGIN = 80 * VW_TWIPS_PER_COLUMN; // 11520 twips
constexpr int32_t DEFAULT_CHAR_HEIGHT = 24;                        // half points
constexpr int32_t DEFAULT_TAB_INTERVAL = 720;                      // twips: half an inch

// The character attributes in force, one bit per SoCharAttr id.
using Attrs = uint32_t;
constexpr Attrs attr_bit(int32_t id) { return Attrs{1} << id; }
constexpr Attrs ATTR_BOLD = attr_bit(SO_ATTR_BOLD);
constexpr Attrs ATTR_UNDERLINE = attr_bit(SO_ATTR_UNDERLINE);
constexpr Attrs ATTR_ITALIC = attr_bit(SO_ATTR_ITALIC);
constexpr Attrs ATTR_SHADED = attr_bit(SO_ATTR_SHADED);
constexpr Attrs ATTR_STRIKE = attr_bit(SO_ATTR_STRIKE);
constexpr Attrs KNOWN_ATTRS = ATTR_BOLD | ATTR_UNDERLINE | ATTR_ITALIC | ATTR_SHADED | ATTR_STRIKE;
// The five, in the order formats list them (the HTML classes a2 a3 a4 a10 a11).
constexpr int32_t ATTR_IDS[] = {SO_ATTR_BOLD, SO_ATTR_UNDERLINE, SO_ATTR_ITALIC, SO_ATTR_SHADED, SO_ATTR_STRIKE};
// Which of the five are on, one bit each in the order of ATTR_IDS: an index
// into a table with an entry for each combination (a format's markup for
// it, made once).
constexpr size_t KNOWN_ATTRS_COMBINATIONS = size_t{1} << (sizeof ATTR_IDS / sizeof ATTR_IDS[0]);
constexpr size_t known_attrs_index(Attrs attrs)
{
    static_assert(KNOWN_ATTRS_COMBINATIONS == 32, "a term for each of the five");
    return size_t{(attrs & ATTR_BOLD) != 0} | size_t{(attrs & ATTR_UNDERLINE) != 0} << 1 |
           size_t{(attrs & ATTR_ITALIC) != 0} << 2 | size_t{(attrs & ATTR_SHADED) != 0} << 3 |
           size_t{(attrs & ATTR_STRIKE) != 0} << 4;
}

// One tab stop of a paragraph.
struct TabStopInfo {
    int32_t type = SO_TAB_LEFT; // SO_TAB_LEFT, _RIGHT, _CENTER or _DECIMAL
    int32_t position = 0;       // twips from the left edge of the text area
    int32_t decimalChar = 0;    // SO_TAB_DECIMAL: the character aligned on the stop

    bool operator==(const TabStopInfo &o) const
    {
        return type == o.type && position == o.position && decimalChar == o.decimalChar;
    }
};

// The layout of one paragraph: what the filter had stated when the
// paragraph ended (its break), so that a full-width line gets the
// full-width margins sent just before its break.  All in twips from the
// left edge of the text area.
struct ParagraphLayout {
    int32_t marginLeft = 0;                     // SoParaMargins
    int32_t marginRight = DEFAULT_RIGHT_MARGIN; // the last column a line may fill starts here
    int32_t indentLeft = 0;                     // SoParaIndents: left edge of the lines
    int32_t indentRight = 0;                    //   taken from the right margin
    int32_t indentFirst = 0;                    //   left edge of the first line
    int32_t align = SO_ALIGN_LEFT;              // SO_ALIGN_LEFT or SO_ALIGN_JUSTIFY
    int32_t charHeight = DEFAULT_CHAR_HEIGHT;   // half points
    std::vector<TabStopInfo> tabs;              // sorted by position

    bool operator==(const ParagraphLayout &o) const
    {
        return marginLeft == o.marginLeft && marginRight == o.marginRight && indentLeft == o.indentLeft &&
               indentRight == o.indentRight && indentFirst == o.indentFirst && align == o.align &&
               charHeight == o.charHeight && tabs == o.tabs;
    }
    bool operator!=(const ParagraphLayout &o) const { return !(*this == o); }
};

// Where a tab takes the text: from the position the tab starts at to the
// one the text after it starts at, and the stop that decided it (none: the
// next multiple of DEFAULT_TAB_INTERVAL).
struct TabEvent {
    int32_t from = 0;
    int32_t to = 0;
    bool hasStop = false;
    TabStopInfo stop;
};

// Why a paragraph ended.
enum class ParagraphEnd {
    Break,  // a paragraph break
    Region, // a region started or ended
    Text    // the text ended (or the document's data did)
};

// One output: how many documents it will hold, 0 when that is not known
// beforehand.  A generator frames the documents from this and from each
// document's index (the head, what stands between two documents, the end).
struct OutputInfo {
    size_t documents = 1;
};

struct DocumentInfo {
    std::string name;  // the file's name alone, or "-" for standard input
    size_t index = 0;  // its place among the documents written to the output, from 0
    size_t count = 1;  // the output's OutputInfo::documents
};

class DocumentListener {
public:
    virtual ~DocumentListener() = default;

    // Around all the documents written to one output.  The documents come
    // in the order of their index; a document that is not written (refused,
    // not found) takes no index.
    virtual void begin_output(const OutputInfo &info) { (void)info; }
    virtual void end_output() {}

    virtual void begin_document(const DocumentInfo &info) { (void)info; }
    virtual void end_document() {}

    virtual void begin_paragraph(const ParagraphLayout &layout) { (void)layout; }
    virtual void end_paragraph(ParagraphEnd why) { (void)why; }

    // Text in UTF-8 (or the document's bytes unchanged with the raw code
    // page), all with the attributes `attrs`; `columns` is the number of
    // character codes it came from, one ruler column each.
    virtual void text(std::string_view utf8, size_t columns, Attrs attrs) { (void)utf8, (void)columns, (void)attrs; }
    virtual void tab(const TabEvent &tab, Attrs attrs) { (void)tab, (void)attrs; }
    // A row of `count` tabs with nothing between them, each starting where
    // the one before took the text: the same as a tab() for each in turn,
    // which is what it makes unless a listener writes the row at once.
    virtual void tabs(const TabEvent *tabs, size_t count, Attrs attrs)
    {
        for (size_t i = 0; i < count; ++i)
            tab(tabs[i], attrs);
    }
    // `count` tabs in a row (one or more) with nothing between them, for a
    // listener that does not read where its tabs take the text
    // (wants_tab_positions() false): the layer works out no positions for
    // them, and sends each tab, and each row, this way alone.  Unless a
    // listener writes the row at once, a tab() for each, with no positions.
    virtual void tab_row(size_t count, Attrs attrs)
    {
        const TabEvent unplaced;
        for (size_t i = 0; i < count; ++i)
            tab(unplaced, attrs);
    }
    // Marker code 10: a mark with no character of its own.
    virtual void mark(Attrs attrs) { (void)attrs; }

    // `kind` is SO_REGION_CODE1, _CODE2 or _CODE3, as SoRegion gave it.
    virtual void begin_region(int32_t kind) { (void)kind; }
    virtual void end_region() {}

    virtual void end_of_text() {}

    // Whether the listener uses the layout and the attributes.  One that
    // does not gets default layouts and no attributes, and the filter is
    // asked for none of those calls.
    virtual bool wants_layout() const { return true; }
    // Whether the listener reads a TabEvent's positions and stop.  One that
    // does not gets its tabs through tab_row(), with their counts alone.
    virtual bool wants_tab_positions() const { return true; }
};

} // namespace enwhost

#endif

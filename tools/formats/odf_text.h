// The OpenDocument text both odt and fodt write: the body (paragraphs,
// spans, tabs, marks) as it comes, and the styles it uses, written
// afterwards.
//
// A paragraph's layout is a named paragraph style ("Layout N"), one per
// distinct layout, since a paragraph's properties are known only at its
// start and ODF has no direct formatting: the styles are written after the
// body, into styles.xml (odt) or in front of a spooled body (fodt).  The
// table is bounded (MAX_LAYOUT_STYLES); past it, a new layout takes the
// style of one already made with the same edges and alignment (its tab
// stops and character height may differ), else the base style "Text".
// Attributes are named text styles, one per combination used; the mark is
// U+25C6 in the text style "Mark".
//
// A region is not a section (readers that walk the paragraphs skip
// sections' content): a region's paragraphs take layout styles whose
// parent is the paragraph style of the region's kind ("Region_K", shaded),
// and its extent is a bookmark, "Region N (code K)", from the start of its
// first paragraph to the end of its last.
#ifndef ENWFORMATS_ODF_TEXT_H
#define ENWFORMATS_ODF_TEXT_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "charset.h"
#include "document_events.h"
#include "formats.h"
#include "markup.h"
#include "writer.h"

namespace enwhost {

constexpr size_t MAX_LAYOUT_STYLES = 1000;

extern const char ODF_NAMESPACES[]; // the xmlns attributes of a root element
extern const char ODF_VERSION[];
extern const char ODF_TEXT_MEDIA_TYPE[];

// The five attributes as the number of their combination, 0 to 31 (bit i
// for ATTR_IDS[i]), and back.
namespace odf_detail {
constexpr size_t ATTR_COUNT = sizeof ATTR_IDS / sizeof ATTR_IDS[0];
template <size_t... I> Attrs attributes(unsigned combination, std::index_sequence<I...>)
{
    return ((Attrs{(combination >> I) & 1u} << ATTR_IDS[I]) | ...);
}
} // namespace odf_detail
// The ids lie in two runs (bold, underline, italic; shaded, strike), each
// shifted into place at once.
inline unsigned attr_combination(Attrs attrs)
{
    static_assert(ATTR_IDS[1] == ATTR_IDS[0] + 1 && ATTR_IDS[2] == ATTR_IDS[0] + 2 && ATTR_IDS[4] == ATTR_IDS[3] + 1,
                  "the attributes' ids lie in two runs");
    constexpr unsigned FIRST_RUN = 3;
    return (attrs >> ATTR_IDS[0] & ((1u << FIRST_RUN) - 1)) | (attrs >> (ATTR_IDS[3] - FIRST_RUN) & (3u << FIRST_RUN));
}
inline Attrs combination_attrs(unsigned combination)
{
    return odf_detail::attributes(combination, std::make_index_sequence<odf_detail::ATTR_COUNT>());
}

class OdfText {
public:
    OdfText(bool latin1, PageSize page) : latin1_(latin1), page_(page) {}

    // The body's events, written into `out`.
    void begin_paragraph(Writer &out, const ParagraphLayout &layout);
    void end_paragraph(Writer &out);
    void text(Writer &out, std::string_view utf8, Attrs attrs);
    void tab(Writer &out, Attrs attrs);
    void mark(Writer &out, Attrs attrs);
    void begin_region(Writer &out, int32_t kind);
    void end_region(Writer &out);
    // Ends what is open: a paragraph, regions.
    void close_all(Writer &out);

    // The styles of a body that is written later (fodt writes its styles
    // first): each event noted as it comes, in the order of the body, so
    // that write_styles() has every style before the body is written.
    // note_paragraph() gives the paragraph's style, which the body's
    // begin_styled_paragraph() then takes in place of its layout.
    size_t note_paragraph(const ParagraphLayout &layout) { return layout_style(layout, noted_.kind()); }
    // Of a run of text, a tab or a mark; returns their combination.
    unsigned note_attrs(Attrs attrs)
    {
        const unsigned c = attr_combination(attrs);
        if (c)
            attrCombos_ |= 1u << c;
        return c;
    }
    void note_mark() { markUsed_ = true; }
    void note_region(int32_t kind);
    void note_region_end() { noted_.close(); }
    void begin_styled_paragraph(Writer &out, size_t style);

    // office:font-face-decls, office:styles, office:automatic-styles (the
    // page) and office:master-styles, for the styles this body used.
    void write_styles(Writer &out) const;
    // office:meta's children.
    static void write_meta(Writer &out, const std::string &title);

private:
    void span(Writer &out, Attrs attrs);
    // What closes the span open and opens the one of a combination (none:
    // the closing alone), made once per combination and copied whole.
    static constexpr char SPAN_CLOSE[] = "</text:span>";
    static constexpr size_t SPAN_CLOSE_LENGTH = sizeof SPAN_CLOSE - 1;
    static constexpr size_t SPAN_SWITCH_MOST =
        SPAN_CLOSE_LENGTH + sizeof "<text:span text:style-name=\"Bold_Underline_Italic_Shaded_Strike\">" - 1;
    static constexpr size_t SPAN_COPY = 64;
    static constexpr size_t SPAN_SWITCH_ROOM = SPAN_SWITCH_MOST + SPAN_COPY; // in the Writer, for a copy
    struct SpanSwitch {
        char bytes[SPAN_SWITCH_MOST + SPAN_COPY] = {};
        size_t length = 0; // 0: not made yet
    };
    char *put_span(char *at, Attrs attrs);
    char *put_switch(char *at, const SpanSwitch &sw) const;
    void make_span_switch(SpanSwitch &sw, unsigned combination);
    // Of a long run of text, the first TEXT_PIECE bytes are looked at in
    // place; text_from writes what is left from utf8[i] on.
    static constexpr size_t TEXT_PIECE = 4096;
    void text_in_place(Writer &out, char *start, char *at, std::string_view utf8);
    void text_making_room(Writer &out, std::string_view utf8, Attrs attrs);
    void text_from(Writer &out, std::string_view utf8, size_t i);
    void spaces(Writer &out, size_t n);
    size_t layout_style(const ParagraphLayout &layout, int32_t regionKind);
    void close_paragraph(Writer &out);
    void bookmark(Writer &out, const char *element, const OpenRegion &r);

    bool latin1_;
    PageGeometry page_;
    bool inParagraph_ = false;
    bool closeHeld_ = false; // a paragraph ended, its </text:p> not yet written
    Attrs openSpan_ = 0;
    bool spaceBefore_ = false; // the last character written was a space (or none yet)
    RegionStack regions_;
    RegionStack noted_; // the regions of the events noted
    // Bookmark starts and ends that wait for a paragraph to stand in: at
    // most one of each per marked region.
    OpenRegion pendingStarts_[MAX_REGION_DEPTH];
    int pendingStartCount_ = 0;
    OpenRegion pendingEnds_[MAX_REGION_DEPTH];
    int pendingEndCount_ = 0;
    uint32_t regionKinds_ = 0; // bit per kind used
    uint32_t attrCombos_ = 0;  // bit per combination of the five attributes
    SpanSwitch spanSwitches_[KNOWN_ATTRS_COMBINATIONS];
    bool markUsed_ = false;

    // Layout styles: each key (the region kind and the properties written
    // out) and its style; the style of entry i is "Layout i+1".
    struct LayoutStyle {
        int32_t region; // 0: none
        std::string properties;
    };
    std::map<std::string, size_t> layoutIndex_;
    std::map<std::string, size_t> edgesIndex_; // first style per region, edges and alignment
    std::vector<LayoutStyle> layouts_;
    // The last few layouts and their styles, with the page's margins they
    // had their edges from: a document's rulers take turns.
    struct RecentLayout {
        ParagraphLayout layout;
        int32_t region;
        int32_t pageLeft, pageRight;
        size_t style;
    };
    static constexpr size_t RECENT_LAYOUTS = 4;
    RecentLayout recent_[RECENT_LAYOUTS];
    size_t recentCount_ = 0, recentNext_ = 0;
    static constexpr size_t BASE_STYLE = SIZE_MAX;
};

// What odt and fodt share: the body's events go to `body_` into the
// Writer that start() chooses; start() comes with the first event of the
// output, and finish() closes it.
class OdfTextGenerator : public DocumentListener {
public:
    OdfTextGenerator(const Charset &charset, const FormatOptions &options)
        : body_(charset.raw(), options.page), options_(options)
    {
    }

    void begin_output(const OutputInfo &) override { start(); }
    void end_output() override { finish(); }
    void begin_document(const DocumentInfo &info) override
    {
        start();
        if (title_.empty())
            title_ = info.name;
    }
    void begin_paragraph(const ParagraphLayout &layout) override { body_.begin_paragraph(*bodyOut_, layout); }
    void end_paragraph(ParagraphEnd) override { body_.end_paragraph(*bodyOut_); }
    void text(std::string_view utf8, size_t, Attrs attrs) override { body_.text(*bodyOut_, utf8, attrs); }
    void tab(const TabEvent &, Attrs attrs) override { body_.tab(*bodyOut_, attrs); }
    // A text:tab goes to the paragraph's next stop in the reader: where it
    // takes the text is not written.
    bool wants_tab_positions() const override { return false; }
    void mark(Attrs attrs) override { body_.mark(*bodyOut_, attrs); }
    void begin_region(int32_t kind) override { body_.begin_region(*bodyOut_, kind); }
    void end_region() override { body_.end_region(*bodyOut_); }

protected:
    // Sets bodyOut_ the first time; does nothing after.
    virtual void start() = 0;
    virtual void finish() = 0;

    OdfText body_;
    const FormatOptions options_;
    Writer *bodyOut_ = nullptr;
    std::string title_; // the first document's name
};

} // namespace enwhost

#endif

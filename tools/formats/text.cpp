// Plain text.  Each paragraph is one line, ended by a line feed; a tab is a
// tab character; a mark has no character to show.  The layer ends a
// paragraph at the start and the end of a region and at the end of the text
// only when something is in it, so every region starts on a line of its
// own.  The text is UTF-8 through the code page (or the bytes unchanged
// with raw).  Between documents written to one output stands a line
// holding a form feed (U+000C), the page break of plain text.  Text asks
// for no layout and no attributes, so the filter makes none of those calls.
#include <algorithm>
#include <cstring>

#include "formats.h"

namespace enwhost {

namespace {

class TextGenerator : public DocumentListener {
public:
    explicit TextGenerator(Writer &out) : out_(out) {}

    bool wants_layout() const override { return false; }
    // A tab is a tab character wherever it takes the text.
    bool wants_tab_positions() const override { return false; }
    // Documents in one output are told apart by a line holding a form feed.
    void begin_document(const DocumentInfo &info) override
    {
        if (info.index > 0)
            out_.put("\f\n", 2);
    }
    void text(std::string_view utf8, size_t, Attrs) override { out_.put(utf8.data(), utf8.size()); }
    void tab(const TabEvent &, Attrs) override { out_.put('\t'); }
    void tabs(const TabEvent *, size_t count, Attrs attrs) override { tab_row(count, attrs); }
    void tab_row(size_t count, Attrs) override
    {
        while (count > 0) {
            const size_t n = std::min(count, Writer::CAPACITY);
            std::memset(out_.room(n), '\t', n);
            out_.commit(n);
            count -= n;
        }
    }
    void end_paragraph(ParagraphEnd) override { out_.put('\n'); }

private:
    Writer &out_;
};

} // namespace

std::unique_ptr<DocumentListener> make_text(Writer &out, const Charset &, const FormatOptions &)
{
    return std::unique_ptr<DocumentListener>(new TextGenerator(out));
}

} // namespace enwhost

// One self-contained HTML5 page.  Each document is an <article>; each
// paragraph a <p> whose inline style carries its margins, indents and
// alignment (twips / 20 = points); each region a <div class="region
// region-K"> around its paragraphs, K the kind SoRegion gave.  Character
// attributes are spans with the classes a2, a3, a4, a10 and a11, after the
// SoCharAttr id; the stylesheet shows a2 bold, a3 underlined, a4 italic,
// a11 struck through and a10 shaded.
//
// Paragraphs are collected until their break and then written with the
// layout in force at the break, so that a full-width line gets the
// full-width margins the filter sends just before it.  The text is set in a
// monospaced face at 12 points, where one character is one ruler column
// (144 twips, 7.2 points), which lets each tab become a span as wide as the
// columns up to its stop.
#include <algorithm>
#include <cstdio>

#include "sinks.h"

namespace enwconv {

namespace {

const char STYLESHEET[] =
    "body{margin:36pt;background:#fff;color:#000}\n"
    "article{font:12pt/1.25 \"DejaVu Sans Mono\",\"Liberation Mono\",\"Courier New\",monospace}\n"
    "article p{margin-top:0;margin-bottom:0;min-height:1.25em;white-space:pre-wrap;overflow-wrap:break-word}\n"
    ".tab{display:inline-block;overflow:hidden;vertical-align:bottom;white-space:pre}\n"
    ".mark::before{content:\"\\25C6\";color:#888}\n"
    ".region{margin:0.5em 0;background:#f4f4f4}\n"
    ".a2{font-weight:bold}\n"
    ".a3{text-decoration:underline}\n"
    ".a4{font-style:italic}\n"
    ".a3.a11{text-decoration:underline line-through}\n"
    ".a11{text-decoration:line-through}\n"
    ".a10{background:#ddd}\n";

// Twips as points, with up to two decimals.
std::string pt(long twips)
{
    long hundredths = twips * 5; // 1 twip = 0.05 pt
    bool neg = hundredths < 0;
    if (neg)
        hundredths = -hundredths;
    char buf[32];
    long whole = hundredths / 100, frac = hundredths % 100;
    if (frac == 0)
        std::snprintf(buf, sizeof buf, "%s%ldpt", neg ? "-" : "", whole);
    else if (frac % 10 == 0)
        std::snprintf(buf, sizeof buf, "%s%ld.%ldpt", neg ? "-" : "", whole, frac / 10);
    else
        std::snprintf(buf, sizeof buf, "%s%ld.%02ldpt", neg ? "-" : "", whole, frac);
    return buf;
}

// Twips as character widths (one column is 144 twips), two decimals.
std::string ch(long twips)
{
    long hundredths = (twips * 100 + 72) / 144;
    char buf[32];
    if (hundredths % 100 == 0)
        std::snprintf(buf, sizeof buf, "%ldch", hundredths / 100);
    else
        std::snprintf(buf, sizeof buf, "%ld.%02ldch", hundredths / 100, hundredths % 100);
    return buf;
}

void escape_into(std::string &out, const std::string &utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

const int ATTR_IDS[] = {2, 3, 4, 10, 11};
const unsigned KNOWN_ATTRS = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 10 | 1u << 11;

struct Item {
    enum Kind { Run, Tab, Mark } kind;
    unsigned attrs;  // bit `id` for each attribute id on
    std::string raw; // Run: the character codes
};

class HtmlSink : public Sink {
public:
    HtmlSink(Writer &out, Charset &cs) : out_(out), cs_(cs) {}

    void begin_document(const std::string &name) override
    {
        if (!headWritten_)
            write_head(name);
        out_.put("<article class=\"enw-document\">\n");
    }
    void end_document() override
    {
        flush_paragraph();
        while (openRegions_ > 0)
            close_region();
        out_.put("</article>\n");
        reset_layout();
    }
    void end_output() override
    {
        if (!headWritten_)
            write_head("enwconv");
        out_.put("</body>\n</html>\n");
    }

    void so_char(int32_t c) override
    {
        if (items_.empty() || items_.back().kind != Item::Run || items_.back().attrs != attrs_)
            items_.push_back(Item{Item::Run, attrs_, {}});
        items_.back().raw.push_back(static_cast<char>(c));
    }
    void so_special_char(int32_t kind, int32_t code) override
    {
        if (kind == 1 && code == 1)
            items_.push_back(Item{Item::Tab, attrs_, {}});
        else
            items_.push_back(Item{Item::Mark, attrs_, {}});
    }
    void so_char_attr(int32_t id, int32_t on) override
    {
        if (id < 0 || id > 31)
            return;
        if (on)
            attrs_ |= 1u << id;
        else
            attrs_ &= ~(1u << id);
    }
    void so_char_height(int32_t h) override { height_ = h; }
    void so_para_align(int32_t a) override { align_ = a; }
    void so_para_indents(int32_t l, int32_t r, int32_t f) override
    {
        indLeft_ = l;
        indRight_ = r;
        indFirst_ = f;
    }
    void so_tabs_begin() override { building_.clear(); }
    void so_tab_stop(const TabRecord &t) override { building_.push_back(t); }
    void so_tabs_end() override
    {
        tabs_ = building_;
        std::stable_sort(tabs_.begin(), tabs_.end(),
                         [](const TabRecord &a, const TabRecord &b) { return a.Position < b.Position; });
    }
    void so_para_margins(int32_t l, int32_t r) override
    {
        marginLeft_ = l;
        marginRight_ = r;
    }
    void so_region(int32_t kind, int32_t) override
    {
        flush_paragraph();
        open_region(kind);
    }
    void so_break(int32_t type) override
    {
        switch (type) {
        case SO_BREAK_PARAGRAPH:
            write_paragraph();
            // An indent code sets the indent of its own paragraph; the next
            // one starts at the ruler's left margin, as after a return.
            indLeft_ = indFirst_ = marginLeft_;
            indRight_ = 0;
            break;
        case SO_BREAK_REGION_START:
        case SO_BREAK_END:
            flush_paragraph();
            break;
        case SO_BREAK_REGION_END:
            flush_paragraph();
            if (openRegions_ > 0)
                close_region();
            break;
        default:
            break;
        }
    }
    void resume(const HostMark &m) override
    {
        for (int32_t kind : m.regions)
            open_region(kind);
    }

private:
    void write_head(const std::string &title)
    {
        headWritten_ = true;
        std::string s = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"";
        s += cs_.raw() ? "windows-1252" : "utf-8";
        s += "\">\n<meta name=\"generator\" content=\"enwconv " ENWFILTER_VERSION_STRING "\">\n<title>";
        escape_into(s, title);
        s += "</title>\n<style>\n";
        s += STYLESHEET;
        s += "</style>\n</head>\n<body>\n";
        out_.put(s);
    }

    void reset_layout()
    {
        marginLeft_ = 0;
        marginRight_ = 11520;
        indLeft_ = indRight_ = indFirst_ = 0;
        align_ = 1;
        height_ = 24;
        attrs_ = 0;
        tabs_.clear();
    }

    void open_region(int32_t kind)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "<div class=\"region region-%d\">\n", static_cast<int>(kind));
        out_.put(buf);
        openRegions_++;
    }
    void close_region()
    {
        out_.put("</div>\n");
        openRegions_--;
    }

    void flush_paragraph()
    {
        if (!items_.empty())
            write_paragraph();
    }

    // Where the text after a tab starts: at the first stop that places the
    // text, as the stop's type says, beyond `pos`; without one, at the next
    // multiple of half an inch (720 twips).
    long tab_target(long pos, size_t next) const
    {
        long width = 0, dot = -1;
        for (size_t i = next; i < items_.size() && items_[i].kind != Item::Tab; ++i) {
            if (items_[i].kind != Item::Run)
                continue;
            for (char c : items_[i].raw) {
                if (dot < 0 && c == '.')
                    dot = width;
                width++;
            }
        }
        for (const TabRecord &t : tabs_) {
            long start = t.Position;
            if (t.Type == 3)
                start -= width * 144 / 2;
            else if (t.Type == 4)
                start -= (dot >= 0 ? dot : width) * 144;
            else if (t.Type == 2)
                start -= width * 144;
            if (start > pos)
                return start;
        }
        return (pos / 720 + 1) * 720;
    }

    void write_paragraph()
    {
        long left = indLeft_, first = indFirst_;
        // The right margin's column is the last one a line may fill.
        long right = static_cast<long>(marginRight_) - indRight_ + 144;
        long width = std::max(right - left, 144L);
        std::string s = "<p style=\"margin-left:" + pt(left) + ";width:" + pt(width);
        if (first != left)
            s += ";text-indent:" + pt(first - left);
        if (align_ == 4)
            s += ";text-align:justify";
        if (height_ > 0 && height_ != 24)
            s += ";font-size:" + pt(height_ * 10); // half points
        s += "\">";

        long pos = first;
        std::string utf8;
        for (size_t i = 0; i < items_.size(); ++i) {
            const Item &it = items_[i];
            std::string body;
            if (it.kind == Item::Run) {
                utf8.clear();
                cs_.convert(reinterpret_cast<const uint8_t *>(it.raw.data()), it.raw.size(), utf8);
                if (i + 1 == items_.size() || items_[i + 1].kind != Item::Run)
                    cs_.finish(utf8);
                escape_into(body, utf8);
                pos += static_cast<long>(it.raw.size()) * 144;
            } else if (it.kind == Item::Tab) {
                long to = tab_target(pos, i + 1);
                body = "<span class=\"tab\" style=\"width:" + ch(to - pos) + "\">\t</span>";
                pos = to;
            } else {
                body = "<span class=\"mark\"></span>";
            }
            if ((it.attrs & KNOWN_ATTRS) != 0 && it.kind != Item::Tab) {
                s += "<span class=\"";
                bool firstClass = true;
                for (int id : ATTR_IDS) {
                    if (!(it.attrs & (1u << id)))
                        continue;
                    if (!firstClass)
                        s += ' ';
                    s += "a" + std::to_string(id);
                    firstClass = false;
                }
                s += "\">" + body + "</span>";
            } else {
                s += body;
            }
        }
        s += "</p>\n";
        out_.put(s);
        items_.clear();
    }

    Writer &out_;
    Charset &cs_;
    bool headWritten_ = false;
    int openRegions_ = 0;

    int32_t marginLeft_ = 0, marginRight_ = 11520;
    int32_t indLeft_ = 0, indRight_ = 0, indFirst_ = 0;
    int32_t align_ = 1, height_ = 24;
    unsigned attrs_ = 0;
    std::vector<TabRecord> tabs_, building_;
    std::vector<Item> items_;
};

} // namespace

std::unique_ptr<Sink> make_html_sink(Writer &out, Charset &charset)
{
    return std::unique_ptr<Sink>(new HtmlSink(out, charset));
}

} // namespace enwconv

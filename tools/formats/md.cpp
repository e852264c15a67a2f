// Markdown: CommonMark with the common (GitHub) extensions.  The rules:
//
// - Each paragraph is one Markdown paragraph, followed by a blank line; an
//   empty one is written as "&nbsp;", since Markdown has no empty
//   paragraph, so the paragraphs keep their count and order.
// - Bold is **...**, italics *...*, both ***...***, strike-through ~~...~~.
//   Where a delimiter could not open or close at that place by CommonMark's
//   rules (inside a word next to punctuation, or touching the delimiter of
//   the run beside it), the run takes the HTML elements <strong>, <em> and
//   <del> instead.  Underline, which Markdown lacks, is <u>...</u>; shading
//   is <mark>...</mark>.  Spaces at either end of a run are written outside
//   its markup (attributes on spaces alone are not shown).
// - A tab is the character reference &#9;, so that it stays a tab and a tab
//   at the start of a line does not begin a code block.  A space that
//   Markdown would fold or strip (at the start or the end of a paragraph,
//   or after another space) is &#32;.
// - Every character that could be read as markup is escaped with a
//   backslash: \ ` * _ [ ] < > | ~ & @ everywhere, # + - = at the start of
//   a paragraph, the "." or ")" after leading digits, and the ":" of "://"
//   and the "." of "www." that would make a bare link, and a ":" before a
//   letter, digit, "_", "+" or "-" (an emoji's name).
// - A mark (marker code 10, which has no character) is an empty
//   <span class="mark"></span>, as in the HTML.
// - A control code, which only --encoding raw lets through, is its
//   character reference (&#N;).
// - A region is a block quote ("> " before each line), nested regions
//   nested quotes, at most MAX_REGION_DEPTH deep (deeper regions stay in
//   the quote of the last level, so the output stays linear in the
//   document); its kind is not kept.
// - Layout (margins, indents, alignment, tab stops, character height) has no
//   Markdown form and is not written: --to html, odt or docx keep it.
// - Several documents in one output are separated by a thematic break
//   (a line "---").
// - An attribute id beyond the five (the filter sends none) is not shown;
//   with --encoding raw the bytes beyond ASCII pass unchanged.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "formats.h"
#include "markup.h"

namespace enwhost {

namespace {

const Attrs DELIMITED_ATTRS = ATTR_BOLD | ATTR_ITALIC | ATTR_STRIKE;
const Attrs SHOWN_ATTRS = DELIMITED_ATTRS | ATTR_UNDERLINE | ATTR_SHADED;

// What a character is to CommonMark's delimiter rules.
enum class Class { Edge, Space, Punct, Word, Delimiter };

constexpr bool ascii_punct(unsigned char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The code point starting at s[i] (0 where it is cut short).
uint32_t code_point_at(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        if (i + k >= s.size())
            return 0;
        cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return cp;
}
// Where the code point ending at s[end - 1] starts.
size_t code_point_start(std::string_view s, size_t end)
{
    size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}
constexpr bool unicode_space(uint32_t cp)
{
    return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// A character beside a delimiter, outside the run: a character beyond ASCII
// counts as a letter, the stricter case there.
constexpr Class outer_class(uint32_t cp)
{
    if (cp >= FIRST_NON_ASCII)
        return unicode_space(cp) ? Class::Space : Class::Word;
    if (cp == ' ' || cp == '\t')
        return Class::Space;
    if (cp == '*' || cp == '~')
        return Class::Delimiter;
    if (ascii_punct(static_cast<unsigned char>(cp)))
        return Class::Punct;
    return Class::Word;
}
// The first or last character of the run itself: beyond ASCII it counts as
// punctuation, the stricter case there.
constexpr Class inner_class(uint32_t cp)
{
    if (cp >= FIRST_NON_ASCII)
        return unicode_space(cp) ? Class::Space : Class::Punct;
    if (cp == ' ')
        return Class::Space;
    if (ascii_punct(static_cast<unsigned char>(cp)))
        return Class::Punct;
    return Class::Word;
}

// outer_class and inner_class of each ASCII character, looked up where a
// run's first or last byte is ASCII (nearly every run).
struct AsciiClasses {
    Class outer[FIRST_NON_ASCII];
    Class inner[FIRST_NON_ASCII];
};
constexpr AsciiClasses ascii_classes()
{
    AsciiClasses t{};
    for (uint32_t c = 0; c < FIRST_NON_ASCII; ++c) {
        t.outer[c] = outer_class(c);
        t.inner[c] = inner_class(c);
    }
    return t;
}
constexpr AsciiClasses ASCII_CLASSES = ascii_classes();

// The classes of the first and the last character of a text that is not
// empty.
Class outer_class_of_first(std::string_view s)
{
    const auto c = static_cast<unsigned char>(s[0]);
    return c < FIRST_NON_ASCII ? ASCII_CLASSES.outer[c] : outer_class(code_point_at(s, 0));
}
[[gnu::noinline]] Class outer_class_of_last_beyond_ascii(std::string_view s)
{
    return outer_class(code_point_at(s, code_point_start(s, s.size())));
}
Class outer_class_of_last(std::string_view s)
{
    const auto c = static_cast<unsigned char>(s.back());
    return c < FIRST_NON_ASCII ? ASCII_CLASSES.outer[c] : outer_class_of_last_beyond_ascii(s);
}
Class inner_class_of_first(std::string_view s)
{
    const auto c = static_cast<unsigned char>(s[0]);
    return c < FIRST_NON_ASCII ? ASCII_CLASSES.inner[c] : inner_class(code_point_at(s, 0));
}
Class inner_class_of_last(std::string_view s)
{
    const auto c = static_cast<unsigned char>(s.back());
    return c < FIRST_NON_ASCII ? ASCII_CLASSES.inner[c] : inner_class(code_point_at(s, code_point_start(s, s.size())));
}

constexpr bool open_side_safe(Class outer, Class inner, bool severalKinds)
{
    if (inner == Class::Space || outer == Class::Delimiter)
        return false;
    if (outer == Class::Edge || outer == Class::Space || outer == Class::Punct)
        return true;
    return !severalKinds && inner == Class::Word; // inside a word
}

// open_side_safe for every case, looked up per run.
constexpr size_t CLASSES = static_cast<size_t>(Class::Delimiter) + 1;
struct SideSafety {
    bool safe[2][CLASSES][CLASSES]; // [several kinds][outer][inner]
};
constexpr SideSafety side_safety()
{
    SideSafety t{};
    for (size_t several = 0; several < 2; ++several)
        for (size_t outer = 0; outer < CLASSES; ++outer)
            for (size_t inner = 0; inner < CLASSES; ++inner)
                t.safe[several][outer][inner] =
                    open_side_safe(static_cast<Class>(outer), static_cast<Class>(inner), several != 0);
    return t;
}
constexpr SideSafety SIDE_SAFETY = side_safety();

// The markup around a run's text for one combination of the shown
// attributes, made once: the tags of underline and shading outside, then
// the delimiters of bold, italics and strike-through, or their HTML
// elements where the delimiters could not open or close (by_tags).
constexpr size_t MARKUP_MOST = 32; // "</em></strong></del></mark></u>" and its NUL
struct Markup {
    char bytes[MARKUP_MOST];
    uint8_t length;
};
struct RunMarkup {
    Markup open[2], close[2]; // [by_tags]
    bool tags;                // underline or shading: an HTML tag at each side
    bool delimited;           // bold, italics or strike-through
    bool severalKinds;        // strike-through with bold or italics
};
constexpr void append(Markup &m, const char *s)
{
    while (*s != '\0')
        m.bytes[m.length++] = *s++;
}
constexpr RunMarkup run_markup(size_t index)
{
    const bool bold = index & 1, underline = index & 2, italic = index & 4, shaded = index & 8, strike = index & 16;
    RunMarkup r{};
    r.tags = underline || shaded;
    r.delimited = bold || italic || strike;
    r.severalKinds = strike && (bold || italic);
    const char *emph = bold && italic ? "***" : bold ? "**" : italic ? "*" : "";
    for (int byTags = 0; byTags < 2; ++byTags) {
        Markup &open = r.open[byTags], &close = r.close[byTags];
        if (underline)
            append(open, "<u>");
        if (shaded)
            append(open, "<mark>");
        if (byTags) {
            if (strike)
                append(open, "<del>");
            if (bold)
                append(open, "<strong>");
            if (italic)
                append(open, "<em>");
            if (italic)
                append(close, "</em>");
            if (bold)
                append(close, "</strong>");
            if (strike)
                append(close, "</del>");
        } else {
            if (strike)
                append(open, "~~");
            append(open, emph);
            append(close, emph);
            if (strike)
                append(close, "~~");
        }
        if (shaded)
            append(close, "</mark>");
        if (underline)
            append(close, "</u>");
    }
    return r;
}
struct RunMarkups {
    RunMarkup of[KNOWN_ATTRS_COMBINATIONS]; // by known_attrs_index
};
constexpr RunMarkups run_markups()
{
    RunMarkups t{};
    for (size_t i = 0; i < KNOWN_ATTRS_COMBINATIONS; ++i)
        t.of[i] = run_markup(i);
    return t;
}
constexpr RunMarkups RUN_MARKUPS = run_markups();

// The characters escaped with a backslash wherever they stand.
constexpr bool needs_escape(unsigned char c)
{
    switch (c) {
    case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '|': case '~':
    case '&': case '@':
        return true;
    default:
        return false;
    }
}

// The bytes that need no look once the paragraph has more than digits (at
// its start the digits before a "." or ")" count): all but controls, the
// space, the characters escaped everywhere and ":" and ".", whose escape
// depends on what stands around them.
struct Ordinary {
    bool bytes[256];
};
constexpr Ordinary ordinary_bytes()
{
    Ordinary o{};
    for (int c = 0; c < 256; ++c)
        o.bytes[c] = c > ' ' && !needs_escape(static_cast<unsigned char>(c)) && c != ':' && c != '.';
    return o;
}
constexpr Ordinary ORDINARY = ordinary_bytes();

// A byte's look once the paragraph has more than digits, as bits: QUIET
// says when a byte goes out as it is (always, or after a byte that is not
// a space, or after one that cannot end a "www"), QUIET_AFTER which of
// those the byte before it allows.
constexpr uint8_t ALWAYS = 1, NOT_AFTER_SPACE = 2, NOT_AFTER_W = 4;
struct ByteBits {
    uint8_t bytes[256];
};
constexpr ByteBits quiet_bytes()
{
    ByteBits b{};
    for (int c = 0; c < 256; ++c)
        b.bytes[c] = ORDINARY.bytes[c] ? ALWAYS : c == ' ' ? NOT_AFTER_SPACE : c == '.' ? NOT_AFTER_W : 0;
    return b;
}
constexpr ByteBits quiet_after_bytes()
{
    ByteBits b{};
    for (int c = 0; c < 256; ++c)
        b.bytes[c] = ALWAYS | (c != ' ' ? NOT_AFTER_SPACE : 0) | (c != 'w' && c != 'W' ? NOT_AFTER_W : 0);
    return b;
}
constexpr ByteBits QUIET = quiet_bytes();
constexpr ByteBits QUIET_AFTER = quiet_after_bytes();

class MarkdownGenerator : public DocumentListener {
public:
    explicit MarkdownGenerator(Writer &out) : out_(out) {}

    void begin_document(const DocumentInfo &info) override
    {
        if (info.index > 0)
            put("---\n\n");
    }

    void begin_paragraph(const ParagraphLayout &) override
    {
        quote_prefix();
        atStart_ = true;
        empty_ = true;
        spaces_ = 0;
        last_ = Class::Edge;
        digitsOnly_ = true;
        sawDigit_ = false;
    }
    void end_paragraph(ParagraphEnd) override
    {
        flush_run(Class::Edge);
        while (spaces_ > 0) {
            put("&#32;");
            --spaces_;
        }
        if (empty_)
            put("&nbsp;");
        put("\n");
        quote_prefix_bare();
        put("\n");
    }

    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        if (haveRun_)
            flush_run(first_class_of(utf8, attrs));
        if (!needs_next(utf8, attrs)) {
            write_run(utf8, attrs, Class::Edge);
            return;
        }
        if (utf8.size() > runCapacity_) {
            runCapacity_ = std::max(utf8.size(), 2 * runCapacity_);
            run_.reset(new char[runCapacity_]);
        }
        std::memcpy(run_.get(), utf8.data(), utf8.size());
        runLength_ = utf8.size();
        runAttrs_ = attrs;
        haveRun_ = true;
    }
    void tab(const TabEvent &, Attrs) override
    {
        flush_run(Class::Punct); // "&"
        put_spaces();
        put("&#9;");
        wrote(Class::Punct);
    }
    // A tab goes out as a tab character, not as the column it takes the
    // text to.
    bool wants_tab_positions() const override { return false; }
    void mark(Attrs) override
    {
        flush_run(Class::Punct); // "<"
        put_spaces();
        put("<span class=\"mark\"></span>");
        wrote(Class::Punct);
    }

    void begin_region(int32_t) override
    {
        depth_++;
        quote_prefix_bare();
        put("\n");
    }
    void end_region() override
    {
        if (depth_ > 0)
            depth_--;
        put("\n");
    }

private:
    void put(const char *s) { out_.put(s, std::char_traits<char>::length(s)); }
    void put(std::string_view s) { out_.put(s.data(), s.size()); }

    int quotes() const { return depth_ < static_cast<size_t>(MAX_REGION_DEPTH) ? static_cast<int>(depth_) : MAX_REGION_DEPTH; }
    void quote_prefix()
    {
        for (int i = 0; i < quotes(); ++i)
            put("> ");
    }
    // The prefix of a blank line inside the quotes.
    void quote_prefix_bare()
    {
        for (int i = 0; i < quotes(); ++i)
            put(i + 1 < quotes() ? "> " : ">");
    }

    void wrote(Class c)
    {
        last_ = c;
        atStart_ = false;
        empty_ = false;
        digitsOnly_ = false;
    }

    // The spaces held back: the first as a space unless the paragraph
    // starts here, the others as &#32;.
    void put_spaces()
    {
        if (spaces_ == 1 && !atStart_) { // the usual space between words
            out_.put(' ');
            wrote(Class::Space);
            spaces_ = 0;
        } else if (spaces_ > 0) {
            put_several_spaces();
        }
    }
    [[gnu::noinline]] void put_several_spaces()
    {
        for (int i = 0; i < spaces_; ++i) {
            if (i == 0 && !atStart_)
                put(" ");
            else
                put("&#32;");
            wrote(Class::Space);
        }
        if (spaces_ > 0)
            last_ = Class::Space;
        spaces_ = 0;
    }

    // How the output of a run that comes next starts, for the run before it.
    static Class first_class_of(std::string_view s, Attrs attrs)
    {
        if (s.empty())
            return Class::Edge;
        if (s[0] == ' ')
            return Class::Space;
        if (attrs & (ATTR_UNDERLINE | ATTR_SHADED))
            return Class::Punct; // "<"
        if (attrs & DELIMITED_ATTRS)
            return Class::Delimiter; // "*", "~" or "<": the stricter
        if (needs_escape(static_cast<unsigned char>(s[0])))
            return Class::Punct; // "\"
        return outer_class_of_first(s);
    }

    // Whether a run's output depends on what follows it: delimiters that
    // close at its end, with no space after its text and no tag between.
    static bool needs_next(std::string_view s, Attrs attrs)
    {
        const Attrs shown = attrs & SHOWN_ATTRS;
        return (shown & DELIMITED_ATTRS) != 0 && (shown & (ATTR_UNDERLINE | ATTR_SHADED)) == 0 && !s.empty() &&
               s.back() != ' ';
    }

    // The run held back, now that what follows it is known (`next`: the
    // class of the character after it).
    void flush_run(Class next)
    {
        if (!haveRun_)
            return;
        haveRun_ = false;
        write_run(std::string_view(run_.get(), runLength_), runAttrs_, next);
    }

    // A run's text with its attributes' markup; `next` counts only where
    // needs_next says so.
    void write_run(std::string_view s, Attrs attrs, Class next)
    {
        size_t lead = 0, trail = 0;
        while (lead < s.size() && s[lead] == ' ')
            ++lead;
        while (trail < s.size() - lead && s[s.size() - 1 - trail] == ' ')
            ++trail;
        spaces_ += static_cast<int>(lead);
        std::string_view core = s.substr(lead, s.size() - lead - trail);
        if (core.empty()) {
            spaces_ += static_cast<int>(trail);
            return;
        }
        const Attrs shown = attrs & SHOWN_ATTRS;
        put_spaces();
        if (shown == 0) {
            put_text(core);
        } else {
            const RunMarkup &markup = RUN_MARKUPS.of[known_attrs_index(shown)];
            bool byTags = false;
            Class end = Class::Punct; // ">"
            if (markup.delimited) {
                const Class before = markup.tags ? Class::Punct : last_;
                const Class after = trail > 0 ? Class::Space : markup.tags ? Class::Punct : next;
                const auto &safe = SIDE_SAFETY.safe[markup.severalKinds];
                byTags = !(safe[static_cast<size_t>(before)][static_cast<size_t>(inner_class_of_first(core))] &&
                           safe[static_cast<size_t>(after)][static_cast<size_t>(inner_class_of_last(core))]);
                if (!byTags && !markup.tags)
                    end = Class::Delimiter;
                wrote(end);
            }
            put_markup(markup.open[byTags]);
            put_text(core);
            put_markup(markup.close[byTags]);
            wrote(end);
        }
        spaces_ += static_cast<int>(trail);
    }

    // A piece of markup, copied whole where it goes.
    void put_markup(const Markup &m)
    {
        char *at = out_.room(MARKUP_MOST);
        std::memcpy(at, m.bytes, MARKUP_MOST);
        out_.commit(m.length);
    }

    // Text with no space at either end, escaped; spaces inside it after a
    // space become &#32;.  Once the paragraph has more than digits, words
    // of letters, digits, bytes beyond ASCII and single spaces, and then
    // the ordinary bytes, go out with no look at each.
    void put_text(std::string_view s)
    {
        // The usual case, a text of quiet bytes alone, here; the rest from
        // the first byte that needs a look, out of line.
        size_t i = 0;
        if (!digitsOnly_)
            i = past_quiet_bytes(s.data(), s.size());
        if (i < s.size()) {
            put_text_from(s, i);
            return;
        }
        put(s);
        last_ = outer_class_of_last(s);
        atStart_ = false;
        empty_ = false;
    }
    // put_text from s[start], the first byte that may need a look.
    [[gnu::noinline]] void put_text_from(std::string_view s, size_t start)
    {
        const char *const p = s.data();
        const size_t n = s.size();
        size_t from = 0;
        auto replace = [&](size_t i, const char *with, size_t count) {
            put(s.substr(from, i - from));
            out_.put(with, count);
            from = i + 1;
        };
        for (size_t i = start; i < n; ++i) {
            if (!digitsOnly_) {
                if (i > 0)
                    i = past_quiet_words(p, n, i);
                while (i < n && quiet_byte(p, i))
                    ++i;
                if (i == n)
                    break;
            }
            const auto c = static_cast<unsigned char>(p[i]);
            if (c < ' ') {
                char ref[8];
                int len = std::snprintf(ref, sizeof ref, "&#%d;", c);
                replace(i, ref, static_cast<size_t>(len));
                digitsOnly_ = false;
                continue;
            }
            if (c == ' ') {
                if (i > 0 && p[i - 1] == ' ')
                    replace(i, "&#32;", 5);
                digitsOnly_ = false;
                continue;
            }
            const bool escape = needs_escape(c) ||
                                (atStart_ && i == 0 && (c == '#' || c == '+' || c == '-' || c == '=')) ||
                                ((c == '.' || c == ')') && digitsOnly_ && sawDigit_) ||
                                (c == ':' && (s.substr(i, 3) == "://" || emoji_start(s, i))) || (c == '.' && bare_www(s, i));
            if (c >= '0' && c <= '9')
                sawDigit_ = true;
            else
                digitsOnly_ = false;
            if (escape) {
                const char esc[2] = {'\\', static_cast<char>(c)};
                replace(i, esc, 2);
            }
        }
        put(s.substr(from));
        last_ = outer_class_of_last(s);
        atStart_ = false;
        empty_ = false;
    }

    // Where the bytes at the start of a text that go out as they are once
    // the paragraph has more than digits end (quiet_byte), with the byte
    // before each carried from the last look.
    static size_t past_quiet_bytes(const char *p, size_t n)
    {
        unsigned allowed = QUIET_AFTER.bytes[0]; // the start of a text allows every case
        size_t i = 0;
        for (; i < n; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            if ((QUIET.bytes[c] & allowed) == 0)
                break;
            allowed = QUIET_AFTER.bytes[c];
        }
        return i;
    }
    // Whether p[i] goes out as it is once the paragraph has more than
    // digits: an ordinary byte, a space after another character, or a "."
    // after a character that cannot end a "www" (QUIET and QUIET_AFTER).
    static bool quiet_byte(const char *p, size_t i)
    {
        const auto c = static_cast<unsigned char>(p[i]);
        const auto before = static_cast<unsigned char>(i > 0 ? p[i - 1] : 0);
        return (QUIET.bytes[c] & QUIET_AFTER.bytes[before]) != 0;
    }

    // Where the words from `i` (past the text's first byte) that need no
    // look end: words of eight letters, digits, bytes beyond ASCII and
    // spaces, with no space after a space (the byte before `i` counted).
    static size_t past_quiet_words(const char *p, size_t n, size_t i)
    {
        using namespace word_scan;
        constexpr uint64_t FIRST_BYTE = 0x80, LOWER_CASE = ONES * 0x20;
        for (; i + WORD <= n; i += WORD) {
            const uint64_t w = load(p + i);
            const uint64_t high = w & HIGH_BITS, low7 = w & LOW_BITS;
            const uint64_t spaces = bytes_between(low7, ' ', ' ') & ~high;
            const uint64_t quiet = high | spaces | bytes_between(low7 | LOWER_CASE, 'a', 'z') |
                                   bytes_between(low7, '0', '9');
            const uint64_t afterSpace = spaces << 8 | (p[i - 1] == ' ' ? FIRST_BYTE : 0);
            if (quiet != HIGH_BITS || (spaces & afterSpace) != 0)
                break;
        }
        return i;
    }

    // ASCII letters and digits: the characters of a name or a word here,
    // whatever the locale.
    static bool ascii_alnum(unsigned char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // A ":" that could open an emoji's name (":smile:").
    static bool emoji_start(std::string_view s, size_t colon)
    {
        if (colon + 1 >= s.size())
            return false;
        const auto n = static_cast<unsigned char>(s[colon + 1]);
        return ascii_alnum(n) || n == '_' || n == '+' || n == '-';
    }

    // The "." of "www." at the start of a word.
    static bool bare_www(std::string_view s, size_t dot)
    {
        if (dot < 3)
            return false;
        for (size_t k = dot - 3; k < dot; ++k)
            if (s[k] != 'w' && s[k] != 'W')
                return false;
        return dot == 3 || !ascii_alnum(static_cast<unsigned char>(s[dot - 4]));
    }

    Writer &out_;
    size_t depth_ = 0;        // regions open
    bool atStart_ = true;     // nothing of the paragraph written yet
    bool empty_ = true;       // the paragraph has no content
    bool digitsOnly_ = true;  // only digits so far in the paragraph
    bool sawDigit_ = false;   // and at least one
    int spaces_ = 0;          // spaces held back until what follows them is known
    Class last_ = Class::Edge; // the last character written
    std::unique_ptr<char[]> run_; // the run held back
    size_t runLength_ = 0, runCapacity_ = 0;
    Attrs runAttrs_ = 0;
    bool haveRun_ = false;
};

} // namespace

std::unique_ptr<DocumentListener> make_md(Writer &out, const Charset &, const FormatOptions &)
{
    return std::unique_ptr<DocumentListener>(new MarkdownGenerator(out));
}

} // namespace enwhost

// The document events as JSON: every event with its values, under stable
// names (tools/formats/enwconv-events.schema.json).  One JSON document per
// output:
//
//   {"format":"enwconv-events","version":1,"generator":"enwconv 1.0.0",
//    "encoding":"CP437","documents":[
//   {"name":"letter.enw","events":[
//   {"event":"begin_paragraph","layout":{...}},
//   {"event":"text","text":"Dear","columns":4,"attrs":[]},
//   ...
//   ]}
//   ]}
//
// one event to a line so that the output streams and reads well; or, with
// the json-lines option, one event per line and nothing around them, each
// document opened by a begin_document event with its name and closed by
// end_document.  Text is UTF-8; with the raw code page, which has none,
// each byte above 127 is written as the code point of its value (U+0080
// to U+00FF).  A name that is not UTF-8 has its bytes beside it, in
// "name_bytes" (json_text.h).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats.h"
#include "json_text.h"

namespace enwhost {

namespace {

constexpr const char *FORMAT_NAME = "enwconv-events";
constexpr int FORMAT_VERSION = 1;

constexpr const char *attr_name(int32_t id)
{
    switch (id) {
    case SO_ATTR_BOLD: return "bold";
    case SO_ATTR_UNDERLINE: return "underline";
    case SO_ATTR_ITALIC: return "italic";
    case SO_ATTR_SHADED: return "shaded";
    case SO_ATTR_STRIKE: return "strike";
    default: return nullptr;
    }
}

// The attrs member of an event: every attribute on, by name, an id the
// names do not cover as "attr-N".
std::string attributes_member(Attrs attrs)
{
    std::string s = ",\"attrs\":[";
    bool first = true;
    for (int32_t id = 0; attrs != 0; ++id, attrs >>= 1) {
        if (!(attrs & 1))
            continue;
        if (!first)
            s += ',';
        first = false;
        if (const char *name = attr_name(id))
            s += std::string("\"") + name + "\"";
        else
            s += "\"attr-" + std::to_string(id) + "\"";
    }
    return s + "]";
}

// The longest attrs member: every id on.
constexpr size_t attributes_member_most()
{
    size_t n = sizeof ",\"attrs\":[]" - 1;
    for (int32_t id = 0; id < 32; ++id) {
        const char *name = attr_name(id);
        n += (id > 0 ? 1 : 0) + 2 + (name ? std::char_traits<char>::length(name) : sizeof "attr-" - 1 + (id < 10 ? 1 : 2));
    }
    return n;
}

const char *tab_type_name(int32_t type)
{
    switch (type) {
    case SO_TAB_LEFT: return "left";
    case SO_TAB_RIGHT: return "right";
    case SO_TAB_CENTER: return "center";
    case SO_TAB_DECIMAL: return "decimal";
    default: return nullptr;
    }
}

const char *align_name(int32_t align)
{
    switch (align) {
    case SO_ALIGN_LEFT: return "left";
    case SO_ALIGN_JUSTIFY: return "justify";
    default: return nullptr;
    }
}

const char *end_name(ParagraphEnd why)
{
    switch (why) {
    case ParagraphEnd::Break: return "break";
    case ParagraphEnd::Region: return "region";
    case ParagraphEnd::Text: return "text";
    }
    return "text";
}

class JsonGenerator : public DocumentListener {
public:
    JsonGenerator(Writer &out, const Charset &cs, bool lines)
        : out_(out), lines_(lines), as_(cs.raw() ? JsonText::Bytes : JsonText::Utf8)
    {
        // iconv's names do not depend on case: one spelling for each.
        encoding_ = cs.name();
        if (!cs.raw())
            for (char &c : encoding_)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }

    void begin_output(const OutputInfo &) override
    {
        if (lines_)
            return;
        put("{\"format\":");
        string(FORMAT_NAME);
        put(",\"version\":");
        number(FORMAT_VERSION);
        put(",\"generator\":");
        string("enwconv " ENWFILTER_VERSION_STRING);
        put(",\"encoding\":");
        string(encoding_);
        put(",\"documents\":[");
    }
    void end_output() override
    {
        if (!lines_)
            put("\n]}\n");
    }

    void begin_document(const DocumentInfo &info) override
    {
        if (lines_) {
            put("{\"event\":\"begin_document\",");
            put(json_name_members("name", info.name).c_str());
            put(",\"encoding\":");
            string(encoding_);
            put("}\n");
            return;
        }
        put(info.index == 0 ? "\n{" : ",\n{");
        put(json_name_members("name", info.name).c_str());
        put(",\"events\":[");
        firstEvent_ = true;
    }
    void end_document() override
    {
        if (lines_)
            put("{\"event\":\"end_document\"}\n");
        else
            put("\n]}");
    }

    void begin_paragraph(const ParagraphLayout &l) override
    {
        begin_event("{\"event\":\"begin_paragraph\"");
        put(",\"layout\":{\"marginLeft\":");
        number(l.marginLeft);
        put(",\"marginRight\":");
        number(l.marginRight);
        put(",\"indentLeft\":");
        number(l.indentLeft);
        put(",\"indentRight\":");
        number(l.indentRight);
        put(",\"indentFirst\":");
        number(l.indentFirst);
        put(",\"align\":");
        name_or_number(align_name(l.align), l.align);
        put(",\"charHeight\":");
        number(l.charHeight);
        put(",\"tabs\":[");
        for (size_t i = 0; i < l.tabs.size(); ++i) {
            if (i > 0)
                put(",");
            tab_stop(l.tabs[i]);
        }
        put("]}");
        end_event();
    }
    void end_paragraph(ParagraphEnd why) override
    {
        begin_event("{\"event\":\"end_paragraph\"");
        put(",\"end\":");
        string(end_name(why));
        end_event();
    }

    // The most frequent event, written in place in the output's buffer:
    // its opening with the separator before it, the text, the columns and
    // the attributes.
    void text(std::string_view utf8, size_t columns, Attrs attrs) override
    {
        const size_t most = EVENT_MOST + JSON_ESCAPE_MAX * utf8.size();
        if (most > Writer::CAPACITY) { // a long run: in pieces
            begin_event("{\"event\":\"text\"");
            put(",\"text\":");
            string(utf8);
            put(",\"columns\":");
            number(static_cast<long long>(columns));
            attributes(attrs);
            end_event();
            return;
        }
        InPlace w(out_, most);
        separator(w);
        w.literal("{\"event\":\"text\",\"text\":\"");
        w.at() = put_json_text(w.at(), utf8, as_);
        w.literal("\",\"columns\":");
        w.decimal(static_cast<long long>(columns));
        attributes(w, attrs);
        close(w);
    }
    void tab(const TabEvent &t, Attrs attrs) override
    {
        InPlace w(out_, EVENT_MOST);
        separator(w);
        w.literal("{\"event\":\"tab\",\"from\":");
        w.decimal(t.from);
        w.literal(",\"to\":");
        w.decimal(t.to);
        w.literal(",\"stop\":");
        if (t.hasStop) {
            w.literal("{\"type\":");
            if (const char *name = tab_type_name(t.stop.type)) {
                w.byte('"');
                w.bytes(name, std::strlen(name));
                w.byte('"');
            } else {
                w.decimal(t.stop.type);
            }
            w.literal(",\"position\":");
            w.decimal(t.stop.position);
            if (t.stop.type == SO_TAB_DECIMAL) {
                w.literal(",\"decimalChar\":");
                w.decimal(t.stop.decimalChar);
            }
            w.byte('}');
        } else {
            w.literal("null");
        }
        attributes(w, attrs);
        close(w);
    }
    void mark(Attrs attrs) override
    {
        begin_event("{\"event\":\"mark\"");
        attributes(attrs);
        end_event();
    }

    void begin_region(int32_t kind) override
    {
        begin_event("{\"event\":\"begin_region\"");
        put(",\"kind\":");
        number(kind);
        end_event();
    }
    void end_region() override
    {
        begin_event("{\"event\":\"end_region\"");
        end_event();
    }
    void end_of_text() override
    {
        begin_event("{\"event\":\"end_of_text\"");
        end_event();
    }

private:
    void put(const char *s) { out_.put(s, std::char_traits<char>::length(s)); }
    void number(long long n)
    {
        char buf[24];
        char *end = buf + sizeof buf, *p = end;
        unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (n < 0)
            *--p = '-';
        out_.put(p, static_cast<size_t>(end - p));
    }
    void name_or_number(const char *name, int32_t value)
    {
        if (name)
            string(name);
        else
            number(value);
    }

    // A JSON string, valid UTF-8 whatever the bytes; with the raw code
    // page, bytes above 127 as the code points of their values.
    void string(std::string_view s)
    {
        put_json_string(s, as_, [this](const char *p, size_t n) { out_.put(p, n); });
    }

    // `start`: the event's opening, {"event":"NAME".
    void begin_event(const char *start)
    {
        if (!lines_)
            put(firstEvent_ ? "\n" : ",\n");
        firstEvent_ = false;
        put(start);
    }
    void end_event() { put(lines_ ? "}\n" : "}"); }
    // The same, in place.
    void separator(InPlace &w)
    {
        if (!lines_) {
            if (!firstEvent_)
                w.byte(',');
            w.byte('\n');
        }
        firstEvent_ = false;
    }
    void close(InPlace &w)
    {
        w.byte('}');
        if (lines_)
            w.byte('\n');
    }
    // The most bytes of an event written in place, beside its text: the
    // names and numbers of a text or tab event (a tab with a decimal stop:
    // 131), and the attributes.
    static constexpr size_t EVENT_MOST = 160 + attributes_member_most();

    void tab_stop(const TabStopInfo &t)
    {
        put("{\"type\":");
        name_or_number(tab_type_name(t.type), t.type);
        put(",\"position\":");
        number(t.position);
        if (t.type == SO_TAB_DECIMAL) {
            put(",\"decimalChar\":");
            number(t.decimalChar);
        }
        put("}");
    }

    // The attrs member (attributes_member).  Each combination of the five
    // is made once, into an array of fixed size that is copied whole.
    struct KnownAttrs {
        static constexpr size_t MOST = 64; // the five by name: 56 bytes
        char bytes[MOST] = {};
        size_t length = 0;
    };
    const KnownAttrs &known_attributes(Attrs attrs)
    {
        KnownAttrs &known = knownAttrs_[known_attrs_index(attrs)];
        if (known.length == 0) {
            const std::string s = attributes_member(attrs);
            static_assert(sizeof ",\"attrs\":[\"bold\",\"underline\",\"italic\",\"shaded\",\"strike\"]" <= KnownAttrs::MOST,
                          "the five fit");
            known.length = s.size();
            std::memcpy(known.bytes, s.data(), s.size());
        }
        return known;
    }
    void attributes(Attrs attrs)
    {
        if ((attrs & ~KNOWN_ATTRS) != 0) {
            out_.put(attributes_member(attrs));
            return;
        }
        const KnownAttrs &known = known_attributes(attrs);
        out_.put(known.bytes, known.length);
    }
    // In place: a known combination's a copy of fixed size, of which its
    // length counts (EVENT_MOST leaves room for it).
    void attributes(InPlace &w, Attrs attrs)
    {
        static_assert(KnownAttrs::MOST <= attributes_member_most(), "the copy fits the room");
        if ((attrs & ~KNOWN_ATTRS) != 0) {
            const std::string member = attributes_member(attrs);
            w.bytes(member.data(), member.size());
            return;
        }
        const KnownAttrs &known = known_attributes(attrs);
        std::memcpy(w.at(), known.bytes, sizeof known.bytes);
        w.at() += known.length;
    }

    Writer &out_;
    const bool lines_;
    std::string encoding_;
    bool firstEvent_ = true;
    const JsonText as_;
    KnownAttrs knownAttrs_[KNOWN_ATTRS_COMBINATIONS]; // by known_attrs_index
};

} // namespace

std::unique_ptr<DocumentListener> make_json(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new JsonGenerator(out, charset, options.jsonLines));
}

} // namespace enwhost
